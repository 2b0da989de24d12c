#pragma once

// Small BMP files built byte by byte, for the loader's good and bad cases.

#include <cstdint>
#include <vector>

using BmpBytes = std::vector<std::uint8_t>;

inline void putLe(BmpBytes& b, std::size_t at, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A BMP with a 40-byte info header. `pixels` is stored as given after the palette.
inline BmpBytes bmpFile(std::int32_t width, std::int32_t height, int bitsPerPixel, int compression,
                        const std::vector<std::uint32_t>& palette, const BmpBytes& pixels)
{
    const std::size_t offset = 14 + 40 + 4 * palette.size();
    BmpBytes b(offset + pixels.size(), 0);
    b[0] = 'B';
    b[1] = 'M';
    putLe(b, 2, b.size(), 4);
    putLe(b, 10, offset, 4);
    putLe(b, 14, 40, 4);
    putLe(b, 18, static_cast<std::uint32_t>(width), 4);
    putLe(b, 22, static_cast<std::uint32_t>(height), 4);
    putLe(b, 26, 1, 2);
    putLe(b, 28, static_cast<std::uint32_t>(bitsPerPixel), 2);
    putLe(b, 30, static_cast<std::uint32_t>(compression), 4);
    putLe(b, 34, pixels.size(), 4);
    putLe(b, 46, palette.size(), 4);
    for (std::size_t i = 0; i < palette.size(); ++i)
        putLe(b, 54 + 4 * i, palette[i], 4);
    std::copy(pixels.begin(), pixels.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
    return b;
}

// A one-bit bitmap, bottom-up rows as BMP stores them, every pixel white except `black` (x, y).
inline BmpBytes monoBmp(int width, int height, const std::vector<std::pair<int, int>>& black,
                        std::vector<std::uint32_t> palette = {0x000000, 0xFFFFFF})
{
    const int stride = (width + 31) / 32 * 4;
    BmpBytes pixels(static_cast<std::size_t>(stride) * height, 0xFF);
    const bool whiteIsOne = palette[1] == 0xFFFFFF;
    if (!whiteIsOne)
        std::fill(pixels.begin(), pixels.end(), 0x00);
    for (auto [x, y] : black) {
        std::uint8_t& byte = pixels[static_cast<std::size_t>(height - 1 - y) * stride + x / 8];
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
        byte = whiteIsOne ? (byte & ~bit) : (byte | bit);
    }
    return bmpFile(width, height, 1, 0, palette, pixels);
}

// A 24-bit bitmap filled with one colour.
inline BmpBytes rgbBmp(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    const int stride = (width * 3 + 3) / 4 * 4;
    BmpBytes pixels(static_cast<std::size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[static_cast<std::size_t>(y) * stride + 3 * x];
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    return bmpFile(width, height, 24, 0, {}, pixels);
}
