// Our own reader of Windows BMP files. It checks every byte it reads: a file whose pixel data
// ends early is refused, never completed with whatever memory held, and memory is taken by the
// size of the image, not by what the file claims or how long it is.

#include "platform/images/bmpdecode.h"

#include "base/adexcept_codes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

using Format = BitmapImage::Format;

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12; // the oldest header: 16-bit sizes, 3-byte palette

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

std::uint32_t le16(const std::uint8_t* p)
{
    return p[0] | p[1] << 8;
}
std::uint32_t le32(const std::uint8_t* p)
{
    return le16(p) | le16(p + 2) << 16;
}

struct BmpHeader {
    std::uint64_t pixelsAt = 0; // where the pixel data begins
    std::int64_t width = 0;
    std::int64_t height = 0; // rows, positive
    bool topDown = false;
    std::uint32_t bits = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t masks[3] = {}; // red, green, blue of 16-bit and 32-bit pixels
    std::uint64_t paletteAt = 0;
    std::uint32_t paletteEntries = 0;
    std::uint32_t paletteEntrySize = 4;
    std::vector<std::uint32_t> palette;

    std::uint64_t fileStride() const { return (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4; }
};

// Sizes, depth and compression from the information header, core or Windows form.
int parseInfo(const std::uint8_t* info, bool core, BmpHeader& h, std::uint32_t& colours)
{
    std::int64_t height;
    if (core) {
        h.width = le16(info + 4);
        height = static_cast<std::int16_t>(le16(info + 6));
        h.bits = le16(info + 10);
    } else {
        h.width = static_cast<std::int32_t>(le32(info + 4));
        height = static_cast<std::int32_t>(le32(info + 8));
        h.bits = le16(info + 14);
        h.compression = le32(info + 16);
        colours = le32(info + 32);
    }
    h.topDown = height < 0;
    h.height = height < 0 ? -height : height;
    if (h.width <= 0 || h.height <= 0 || h.height > INT32_MAX)
        return ecBadGraphicsFormat;
    return ecOK;
}

// The colour masks: inside a header long enough to hold them, else right after it (`after`
// moves past them).
int readMasks(BmpSource& source, const std::uint8_t* info, std::uint32_t infoSize, BmpHeader& h, std::uint64_t& after)
{
    if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
        const std::uint32_t maskBytes = h.compression == kBitFields ? 12 : 16;
        std::uint8_t masks[16] = {};
        if (infoSize >= 40 + maskBytes) {
            std::memcpy(masks, info + 40, maskBytes);
        } else {
            if (int rc = source.readAt(after, masks, maskBytes); rc != ecOK)
                return rc;
            after += maskBytes;
        }
        for (int i = 0; i < 3; ++i)
            h.masks[i] = le32(masks + 4 * i);
    } else if (h.bits == 16) {
        h.masks[0] = 0x7C00; // five bits each
        h.masks[1] = 0x03E0;
        h.masks[2] = 0x001F;
    }
    return ecOK;
}

int readHeaders(BmpSource& source, BmpHeader& h)
{
    std::uint8_t head[kFileHeaderSize + 124] = {};
    if (int rc = source.readAt(0, head, kFileHeaderSize + 4); rc != ecOK)
        return rc;
    if (head[0] != 'B' || head[1] != 'M')
        return ecBadGraphicsFormat;
    const std::uint32_t offBits = le32(head + 10);
    const std::uint32_t infoSize = le32(head + 14);
    const bool core = infoSize == kCoreHeaderSize;
    if (!core && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
        return ecBadGraphicsFormat;
    if (int rc = source.readAt(kFileHeaderSize + 4, head + kFileHeaderSize + 4, infoSize - 4); rc != ecOK)
        return rc;
    const std::uint8_t* info = head + kFileHeaderSize;
    std::uint32_t colours = 0;
    if (int rc = parseInfo(info, core, h, colours); rc != ecOK)
        return rc;
    std::uint64_t after = kFileHeaderSize + infoSize; // the end of what precedes the pixels
    if (int rc = readMasks(source, info, infoSize, h, after); rc != ecOK)
        return rc;
    if (h.bits <= 8) {
        const std::uint32_t most = 1u << h.bits;
        h.paletteAt = after;
        h.paletteEntries = colours == 0 || colours > most ? most : colours;
        h.paletteEntrySize = core ? 3 : 4;
        after += static_cast<std::uint64_t>(h.paletteEntries) * h.paletteEntrySize;
    }
    // An offset that points back into the headers or the palette cannot be where the pixels
    // are; they are then taken to follow the palette, and must all be there.
    h.pixelsAt = std::max<std::uint64_t>(offBits, after);
    return ecOK;
}

int readPalette(BmpSource& source, BmpHeader& h)
{
    std::vector<std::uint8_t> table(static_cast<std::size_t>(h.paletteEntries) * h.paletteEntrySize);
    if (int rc = source.readAt(h.paletteAt, table.data(), table.size()); rc != ecOK)
        return rc;
    h.palette.resize(h.paletteEntries);
    for (std::uint32_t i = 0; i < h.paletteEntries; ++i) {
        const std::uint8_t* e = table.data() + static_cast<std::size_t>(i) * h.paletteEntrySize;
        h.palette[i] = 0xFF000000u | std::uint32_t{e[2]} << 16 | std::uint32_t{e[1]} << 8 | e[0];
    }
    return ecOK;
}

bool supported(const BmpHeader& h)
{
    switch (h.compression) {
    case kRgb: return h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 16 || h.bits == 24 || h.bits == 32;
    case kRle8: return h.bits == 8 && !h.topDown;
    case kRle4: return h.bits == 4 && !h.topDown;
    case kBitFields:
    case kAlphaBitFields: return h.bits == 16 || h.bits == 32;
    default: return false;
    }
}

bool standardMasks(const BmpHeader& h)
{
    return h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 && h.masks[2] == 0xFF;
}

// The layout the pixels are kept in.
Format formatFor(const BmpHeader& h)
{
    if (h.bits == 1)
        return Format::Mono;
    if (h.bits <= 8)
        return Format::Indexed8;
    if (h.bits == 24)
        return Format::Bgr24;
    if (h.bits == 32 && (h.compression == kRgb || standardMasks(h)))
        return Format::Bgrx32;
    return Format::Rgb32;
}

std::shared_ptr<BitmapImage::Pixels> pixelsFor(const BmpHeader& h, Format format)
{
    auto p = std::make_shared<BitmapImage::Pixels>();
    p->format = format;
    p->width = static_cast<int>(h.width);
    p->height = static_cast<int>(h.height);
    p->palette = h.palette;
    switch (format) {
    case Format::Mono:
    case Format::Bgr24:
    case Format::Bgrx32:
        p->depth = static_cast<int>(h.bits);
        p->stride = static_cast<std::size_t>(h.fileStride());
        p->bottomUp = !h.topDown; // the file's rows as they are
        break;
    case Format::Indexed8:
        p->depth = 8;
        p->stride = (static_cast<std::size_t>(h.width) + 3) / 4 * 4;
        p->bottomUp = !h.topDown && h.compression == kRgb && h.bits == 8;
        if (h.bits == 8 && h.compression == kRgb)
            p->stride = static_cast<std::size_t>(h.fileStride());
        break;
    case Format::Rgb32:
    case Format::Null:
        p->depth = 32;
        p->stride = 4 * static_cast<std::size_t>(h.width);
        break;
    }
    return p;
}

// Rows stored exactly as the file holds them: one read of the whole pixel data.
int readRowsAsStored(BmpSource& source, const BmpHeader& h, BitmapImage::Pixels& p)
{
    return source.readAt(h.pixelsAt, p.bytes.get(), p.stride * static_cast<std::size_t>(p.height));
}

// Row y of the image (top row 0) in the kept pixels.
std::uint8_t* rowOf(BitmapImage::Pixels& p, std::int64_t y)
{
    return p.bytes.get() + static_cast<std::size_t>(y) * p.stride;
}

// A channel under `mask` scaled to 0..255.
std::uint32_t channel(std::uint32_t pixel, std::uint32_t mask)
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const std::uint64_t most = mask >> shift;
    return static_cast<std::uint32_t>((((pixel & mask) >> shift) * 255 + most / 2) / most);
}

// 4-bit and bit-field rows, turned into palette indices or 0xffRRGGBB one file row at a time.
int readConvertedRows(BmpSource& source, const BmpHeader& h, BitmapImage::Pixels& p)
{
    const std::uint64_t fileStride = h.fileStride();
    std::vector<std::uint8_t> in(static_cast<std::size_t>(fileStride));
    for (std::int64_t r = 0; r < h.height; ++r) {
        if (int rc = source.readAt(h.pixelsAt + static_cast<std::uint64_t>(r) * fileStride, in.data(), in.size());
            rc != ecOK)
            return rc;
        std::uint8_t* out = rowOf(p, h.topDown ? r : h.height - 1 - r);
        for (std::int64_t x = 0; x < h.width; ++x) {
            if (h.bits == 4) {
                out[x] = (x % 2 == 0) ? in[x / 2] >> 4 : in[x / 2] & 0x0F;
                continue;
            }
            const std::uint32_t pixel = h.bits == 16 ? le16(&in[2 * x]) : le32(&in[4 * x]);
            const std::uint32_t argb = 0xFF000000u | channel(pixel, h.masks[0]) << 16 | channel(pixel, h.masks[1]) << 8
                                       | channel(pixel, h.masks[2]);
            std::memcpy(out + 4 * x, &argb, 4);
        }
    }
    return ecOK;
}

// Run-length coded rows (bottom row first). Pixels the runs skip keep index 0; data that ends
// before the end-of-bitmap mark, while rows are still to come, is a cut-off file.
int readRunLengthRows(BmpSource& source, const BmpHeader& h, BitmapImage::Pixels& p)
{
    const std::uint64_t available = source.size() > h.pixelsAt ? source.size() - h.pixelsAt : 0;
    // No coding of an image needs more than two bytes per pixel and a row end per row.
    const std::uint64_t most = 2 * static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height)
                               + 2 * static_cast<std::uint64_t>(h.height) + 2;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::min(available, most)));
    if (int rc = source.readAt(h.pixelsAt, data.data(), data.size()); rc != ecOK)
        return rc;
    std::memset(p.bytes.get(), 0, p.stride * static_cast<std::size_t>(p.height));
    const bool four = h.compression == kRle4;
    std::size_t i = 0;
    std::int64_t x = 0, y = 0; // y counts rows from the bottom
    const auto put = [&](std::uint8_t index) {
        if (x < h.width && y < h.height)
            rowOf(p, h.height - 1 - y)[x] = index;
        ++x;
    };
    while (y < h.height) {
        if (i + 2 > data.size())
            return ecBadGraphicsFormat;
        const std::uint8_t count = data[i], value = data[i + 1];
        i += 2;
        if (count > 0) { // a run of one value (two alternating nibbles in RLE4)
            for (int k = 0; k < count; ++k)
                put(four ? (k % 2 == 0 ? value >> 4 : value & 0x0F) : value);
        } else if (value == 0) { // end of the row
            x = 0;
            ++y;
        } else if (value == 1) { // end of the bitmap: the rest keeps index 0
            break;
        } else if (value == 2) { // move right and up
            if (i + 2 > data.size())
                return ecBadGraphicsFormat;
            x += data[i];
            y += data[i + 1];
            i += 2;
        } else { // `value` pixels as they are, padded to an even number of bytes
            const std::size_t bytes = four ? (value + 1u) / 2 : value;
            if (i + bytes > data.size())
                return ecBadGraphicsFormat;
            for (int k = 0; k < value; ++k)
                put(four ? (k % 2 == 0 ? data[i + k / 2] >> 4 : data[i + k / 2] & 0x0F) : data[i + k]);
            i += (bytes + 1) / 2 * 2;
        }
    }
    return ecOK;
}

} // namespace

int decodeBmp(BmpSource& source, std::shared_ptr<BitmapImage::Pixels>& out, std::string* problem)
{
    BmpHeader h;
    if (int rc = readHeaders(source, h); rc != ecOK)
        return rc;
    if (!supported(h))
        return ecBadGraphicsFormat;
    const Format format = formatFor(h);
    auto p = pixelsFor(h, format);
    if (static_cast<std::uint64_t>(p->stride) * static_cast<std::uint64_t>(p->height) > BitmapImage::MaxPixelBytes) {
        if (problem)
            *problem =
                "the picture is " + std::to_string(p->width) + " x " + std::to_string(p->height) + " pixels, too large";
        return ecOutOfMemory;
    }
    if (int rc = readPalette(source, h); rc != ecOK)
        return rc;
    p->palette = h.palette;
    if (!p->allocate())
        return ecOutOfMemory;
    int rc;
    if (h.compression == kRle8 || h.compression == kRle4)
        rc = readRunLengthRows(source, h, *p);
    else if (format == Format::Mono || format == Format::Bgr24 || format == Format::Bgrx32
             || (format == Format::Indexed8 && h.bits == 8))
        rc = readRowsAsStored(source, h, *p);
    else
        rc = readConvertedRows(source, h, *p);
    if (rc == ecOK)
        out = std::move(p);
    return rc;
}
