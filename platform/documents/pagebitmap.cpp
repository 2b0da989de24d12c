/*
 * Copies pictures into BitmapImage pixel buffers in three layouts: 1-bit, 8-bit indexed and 32-bit
 * colour. Every path ends in copied, which allocates rows padded to 32 bits and copies each source
 * row. Grey input is stored as indexed with a 256-entry grey palette built once. A zero-sized
 * picture or a failed allocation gives a default BitmapImage.
 */
#include "platform/documents/pagebitmap.h"

#include <QImage>

#include <cstring>

namespace {

const std::vector<std::uint32_t>& greyRamp()
{
    static const std::vector<std::uint32_t> ramp = [] {
        std::vector<std::uint32_t> greys(256);
        for (std::uint32_t g = 0; g < 256; ++g)
            greys[g] = 0xFF000000u | g * 0x010101u;
        return greys;
    }();
    return ramp;
}

BitmapImage copied(BitmapImage::Format format, int depth, const std::uint8_t* rows, int width, int height,
                   std::size_t stride, std::vector<std::uint32_t> palette)
{
    auto pixels = std::make_shared<BitmapImage::Pixels>();
    pixels->format = format;
    pixels->width = width;
    pixels->height = height;
    pixels->depth = depth;
    // Rows are padded to whole 32-bit words: 1728 pixels at 1 bit take (1728 + 31) / 32 * 4 = 216
    // bytes, and 100 pixels at 8 bits take 100.
    pixels->stride = (static_cast<std::size_t>(width) * depth + 31) / 32 * 4;
    pixels->palette = std::move(palette);
    if (width <= 0 || height <= 0 || !pixels->allocate())
        return {};
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels->bytes.get() + y * pixels->stride, rows + y * stride, std::min(stride, pixels->stride));
    return BitmapImage(std::move(pixels));
}

} // namespace

BitmapImage bitmapFromGrey(const std::uint8_t* rows, int width, int height, std::size_t stride)
{
    return copied(BitmapImage::Format::Indexed8, 8, rows, width, height, stride, greyRamp());
}

BitmapImage bitmapFromPicture(const QImage& picture)
{
    const auto palette = [](const QImage& image) {
        const QList<QRgb> table = image.colorTable();
        return std::vector<std::uint32_t>(table.begin(), table.end());
    };
    switch (picture.format()) {
    case QImage::Format_Mono:
        return copied(BitmapImage::Format::Mono, 1, picture.constBits(), picture.width(), picture.height(),
                      static_cast<std::size_t>(picture.bytesPerLine()), palette(picture));
    // LSB-first one-bit data is turned into MSB-first, and the recursion then takes the
    // Format_Mono case.
    case QImage::Format_MonoLSB: return bitmapFromPicture(picture.convertToFormat(QImage::Format_Mono));
    case QImage::Format_Grayscale8:
        return bitmapFromGrey(picture.constBits(), picture.width(), picture.height(),
                              static_cast<std::size_t>(picture.bytesPerLine()));
    case QImage::Format_Indexed8:
        return copied(BitmapImage::Format::Indexed8, 8, picture.constBits(), picture.width(), picture.height(),
                      static_cast<std::size_t>(picture.bytesPerLine()), palette(picture));
    // Every other format, including those with alpha, becomes RGB32 and loses its alpha, which is
    // why callers flatten transparency first.
    default: {
        const QImage colour = picture.convertToFormat(QImage::Format_RGB32);
        return copied(BitmapImage::Format::Rgb32, 32, colour.constBits(), colour.width(), colour.height(),
                      static_cast<std::size_t>(colour.bytesPerLine()), {});
    }
    }
}
