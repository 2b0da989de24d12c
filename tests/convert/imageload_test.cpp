// Plain 24-bit and 32-bit files are read in place; they must give exactly what the general
// decoder gives, and a file that lies about its rows must be refused as the decoder refuses it.

#include "bmpfixtures.h"
#include "base/adexcept_codes.h"
#include "fax/convert/awfaxcvt.h"
#include "platform/imageload.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace {

// Random pixels, so that every channel of every pixel counts; padding bytes are not zero, to
// show that nothing reads them.
BmpBytes colourBmp(int width, int height, int bits, bool topDown, std::uint32_t infoSize = 40)
{
    const int bytesPerPixel = bits / 8;
    const int stride = (width * bytesPerPixel + 3) / 4 * 4;
    std::mt19937 random(static_cast<unsigned>(width * 131 + height * 7 + bits));
    BmpBytes pixels(static_cast<std::size_t>(stride) * height);
    for (auto& b : pixels)
        b = static_cast<std::uint8_t>(random());
    BmpBytes b = bmpFile(width, topDown ? -height : height, bits, 0, {}, pixels);
    if (infoSize != 40) { // a larger header: the pixels move behind it
        b.insert(b.begin() + 54, infoSize - 40, 0);
        putLe(b, 14, infoSize, 4);
        putLe(b, 10, 14 + infoSize, 4);
        putLe(b, 2, b.size(), 4);
    }
    return b;
}

std::uint32_t rgbAt(const BitmapImage& image, int x, int y)
{
    const std::uint8_t* row = image.constScanLine(y);
    switch (image.format()) {
    case BitmapImage::Format::Rgb32: return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
    case BitmapImage::Format::Bgr24: row += 3 * x; break;
    case BitmapImage::Format::Bgrx32: row += 4 * x; break;
    default: ADD_FAILURE() << "unexpected format"; return 0;
    }
    return std::uint32_t{row[2]} << 16 | std::uint32_t{row[1]} << 8 | row[0];
}

int lineSink(TAbsFaxCvt* cvt, const std::uint8_t* data, int len, bool, bool)
{
    static_cast<std::vector<std::vector<std::uint8_t>>*>(cvt->OwnerObject)->emplace_back(data, data + len);
    return 0;
}

// What the bitmap reader hands the coder for every row.
std::vector<std::vector<std::uint8_t>> rasterLines(const BitmapImage& image)
{
    std::vector<std::vector<std::uint8_t>> lines;
    TAbsFaxCvt* cvt = nullptr;
    EXPECT_EQ(bcInitBitmapConverter(cvt), 0);
    acOptionsOff(cvt, coYield);
    acSetOtherData(cvt, &lines);
    cvt->SourceBitmap = &image;
    EXPECT_EQ(bcSetInputBitmap(cvt, nullptr), 0);
    EXPECT_EQ(acConvert(cvt, "", lineSink), 0);
    bcDoneBitmapConverter(cvt);
    return lines;
}

class ImageLoad : public TempFolderTest
{
protected:
    std::string save(const BmpBytes& bytes)
    {
        const std::string path = (dir / "in.bmp").string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

} // namespace

TEST_F(ImageLoad, ReadInPlaceMatchesTheDecoder)
{
    const struct { int width, height, bits; bool topDown; std::uint32_t infoSize; } cases[] = {
        {1, 1, 24, false, 40},  {5, 3, 24, false, 40},   {7, 4, 24, true, 40},  {70, 33, 24, false, 40},
        {70, 33, 24, true, 40}, {13, 5, 24, false, 124}, {1, 2, 32, false, 40}, {7, 4, 32, true, 40},
        {69, 33, 32, false, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.bits << " bits"
                                        << (c.topDown ? " top-down" : " bottom-up") << " header " << c.infoSize);
        const BmpBytes bytes = colourBmp(c.width, c.height, c.bits, c.topDown, c.infoSize);
        BitmapImage decoded, inMemory, fromFile;
        ASSERT_EQ(decoded.loadBmpDataDecoded(bytes.data(), bytes.size()), 0);
        ASSERT_EQ(inMemory.loadBmpData(bytes.data(), bytes.size()), 0);
        ASSERT_EQ(fromFile.loadBmpFile(save(bytes)), 0);
        const auto inPlace = c.bits == 24 ? BitmapImage::Format::Bgr24 : BitmapImage::Format::Bgrx32;
        EXPECT_EQ(inMemory.format(), inPlace);
        EXPECT_EQ(fromFile.format(), inPlace);
        EXPECT_EQ(decoded.format(), BitmapImage::Format::Rgb32);
        for (const BitmapImage* image : {&inMemory, &fromFile}) {
            ASSERT_EQ(image->width(), c.width);
            ASSERT_EQ(image->height(), c.height);
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    ASSERT_EQ(rgbAt(*image, x, y), rgbAt(decoded, x, y)) << "pixel " << x << "," << y;
            EXPECT_EQ(rasterLines(*image), rasterLines(decoded));
        }
        // Writing to the pixels turns them into the decoder's layout, same values.
        BitmapImage copy = fromFile;
        copy.scanLine(0);
        EXPECT_EQ(copy.format(), BitmapImage::Format::Rgb32);
        EXPECT_EQ(rgbAt(copy, c.width - 1, c.height - 1), rgbAt(decoded, c.width - 1, c.height - 1));
        EXPECT_EQ(fromFile.format(), inPlace);
    }
}

TEST_F(ImageLoad, LyingHeadersAreRefusedAsTheDecoderRefusesThem)
{
    const BmpBytes good = colourBmp(9, 6, 24, false);
    const auto edited = [&](std::size_t at, std::uint64_t value, int bytes) {
        BmpBytes b = good;
        for (int i = 0; i < bytes; ++i)
            b.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
        return b;
    };
    const struct { const char* what; BmpBytes bytes; bool refused; } cases[] = {
        {"last row cut short", BmpBytes(good.begin(), good.end() - 1), true},
        {"offset past the end", edited(10, good.size() + 1, 4), true},
        {"offset pushes the rows past the end", edited(10, 58, 4), true},
        {"offset far out", edited(10, 0xFFFFFFF0u, 4), true},
        {"more rows than the file holds", edited(22, 7, 4), true},
        {"wider than the file holds", edited(18, 10, 4), true},
        {"absurd size", edited(18, 100000, 4), true},
        {"most negative height", edited(22, 0x80000000u, 4), true},
        {"offset inside the header", edited(10, 20, 4), false},
        {"two planes", edited(26, 2, 2), false},
    };
    for (const auto& c : cases) {
        BitmapImage decoded, inMemory, fromFile;
        const int expected = decoded.loadBmpDataDecoded(c.bytes.data(), c.bytes.size());
        if (c.refused) {
            EXPECT_EQ(expected, ecBadGraphicsFormat) << c.what;
        }
        EXPECT_EQ(inMemory.loadBmpData(c.bytes.data(), c.bytes.size()), expected) << c.what;
        EXPECT_EQ(fromFile.loadBmpFile(save(c.bytes)), expected) << c.what;
        if (expected == 0) {
            EXPECT_EQ(rasterLines(fromFile), rasterLines(decoded)) << c.what;
        }
    }
}
