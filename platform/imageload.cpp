#include "platform/imageload.h"

#include "base/adexcept_codes.h"
#include "platform/ioresult.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Rows of a plain 24-bit or 32-bit BMP read where they lie in the file's bytes, held in memory.
struct BitmapImage::RawRows {
    BitmapImage::Format format = BitmapImage::Format::Null;
    int width = 0;
    int height = 0;
    int depth = 0;
    std::size_t stride = 0;
    const std::uint8_t* top = nullptr; // the top row
    std::ptrdiff_t step = 0;           // from one row to the next lower one
    std::vector<std::uint8_t> copy;
};

namespace {

// Decoded images above this many megabytes are refused before anything is allocated.
constexpr int AllocationLimitMb = 256;

// Brings a decoded image into one of the three layouts; others become 32-bit pixels.
QImage normalised(QImage image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_Indexed8:
    case QImage::Format_RGB32:
        return image;
    case QImage::Format_MonoLSB:
        return image.convertToFormat(QImage::Format_Mono);
    case QImage::Format_Grayscale8: {
        // Same bytes as palette indices into a grey ramp: a quarter of the memory of 32-bit pixels.
        static const QList<QRgb> greys = [] {
            QList<QRgb> ramp;
            for (int g = 0; g < 256; ++g)
                ramp.append(qRgb(g, g, g));
            return ramp;
        }();
        image.reinterpretAsFormat(QImage::Format_Indexed8);
        image.setColorTable(greys);
        return image;
    }
    default:
        return image.convertToFormat(QImage::Format_RGB32);
    }
}

std::uint32_t le(const std::uint8_t* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The decoder fills missing rows of a cut-off file with whatever it likes; a scanned page that
// lost its end must be refused instead. True when the headers promise more uncompressed pixel
// data than the file holds, or an empty image.
bool truncatedOrEmpty(const std::uint8_t* head, std::size_t headSize, std::uint64_t fileSize)
{
    if (headSize < 30 || head[0] != 'B' || head[1] != 'M')
        return false; // the decoder will refuse it
    const std::uint32_t offBits = le(head + 10, 4);
    const std::uint32_t infoSize = le(head + 14, 4);
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0;
    if (infoSize == 12) {
        width = le(head + 18, 2);
        height = static_cast<std::int16_t>(le(head + 20, 2));
        bits = le(head + 24, 2);
    } else if (infoSize >= 40 && headSize >= 34) {
        width = static_cast<std::int32_t>(le(head + 18, 4));
        height = static_cast<std::int32_t>(le(head + 22, 4));
        bits = le(head + 28, 2);
        compression = le(head + 30, 4);
    } else {
        return false;
    }
    if (width <= 0 || height == 0)
        return true;
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    if (!uncompressed || bits == 0 || bits > 32)
        return false;
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
    return fileSize < offBits + stride * rows;
}

// The layout of the rows when the file is an uncompressed 24-bit or 32-bit BMP that needs no
// decoding and whose rows all lie inside it; false for anything else, which then goes through the
// general decoder with its own checks and refusals.
bool plainColourLayout(const std::uint8_t* data, std::size_t size, BitmapImage::RawRows& raw)
{
    if (size < 54 || data[0] != 'B' || data[1] != 'M')
        return false;
    const std::uint64_t offBits = le(data + 10, 4);
    const std::uint32_t infoSize = le(data + 14, 4);
    const auto width = static_cast<std::int32_t>(le(data + 18, 4));
    const auto height = static_cast<std::int32_t>(le(data + 22, 4));
    const std::uint32_t planes = le(data + 26, 2);
    const std::uint32_t bits = le(data + 28, 2);
    const std::uint32_t compression = le(data + 30, 4);
    // The larger headers may carry an alpha mask; that decision stays with the decoder.
    const bool knownHeader = infoSize == 40 || (bits == 24 && (infoSize == 108 || infoSize == 124));
    if (!knownHeader || planes != 1 || compression != 0 || (bits != 24 && bits != 32))
        return false;
    if (width <= 0 || height == 0 || height == INT32_MIN || offBits < 14 + infoSize)
        return false;
    const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -static_cast<std::int64_t>(height) : height);
    if (static_cast<std::uint64_t>(width) * 4 * rows > static_cast<std::uint64_t>(AllocationLimitMb) * 1024 * 1024)
        return false; // as large as the decoder refuses
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    if (offBits > size || stride * rows > size - offBits)
        return false;

    raw.format = bits == 24 ? BitmapImage::Format::Bgr24 : BitmapImage::Format::Bgrx32;
    raw.depth = static_cast<int>(bits);
    raw.width = width;
    raw.height = static_cast<int>(rows);
    raw.stride = static_cast<std::size_t>(stride);
    const std::uint8_t* first = data + offBits;
    if (height < 0) { // top-down
        raw.top = first;
        raw.step = static_cast<std::ptrdiff_t>(stride);
    } else {
        raw.top = first + (rows - 1) * stride;
        raw.step = -static_cast<std::ptrdiff_t>(stride);
    }
    return true;
}

// Reads the file when it is a plain colour BMP; nullptr otherwise (and on any failure to read,
// which leaves the file to the decoder). Read, not mapped: a mapping would crash the program if
// another one shortened the file while it is converted.
std::shared_ptr<const BitmapImage::RawRows> readColourRows(int fd)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 54)
        return nullptr;
    // Bits per pixel and compression first, so that other files are not read twice.
    std::uint8_t head[34];
    if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head))
        return nullptr;
    const unsigned bits = head[28] | head[29] << 8;
    if ((bits != 24 && bits != 32) || (head[30] | head[31] | head[32] | head[33]) != 0)
        return nullptr;
    const auto length = static_cast<std::size_t>(st.st_size);
    auto raw = std::make_shared<BitmapImage::RawRows>();
    raw->copy.resize(length);
    for (std::size_t done = 0; done < length;) {
        const ssize_t n = ::pread(fd, raw->copy.data() + done, length - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return nullptr;
        done += static_cast<std::size_t>(n);
    }
    if (!plainColourLayout(raw->copy.data(), length, *raw))
        return nullptr;
    return raw;
}

int readBmp(QIODevice* device, QImage& out)
{
    std::uint8_t head[34] = {};
    const qint64 headSize = device->peek(reinterpret_cast<char*>(head), sizeof head);
    if (headSize <= 0 || truncatedOrEmpty(head, static_cast<std::size_t>(headSize), static_cast<std::uint64_t>(device->size())))
        return ecBadGraphicsFormat;

    QImageReader reader(device, "bmp");
    reader.setDecideFormatFromContent(false);
    reader.setAllocationLimit(AllocationLimitMb);
    errno = 0;
    QImage image;
    if (!reader.read(&image) || image.isNull() || image.width() <= 0 || image.height() <= 0) {
        if (reader.error() == QImageReader::DeviceError && errno != 0)
            return ioResultFromErrno(errno);
        return ecBadGraphicsFormat;
    }
    out = normalised(std::move(image));
    return out.isNull() ? ecBadGraphicsFormat : ecOK;
}

} // namespace

BitmapImage::BitmapImage() : FImage(std::make_unique<QImage>()) {}
BitmapImage::~BitmapImage() = default;
BitmapImage::BitmapImage(const BitmapImage& other) : FImage(std::make_unique<QImage>(*other.FImage)), FRaw(other.FRaw) {}
BitmapImage::BitmapImage(const QImage& image) : FImage(std::make_unique<QImage>(normalised(image))) {}

BitmapImage& BitmapImage::operator=(const BitmapImage& other)
{
    *FImage = *other.FImage;
    FRaw = other.FRaw;
    return *this;
}

BitmapImage BitmapImage::createMono(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(1);
    return BitmapImage(image);
}

BitmapImage BitmapImage::createRgb32(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return BitmapImage(image);
}

int BitmapImage::loadBmpFile(const std::string& path)
{
    // A file that cannot be opened counts as no bitmap at all, as the loader reports it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ecBadGraphicsFormat;
    FRaw.reset();
    if (auto raw = readColourRows(fd)) {
        ::close(fd);
        *FImage = QImage();
        FRaw = std::move(raw);
        return ecOK;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return ecBadGraphicsFormat;
    }
    return readBmp(&file, *FImage);
}

int BitmapImage::loadBmpData(const std::uint8_t* data, std::size_t size)
{
    FRaw.reset();
    auto raw = std::make_shared<RawRows>();
    if (data != nullptr && plainColourLayout(data, size, *raw)) {
        // The caller's bytes may go away: the rows move into a copy of their own.
        raw->copy.assign(data, data + size);
        const std::ptrdiff_t topAt = raw->top - data;
        raw->top = raw->copy.data() + topAt;
        *FImage = QImage();
        FRaw = std::move(raw);
        return ecOK;
    }
    return loadBmpDataDecoded(data, size);
}

int BitmapImage::loadBmpDataDecoded(const std::uint8_t* data, std::size_t size)
{
    FRaw.reset();
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readBmp(&buffer, *FImage);
}

bool BitmapImage::isNull() const { return FRaw == nullptr && FImage->isNull(); }

BitmapImage::Format BitmapImage::format() const
{
    if (FRaw)
        return FRaw->format;
    switch (FImage->format()) {
    case QImage::Format_Mono: return Format::Mono;
    case QImage::Format_Indexed8: return Format::Indexed8;
    case QImage::Format_RGB32: return Format::Rgb32;
    default: return Format::Null;
    }
}

int BitmapImage::width() const { return FRaw ? FRaw->width : FImage->width(); }
int BitmapImage::height() const { return FRaw ? FRaw->height : FImage->height(); }
int BitmapImage::depth() const { return FRaw ? FRaw->depth : FImage->isNull() ? 0 : FImage->depth(); }
std::size_t BitmapImage::bytesPerLine() const { return FRaw ? FRaw->stride : static_cast<std::size_t>(FImage->bytesPerLine()); }

const std::uint8_t* BitmapImage::constScanLine(int y) const
{
    if (FRaw)
        return FRaw->top + static_cast<std::ptrdiff_t>(y) * FRaw->step;
    return FImage->constScanLine(y);
}

std::uint8_t* BitmapImage::scanLine(int y)
{
    toDecoded();
    return FImage->scanLine(y);
}

std::vector<std::uint32_t> BitmapImage::colorTable() const
{
    const QList<QRgb> table = FImage->colorTable();
    return std::vector<std::uint32_t>(table.begin(), table.end());
}

const QImage& BitmapImage::qimage() const
{
    toDecoded();
    return *FImage;
}

void BitmapImage::toDecoded() const
{
    if (!FRaw)
        return;
    QImage image(FRaw->width, FRaw->height, QImage::Format_RGB32);
    const int bytesPerPixel = FRaw->depth / 8;
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* in = constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x, in += bytesPerPixel)
            out[x] = qRgb(in[2], in[1], in[0]);
    }
    *FImage = std::move(image);
    FRaw.reset();
}
