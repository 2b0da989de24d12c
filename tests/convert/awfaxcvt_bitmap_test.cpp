/*
 * Tests the bitmap-to-APF converter end to end. The fixture opens a converter with the yield
 * option off, writes BMP bytes from the fixture helpers into a temporary folder and converts them
 * with acConvertToFile. It then reads and decodes the single page and compares the set bits of
 * each row. Options and resolution mode fix centring, widening and halving when the input is
 * opened, and the test reads them back through CenterBytes, WidenActive and HalveActive. Colour
 * and palette pixels are compared against bcDitherThreshold. Bad inputs must fail with
 * ecBadGraphicsFormat and leave no output file.
 */
#include "base/adexcept_codes.h"
#include "bmpfixtures.h"
#include "fax/convert/apfdecoder.h"
#include "fax/convert/awfaxcvt.h"
#include "platform/images/imageload.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

using Row = std::vector<std::uint8_t>;

// Rows are packed with the most significant bit first: pixel x is bit 7 - x % 8 of byte x / 8. For
// example, x = 10 is byte 1, mask 0x20. A set bit is black.
bool black(const Row& row, unsigned x)
{
    return (row[x / 8] >> (7 - x % 8)) & 1u;
}

// Positions of black pixels in ascending order, looking only at the first width pixels and
// ignoring any padding bits after them.
std::vector<unsigned> blackPixels(const Row& row, unsigned width)
{
    std::vector<unsigned> out;
    for (unsigned x = 0; x < width; ++x)
        if (black(row, x))
            out.push_back(x);
    return out;
}

class BitmapInput : public TempFolderTest
{
protected:
    // Each test gets its own converter, created in SetUp and released in TearDown.
    TAbsFaxCvt* cvt = nullptr;

    void SetUp() override
    {
        TempFolderTest::SetUp();
        bcInitBmpConverter(cvt);
        acOptionsOff(cvt, coYield);
    }
    void TearDown() override
    {
        bcDoneBmpConverter(cvt);
        TempFolderTest::TearDown();
    }

    // Overwrites any earlier file of the same name. Loops that call convert reuse in.bmp and
    // out.APF on every pass.
    std::string save(const BmpBytes& bytes, const char* name = "in.bmp")
    {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Converts and decodes the single page; fails the test on any error.
    DecodedPage convert(const BmpBytes& bytes)
    {
        const std::string in = save(bytes);
        const std::string out = (dir / "out.APF").string();
        DecodedPage page;
        EXPECT_EQ(acConvertToFile(cvt, in.c_str(), out.c_str()), 0);
        ApfDocument doc;
        std::string problem;
        EXPECT_EQ(apfReadDocument(out, doc, problem), 0) << problem;
        EXPECT_EQ(doc.pages.size(), 1u);
        // A page is decoded only when there is exactly one. Otherwise the returned page has no
        // rows, and callers catch that with their row-count assertions.
        if (doc.pages.size() == 1) {
            EXPECT_EQ(apfDecodePage(out, doc, 0, page, problem), 0) << problem;
        }
        return page;
    }
};

} // namespace

// The first argument is x and the second is y (see ColourIsThresholded). Adding 16 to both gives
// the same value as the x = 0 column, so the pattern repeats every 16 pixels. The value at (0, 0)
// is 0, which is why a black pixel at a tile origin comes out white.
TEST(DitherThresholds, FirstRowAndRepeat)
{
    const int firstRow[16] = {0, 240, 120, 280, 60, 300, 140, 300, 30, 270, 150, 310, 70, 310, 150, 310};
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(bcDitherThreshold(0, j), firstRow[j]) << j;
        EXPECT_EQ(bcDitherThreshold(16, j + 16), firstRow[j]) << j;
    }
    EXPECT_EQ(bcDitherThreshold(1, 0), 160);
}

TEST_F(BitmapInput, OneRowGivesOneLineAndTheEndOfPage)
{
    const DecodedPage page = convert(monoBmp(8, 1, {{0, 0}}));
    ASSERT_EQ(page.rows.size(), 1u);
}

// A 100 × 4 bitmap with black pixels at rows 0 and 2. Centred and not widened, pixel 0 lands at 98
// * 8 + 50 = 834. Widened, both the 44-byte centre offset and the 50-pixel left offset double, and
// the pixel becomes two, at 100 + 704 and 101 + 704. In the widened case coHalfHeight is set but
// HalveActive stays false, and fine mode turns both off. Only the halved case drops to 2 rows.
TEST_F(BitmapInput, GeometryDecidedAtOpen)
{
    struct Case {
        const char* what;
        bool fine;
        std::uint16_t options;
        int center;
        bool widen;
        bool halve;
        std::vector<unsigned> black; // coded pixels of the first row
    };
    const Case cases[] = {
        {"centred", false, coCenterImage, 98, false, false, {834}},
        {"widened",
         false,
         coCenterImage | coDoubleWidth | coHalfHeight,
         44,
         true,
         false,
         {100 + 2 * 8 * 44, 101 + 2 * 8 * 44}},
        {"fine: neither widened nor halved",
         true,
         coCenterImage | coDoubleWidth | coHalfHeight,
         98,
         false,
         false,
         {834}},
        {"halved", false, coCenterImage | coHalfHeight, 98, false, true, {834}},
        {"left", false, coDoubleWidth, 0, true, false, {100, 101}},
    };
    for (const Case& c : cases) {
        // Clears every option bit, coYield included, so nothing from an earlier pass carries over.
        acOptionsOff(cvt, 0xFFFF);
        acOptionsOn(cvt, c.options);
        acSetResolutionMode(cvt, c.fine);
        const DecodedPage page = convert(monoBmp(100, 4, {{0, 0}, {0, 2}}));
        EXPECT_EQ(cvt->CenterBytes, c.center) << c.what;
        ASSERT_FALSE(page.rows.empty()) << c.what;
        EXPECT_EQ(cvt->WidenActive, c.widen) << c.what;
        EXPECT_EQ(cvt->HalveActive, c.halve) << c.what;
        EXPECT_EQ(page.rows.size(), c.halve ? 2u : 4u) << c.what;
        EXPECT_EQ(blackPixels(page.rows[0], page.width), c.black) << c.what;
    }
}

TEST_F(BitmapInput, NothingBlackBeyondAnOddWidth)
{
    // A 13-pixel row needs 2 bytes, padded to a 4-byte stride.
    acOptionsOff(cvt, coDoubleWidth);
    // 13 pixels, all black; the row's padding bits are 0 (black in bitmap sense) in the file.
    const int stride = 4;
    BmpBytes pixels(stride * 2, 0x00);
    // All 13 pixels, including x = 0, come out black and contiguous. So this 1-bit input is copied
    // without dithering, and the zero padding bits must not become pixels.
    const DecodedPage page = convert(bmpFile(13, 2, 1, 0, {0x000000, 0xFFFFFF}, pixels));
    ASSERT_EQ(page.rows.size(), 2u);
    const std::vector<unsigned> found = blackPixels(page.rows[0], page.width);
    ASSERT_EQ(found.size(), 13u);
    EXPECT_EQ(found.back() - found.front(), 12u);
}

// The set bit here is palette index 1, which is black, and exactly one black pixel results. The
// palette's colours decide black and white, not the raw bit value.
TEST_F(BitmapInput, PaletteWithWhiteFirstIsNotANegative)
{
    acOptionsOff(cvt, coDoubleWidth);
    const DecodedPage page = convert(monoBmp(16, 1, {{3, 0}}, {0xFFFFFF, 0x000000}));
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(blackPixels(page.rows[0], page.width).size(), 1u);
}

// With no centring, no widening and zero margins, bitmap pixel x is output pixel x. The three
// cases expect black wherever bcDitherThreshold(x, y) is greater than the pixel's R + G + B sum
// (0, 384 and 99). Columns 40 to 47 must stay white, and 33 rows cover more than two tiles
// vertically.
TEST_F(BitmapInput, ColourIsThresholded)
{
    acOptionsOff(cvt, coCenterImage | coDoubleWidth);
    acSetMargins(cvt, 0, 0);
    const struct {
        std::uint8_t grey;
        std::function<bool(int, int)> black;
    } cases[] = {
        {0, [](int x, int y) { return bcDitherThreshold(x, y) > 0; }},   // white only at tile origins
        {128, [](int, int) { return false; }},                           // sum 384: always white
        {33, [](int x, int y) { return bcDitherThreshold(x, y) > 99; }}, // sum 99
    };
    for (const auto& c : cases) {
        const DecodedPage page = convert(rgbBmp(40, 33, c.grey, c.grey, c.grey));
        ASSERT_EQ(page.rows.size(), 33u);
        for (int y = 0; y < 33; ++y)
            for (int x = 0; x < 48; ++x)
                ASSERT_EQ(black(page.rows[y], x), x < 40 && c.black(x, y)) << int(c.grey) << " " << x << "," << y;
    }
}

// Each 0x01 byte holds the nibbles 0 and 1, giving black at 0, 2, 4 and 6. Pixel 0 has threshold 0
// and turns white, which leaves 3.
TEST_F(BitmapInput, OtherDepthsThroughTheFileOnly)
{
    acOptionsOff(cvt, coDoubleWidth);
    // A 4-bit bitmap: palette 0 black, 1 white; its pixels alternate.
    const DecodedPage page = convert(bmpFile(8, 1, 4, 0, {0x000000, 0xFFFFFF}, {0x01, 0x01, 0x01, 0x01}));
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(blackPixels(page.rows[0], page.width).size(), 3u); // 0, 2, 4, 6 black; 0 is a tile origin

    BitmapImage rgb = BitmapImage::createRgb32(10, 10);
    BitmapImage mono = BitmapImage::createMono(10, 10);
    // bcSetInputBitmap rejects an RGB32 image and accepts a mono one. A null argument is accepted
    // only when SourceBitmap is set, as the next test shows.
    EXPECT_EQ(bcSetInputBitmap(cvt, &rgb), ecBadArgument);
    EXPECT_EQ(bcSetInputBitmap(cvt, &mono), 0);
    EXPECT_EQ(bcSetInputBitmap(cvt, nullptr), ecBadArgument); // no SourceBitmap either
}

// Uses a second converter set up for in-memory input. With a null argument it reads SourceBitmap,
// and it is given an empty input name. The one pixel with zero colour channels at (5, 1) comes out
// at 55, after the 50-pixel left offset.
TEST_F(BitmapInput, InMemoryBitmap)
{
    TAbsFaxCvt* memory = nullptr;
    ASSERT_EQ(bcInitBitmapConverter(memory), 0);
    BitmapImage image = BitmapImage::createRgb32(20, 3);
    reinterpret_cast<std::uint32_t*>(image.scanLine(1))[5] = 0xFF000000;
    memory->SourceBitmap = &image;
    acOptionsOff(memory, coYield | coCenterImage | coDoubleWidth);
    ASSERT_EQ(bcSetInputBitmap(memory, nullptr), 0);
    const std::string out = (dir / "mem.APF").string();
    ASSERT_EQ(acConvertToFile(memory, "", out.c_str()), 0);
    bcDoneBitmapConverter(memory);

    ApfDocument doc;
    DecodedPage page;
    std::string problem;
    ASSERT_EQ(apfReadDocument(out, doc, problem), 0);
    ASSERT_EQ(apfDecodePage(out, doc, 0, page, problem), 0) << problem;
    ASSERT_EQ(page.rows.size(), 3u);
    EXPECT_EQ(blackPixels(page.rows[1], page.width), std::vector<unsigned>{55});
}

// Every case reuses the name in.bmp and targets bad.APF. Each must fail with ecBadGraphicsFormat
// within 20 seconds and leave no bad.APF behind. A missing input file fails the same way, and at
// the end the folder holds only the last in.bmp.
TEST_F(BitmapInput, BadFilesFailQuicklyAndLeaveNothing)
{
    const BmpBytes good = monoBmp(64, 64, {{1, 1}});
    BmpBytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    BmpBytes headerOnly(good.begin(), good.begin() + 30);
    const struct {
        const char* what;
        BmpBytes bytes;
    } cases[] = {
        {"truncated", truncated},
        {"header only", headerOnly},
        {"zero width", bmpFile(0, 10, 1, 0, {0, 0xFFFFFF}, BmpBytes(40, 0))},
        {"zero height", bmpFile(10, 0, 1, 0, {0, 0xFFFFFF}, BmpBytes(40, 0))},
        {"not a bitmap", BmpBytes{'P', 'K', 3, 4, 0, 0, 0, 0}},
        {"empty", BmpBytes{}},
    };
    for (const auto& c : cases) {
        const std::string in = save(c.bytes);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(acConvertToFile(cvt, in.c_str(), (dir / "bad.APF").c_str()), ecBadGraphicsFormat) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.what;
        EXPECT_FALSE(fs::exists(dir / "bad.APF")) << c.what;
    }
    EXPECT_EQ(acConvertToFile(cvt, (dir / "missing.bmp").c_str(), (dir / "bad.APF").c_str()), ecBadGraphicsFormat);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1); // only the last input
}

TEST_F(BitmapInput, CompressedAndBitFieldFilesGiveTheirPixels)
{
    acOptionsOff(cvt, coCenterImage | coDoubleWidth);
    // Set directly on the converter rather than through acSetResolutionMode, so no widening or
    // halving applies.
    cvt->FineMode = true; // no widening or halving: one row, one line
    // Palette images are thresholded: black at (0, 0), a tile origin, comes out white.
    const std::vector<std::uint32_t> blackWhite = {0x000000, 0xFFFFFF};
    const struct {
        const char* what;
        BmpBytes bytes;
        std::vector<std::vector<unsigned>> black;
    } cases[] = {
        // Bottom row first: 2 black, 2 white, row end; 4 black; end of bitmap.
        {"RLE8", bmpFile(4, 2, 8, 1, blackWhite, {2, 0, 2, 1, 0, 0, 4, 0, 0, 1}), {{51, 52, 53}, {50, 51}}},
        // RLE4: a run of 4 alternating 0/1 nibbles, then 3 pixels as they are (1, 1, 0), padded.
        {"RLE4", bmpFile(7, 1, 4, 2, blackWhite, {4, 0x01, 0, 3, 0x11, 0x00, 0, 1}), {{52, 56}}},
        // RLE8 that ends the bitmap early: the rows it never reached keep index 0 (white here).
        {"RLE8 ended early", bmpFile(2, 2, 8, 1, {0xFFFFFF, 0x000000}, {2, 1, 0, 1}), {{}, {50, 51}}},
        // 16-bit 5-6-5 bit fields, the masks after the header: black and white, then the reverse.
        {"bit fields",
         bmpFile(2, 2, 16, 3, {0xF800, 0x07E0, 0x001F}, {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}),
         {{51}, {50}}},
    };
    for (const auto& c : cases) {
        const DecodedPage page = convert(c.bytes);
        ASSERT_EQ(page.rows.size(), c.black.size()) << c.what;
        for (std::size_t y = 0; y < c.black.size(); ++y) {
            EXPECT_EQ(blackPixels(page.rows[y], page.width), c.black[y]) << c.what << ", row " << y;
        }
    }
}

// The base name without an extension finds page.bmp. With an empty output name, page.APF is
// written beside the input, and InputName records the full name including its extension.
TEST_F(BitmapInput, NameWithoutExtensionFindsTheFile)
{
    save(monoBmp(8, 1, {}), "page.bmp");
    const std::string base = (dir / "page").string();
    ASSERT_EQ(acConvertToFile(cvt, base.c_str(), ""), 0);
    EXPECT_TRUE(fs::exists(dir / "page.APF"));
    EXPECT_EQ(cvt->InputName, (dir / "page.bmp").string());
}
