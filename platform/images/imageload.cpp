/*
 * Loads BMP bytes from a file or from memory through one BmpSource interface and keeps the decoded
 * rows in a Pixels block that copies of a BitmapImage share by pointer. Both loads pass through
 * loadFrom, which turns an allocation failure thrown during decoding into ecOutOfMemory, and any
 * failed load leaves the bitmap null. The accessors answer a null bitmap with zero sizes and no
 * rows. scanLine calls detach first, so a block shared with another copy, or holding a file's own
 * Bgr24 or Bgrx32 rows, is replaced by one of this bitmap's own before any pixel changes.
 */
#include "platform/images/imageload.h"

#include "base/adexcept_codes.h"
#include "platform/images/bmpdecode.h"
#include "platform/ioresult.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Read, not mapped: a mapping would crash the program if another one shortened the file while
// it is converted.
class FileSource : public BmpSource
{
public:
    FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    std::uint64_t size() const override { return size_; }
    int readAt(std::uint64_t offset, std::uint8_t* dest, std::size_t n) override
    {
        // pread may return fewer bytes than asked, so the loop reads on from where it stopped;
        // EINTR retries, and 0 means the file ended first.
        for (std::size_t done = 0; done < n;) {
            const ssize_t got = ::pread(fd_, dest + done, n - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return ioResultFromErrno(errno);
            if (got == 0)
                return ecBadGraphicsFormat; // the file ends before the bytes its headers promise
            done += static_cast<std::size_t>(got);
        }
        return ecOK;
    }

private:
    int fd_;
    std::uint64_t size_;
};

class MemorySource : public BmpSource
{
public:
    // Null data counts as empty, so any read of one byte or more fails instead of copying from
    // null.
    MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(data != nullptr ? size : 0) {}
    std::uint64_t size() const override { return size_; }
    int readAt(std::uint64_t offset, std::uint8_t* dest, std::size_t n) override
    {
        // Two comparisons keep offset + n from wrapping: with size_ 100, offset 10 and n SIZE_MAX,
        // the first test passes but n > 90 refuses it.
        if (offset > size_ || n > size_ - offset)
            return ecBadGraphicsFormat;
        if (n > 0)
            std::memcpy(dest, data_ + offset, n);
        return ecOK;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// Vectors and shared blocks made while decoding throw std::bad_alloc rather than returning a code;
// it is reported as out of memory like a failed allocate.
int loadFrom(BmpSource& source, std::shared_ptr<BitmapImage::Pixels>& pixels, std::string* problem = nullptr)
{
    try {
        return decodeBmp(source, pixels, problem);
    } catch (const std::bad_alloc&) {
        return ecOutOfMemory;
    }
}

std::shared_ptr<BitmapImage::Pixels> newPixels(BitmapImage::Format format, int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    auto p = std::make_shared<BitmapImage::Pixels>();
    p->format = format;
    p->width = width;
    p->height = height;
    p->depth = format == BitmapImage::Format::Mono ? 1 : format == BitmapImage::Format::Indexed8 ? 8 : 32;
    // Rows are padded to whole 32-bit words: width 10 gives 4 bytes for Mono, 12 for Indexed8 and
    // 40 for Rgb32.
    p->stride = (static_cast<std::size_t>(width) * static_cast<std::size_t>(p->depth) + 31) / 32 * 4;
    // The size check comes first, so a request above MaxPixelBytes never reaches the allocation.
    if (static_cast<std::uint64_t>(p->stride) * static_cast<std::uint64_t>(height) > BitmapImage::MaxPixelBytes
        || !p->allocate())
        return nullptr;
    return p;
}

} // namespace

bool BitmapImage::Pixels::allocate()
{
    // nothrow turns a failed allocation into false; the bytes stay uninitialised for the caller to
    // fill.
    bytes.reset(new (std::nothrow) std::uint8_t[stride * static_cast<std::size_t>(height)]);
    return bytes != nullptr;
}

BitmapImage::BitmapImage() = default;
BitmapImage::~BitmapImage() = default;
BitmapImage::BitmapImage(const BitmapImage& other) = default;
BitmapImage& BitmapImage::operator=(const BitmapImage& other) = default;
BitmapImage::BitmapImage(std::shared_ptr<Pixels> pixels) : FPixels(std::move(pixels)) {}

BitmapImage BitmapImage::createMono(int width, int height)
{
    auto p = newPixels(Format::Mono, width, height);
    if (p == nullptr)
        return {};
    p->palette = {0xFF000000u, 0xFFFFFFFFu};
    // Setting every byte to 0xFF makes every bit 1, padding included, which is palette index 1,
    // white.
    std::memset(p->bytes.get(), 0xFF, p->stride * static_cast<std::size_t>(height));
    return BitmapImage(std::move(p));
}

BitmapImage BitmapImage::createRgb32(int width, int height)
{
    auto p = newPixels(Format::Rgb32, width, height);
    if (p == nullptr)
        return {};
    std::memset(p->bytes.get(), 0xFF, p->stride * static_cast<std::size_t>(height));
    return BitmapImage(std::move(p));
}

int BitmapImage::loadBmpFile(const std::string& path, std::string* problem)
{
    FPixels.reset();
    // A file that cannot be opened counts as no bitmap at all, as the loader reports it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ecBadGraphicsFormat;
    struct stat st {
    };
    int rc = ::fstat(fd, &st) != 0 ? ioResultFromErrno(errno) : ecOK;
    if (rc == ecOK) {
        // A file that is not regular, such as a pipe, gets size 0; run-length data, read only up
        // to size(), then counts as empty and is refused.
        FileSource source(fd, S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0);
        rc = loadFrom(source, FPixels, problem);
    }
    ::close(fd);
    if (rc != ecOK)
        FPixels.reset();
    return rc;
}

int BitmapImage::loadBmpData(const std::uint8_t* data, std::size_t size)
{
    FPixels.reset();
    MemorySource source(data, size);
    const int rc = loadFrom(source, FPixels);
    if (rc != ecOK)
        FPixels.reset();
    return rc;
}

bool BitmapImage::isNull() const
{
    return FPixels == nullptr;
}
BitmapImage::Format BitmapImage::format() const
{
    return FPixels ? FPixels->format : Format::Null;
}
int BitmapImage::width() const
{
    return FPixels ? FPixels->width : 0;
}
int BitmapImage::height() const
{
    return FPixels ? FPixels->height : 0;
}
int BitmapImage::depth() const
{
    return FPixels ? FPixels->depth : 0;
}
std::size_t BitmapImage::bytesPerLine() const
{
    return FPixels ? FPixels->stride : 0;
}

const std::uint8_t* BitmapImage::constScanLine(int y) const
{
    if (!FPixels || y < 0 || y >= FPixels->height)
        return nullptr;
    // A bottom-up block stores the top row last: with height 3, y 0 reads stored row 2.
    const std::size_t row =
        FPixels->bottomUp ? static_cast<std::size_t>(FPixels->height - 1 - y) : static_cast<std::size_t>(y);
    return FPixels->bytes.get() + row * FPixels->stride;
}

std::uint8_t* BitmapImage::scanLine(int y)
{
    detach();
    // After detach the block belongs to this bitmap alone, so writing through the const row
    // pointer touches no other copy.
    return const_cast<std::uint8_t*>(constScanLine(y));
}

std::vector<std::uint32_t> BitmapImage::colorTable() const
{
    return FPixels ? FPixels->palette : std::vector<std::uint32_t>{};
}

// Gives this bitmap pixels of its own, a file's colour rows turned into Rgb32, before they change.
void BitmapImage::detach()
{
    if (!FPixels)
        return;
    const Format format = FPixels->format;
    const bool fileRows = format == Format::Bgr24 || format == Format::Bgrx32;
    // Unshared mono, indexed or Rgb32 pixels are changed in place; a file's colour rows are always
    // converted, even when unshared.
    if (!fileRows && FPixels.use_count() == 1)
        return;
    auto copy = std::make_shared<Pixels>();
    copy->format = fileRows ? Format::Rgb32 : format;
    copy->width = FPixels->width;
    copy->height = FPixels->height;
    copy->depth = fileRows ? 32 : FPixels->depth;
    copy->stride = fileRows ? 4 * static_cast<std::size_t>(FPixels->width) : FPixels->stride;
    copy->palette = FPixels->palette;
    // scanLine has no error code to return, so a failed allocation is thrown.
    if (!copy->allocate())
        throw std::bad_alloc();
    // 3 for Bgr24 and 4 for Bgrx32; each pixel reads B, G and R from in[0..2], and the fourth
    // Bgrx32 byte is dropped.
    const int bytesPerPixel = FPixels->depth / 8;
    for (int y = 0; y < copy->height; ++y) {
        // Rows are read through the old block's own order but written top row first, so the copy's
        // bottomUp stays false.
        const std::uint8_t* in = constScanLine(y);
        std::uint8_t* out = copy->bytes.get() + static_cast<std::size_t>(y) * copy->stride;
        if (!fileRows) {
            std::memcpy(out, in, copy->stride);
            continue;
        }
        auto* argb = reinterpret_cast<std::uint32_t*>(out);
        for (int x = 0; x < copy->width; ++x, in += bytesPerPixel)
            argb[x] = 0xFF000000u | std::uint32_t{in[2]} << 16 | std::uint32_t{in[1]} << 8 | in[0];
    }
    FPixels = std::move(copy);
}
