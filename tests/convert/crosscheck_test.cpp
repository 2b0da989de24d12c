// Pages we write, decoded by libtiff's Group 3 decoder, must match the source image pixel for
// pixel after the margin, centring, widening and halving the converter applies.

#include "bmpfixtures.h"
#include "fax/convert/apfdecoder.h"
#include "fax/convert/awfaxcvt.h"
#include "tests/g3tiff.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

namespace fs = std::filesystem;

namespace {

using Row = std::vector<std::uint8_t>;

// Collects libtiff warnings and errors; the test clears it before decoding and expects it empty
// afterwards.
std::string g_tiffMessages;

void collectTiffMessage(const char* module, const char* format, va_list args)
{
    char text[512];
    // Messages longer than the 512-byte buffer are cut by vsnprintf; a null module is shown as
    // empty.
    std::vsnprintf(text, sizeof text, format, args);
    g_tiffMessages += std::string(module != nullptr ? module : "") + ": " + text + "\n";
}

// The page's coded lines (line records without length words, end of page left out), decoded by
// libtiff as one strip of a Group 3 one-dimensional TIFF.
std::vector<Row> decodeWithLibtiff(const std::string& apf, const fs::path& tiffPath, unsigned& width)
{
    ApfDocument doc;
    std::string problem;
    EXPECT_EQ(apfReadDocument(apf, doc, problem), 0) << problem;
    // Only single-page documents are decoded; anything else returns no rows, so the row-count
    // check fails.
    if (doc.pages.size() != 1)
        return {};
    const ApfPage& page = doc.pages[0];
    width = (page.header.PageFlags & apfWide) ? WideWidth : StandardWidth;
    std::ifstream in(apf, std::ios::binary);
    Row data(page.header.DataBytes);
    // The page's data starts PageHeaderSize bytes after the page's offset.
    in.seekg(static_cast<std::streamoff>(page.offset + PageHeaderSize));
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));

    Row strip;
    std::uint32_t lines = 0;
    // Walks the length-prefixed records: a 2-byte little-endian length, then that many bytes;
    // end-of-page records are skipped, and lines counts only coded lines.
    for (std::size_t pos = 0; pos + 2 <= data.size();) {
        const std::size_t n = data[pos] | data[pos + 1] << 8;
        pos += 2;
        if (!t4IsEndOfPage(&data[pos], n)) {
            strip.insert(strip.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
                         data.begin() + static_cast<std::ptrdiff_t>(pos + n));
            ++lines;
        }
        pos += n;
    }

    // The raw coded lines are written as one G3 strip and read back decoded, one bit per pixel,
    // width / 8 bytes per row (216 for 1728).
    TIFF* out = TIFFOpen(tiffPath.c_str(), "w");
    setG3PageFields(out, width, lines);
    TIFFWriteRawStrip(out, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
    TIFFClose(out);

    TIFF* back = TIFFOpen(tiffPath.c_str(), "r");
    const std::size_t rowBytes = width / 8;
    Row pixels(rowBytes * lines);
    EXPECT_EQ(TIFFReadEncodedStrip(back, 0, pixels.data(), static_cast<tmsize_t>(pixels.size())),
              static_cast<tmsize_t>(pixels.size()));
    TIFFClose(back);
    std::vector<Row> rows;
    for (std::uint32_t y = 0; y < lines; ++y)
        rows.emplace_back(pixels.begin() + static_cast<std::ptrdiff_t>(y * rowBytes),
                          pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * rowBytes));
    return rows;
}

// A letter-like test image: lines of "words" (short black bars of random length), a frame and
// a filled block, deterministic.
std::vector<std::vector<bool>> testImage(int width, int height)
{
    std::vector<std::vector<bool>> image(static_cast<std::size_t>(height),
                                         std::vector<bool>(static_cast<std::size_t>(width)));
    // The fixed seed 7 makes the image the same on every run.
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        // Text rows are the first 9 of every other 12-row block: rows 0–8 and 24–32 carry text,
        // while rows 9–23 stay blank.
        const bool textRow = (y / 12) % 2 == 0 && y % 12 < 9;
        int x = 5;
        // Words run from x = 5 up to width − 5; each is 3–42 pixels long with about 70% of its
        // pixels black, and the gap between words is 4–9 pixels.
        while (textRow && x < width - 5) {
            const int word = 3 + static_cast<int>(random() % 40);
            for (int i = 0; i < word && x + i < width - 5; ++i)
                image[y][x + i] = (random() % 10) < 7;
            x += word + 4 + static_cast<int>(random() % 6);
        }
        // Both edge columns and the first and last rows are black, and rows height/2 + 1 to
        // height/2 + 19 are filled from width/3 to width/2 − 1.
        image[y][0] = image[y][width - 1] = true;
        if (y == 0 || y == height - 1)
            std::fill(image[y].begin(), image[y].end(), true);
        if (y > height / 2 && y < height / 2 + 20)
            for (int i = width / 3; i < width / 2; ++i)
                image[y][i] = true;
    }
    return image;
}

BmpBytes monoBmpOf(const std::vector<std::vector<bool>>& image)
{
    const int height = static_cast<int>(image.size());
    const int width = static_cast<int>(image[0].size());
    std::vector<std::pair<int, int>> black;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (image[y][x])
                black.emplace_back(x, y);
    return monoBmp(width, height, black);
}

// The same image in colour: black pixels dark blue, white ones a light yellow, and a grey
// band, stored as 24-bit pixels.
BmpBytes colourBmpOf(const std::vector<std::vector<bool>>& image, std::function<int(int, int)>& sumAt)
{
    const int height = static_cast<int>(image.size());
    const int width = static_cast<int>(image[0].size());
    const int stride = (width * 3 + 3) / 4 * 4;
    // Rows are stored bottom-up in blue-green-red order, each padded to a multiple of 4 bytes.
    BmpBytes pixels(static_cast<std::size_t>(stride) * height, 0);
    auto colour = [&image](int x, int y) -> std::array<int, 3> {
        if (image[y][x])
            return {10, 20, 90};
        if (y % 50 < 10)
            return {60, 60, 60}; // grey band: sum 180, dithered
        return {250, 240, 200};
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto c = colour(x, y);
            std::uint8_t* p = &pixels[static_cast<std::size_t>(height - 1 - y) * stride + 3 * x];
            p[0] = static_cast<std::uint8_t>(c[2]);
            p[1] = static_cast<std::uint8_t>(c[1]);
            p[2] = static_cast<std::uint8_t>(c[0]);
        }
    // sumAt gives the colour sum at a pixel, so the test can decide blackness against
    // bcDitherThreshold: 120 for black pixels, 180 in the grey band and 690 elsewhere.
    sumAt = [colour](int x, int y) {
        const auto c = colour(x, y);
        return c[0] + c[1] + c[2];
    };
    return bmpFile(width, height, 24, 0, {}, pixels);
}

struct Case {
    const char* what;
    int width;
    int height;
    bool colour;
    bool fine;
    unsigned widthCode;
    std::uint16_t options;
    unsigned margin;
};

} // namespace

class CrossCheck : public ::testing::TestWithParam<Case>
{
};

TEST_P(CrossCheck, LibtiffDecodesTheSourceImage)
{
    const Case c = GetParam();
    // A folder per process keeps parallel runs apart; it is removed once the page is decoded.
    const fs::path dir = fs::temp_directory_path() / ("telvane-cross-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto image = testImage(c.width, c.height);
    std::function<int(int, int)> sumAt;
    const BmpBytes bmp = c.colour ? colourBmpOf(image, sumAt) : monoBmpOf(image);
    const std::string in = (dir / "in.bmp").string();
    const std::string out = (dir / "out.APF").string();
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));

    TAbsFaxCvt* cvt = nullptr;
    ASSERT_EQ(bcInitBmpConverter(cvt), 0);
    // All options are cleared first, so only the case's own options apply.
    acOptionsOff(cvt, 0xFFFF);
    acOptionsOn(cvt, c.options);
    acSetResolutionMode(cvt, c.fine);
    acSetResolutionWidth(cvt, c.widthCode);
    acSetMargins(cvt, c.margin, 0);
    ASSERT_EQ(acConvertToFile(cvt, in.c_str(), out.c_str()), 0);
    // These values are read before bcDoneBmpConverter releases the converter.
    const bool widen = cvt->WidenActive;
    const bool halve = cvt->HalveActive;
    const int center = cvt->CenterBytes;
    bcDoneBmpConverter(cvt);

    g_tiffMessages.clear();
    TIFFSetWarningHandler(collectTiffMessage);
    TIFFSetErrorHandler(collectTiffMessage);
    unsigned W = 0;
    const std::vector<Row> rows = decodeWithLibtiff(out, dir / "page.tif", W);
    EXPECT_EQ(g_tiffMessages, "");
    fs::remove_all(dir);

    const unsigned M = c.margin;
    // Halving keeps the even rows, for example (101 + 1) / 2 = 51.
    const std::size_t expectedRows = halve ? (c.height + 1) / 2 : c.height;
    ASSERT_EQ(rows.size(), expectedRows);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int y = static_cast<int>(halve ? 2 * r : r);
        Row expected(W / 8, 0);
        auto set = [&expected, W](long long X) {
            if (X >= 0 && X < W)
                expected[X / 8] |= static_cast<std::uint8_t>(0x80 >> (X % 8));
        };
        for (int x = 0; x < c.width; ++x) {
            const bool black = c.colour ? sumAt(x, y) < bcDitherThreshold(x, y) : image[y][x];
            if (!black)
                continue;
            // When widened, each source pixel covers two output pixels, the margin and the
            // centring offset double, and the pixel is kept only if 8 × center + x < (W − 2M) / 2;
            // for 1728 and 50 that bound is 814.
            if (widen) {
                if (8 * center + x < static_cast<long long>(W - 2 * M) / 2) {
                    set(2 * M + 16 * center + 2 * x);
                    set(2 * M + 16 * center + 2 * x + 1);
                }
            } else if (8 * center + x < static_cast<long long>(W - M)) {
                set(M + 8 * center + x);
            }
        }
        ASSERT_EQ(rows[r], expected) << c.what << ": row " << r;
    }
}

// Eight cases cover one-bit and colour sources, centring, widening, halving, a source wider than
// the page, wide lines and no margin; each test is named by its index.
INSTANTIATE_TEST_SUITE_P(
    Pages, CrossCheck,
    ::testing::Values(Case{"one-bit, centred", 1203, 120, false, true, 1, coCenterImage, 50},
                      Case{"one-bit, double width", 600, 90, false, false, 1, coDoubleWidth | coCenterImage, 50},
                      Case{"one-bit, half height", 1500, 101, false, false, 1, coHalfHeight | coCenterImage, 30},
                      Case{"one-bit, wider than the page", 1900, 40, false, true, 1, coCenterImage, 50},
                      Case{"one-bit, wide line, fine", 1990, 60, false, true, 2, coCenterImage, 20},
                      Case{"one-bit, no margin, left", 1728, 30, false, true, 1, 0, 0},
                      Case{"colour, centred", 1001, 110, true, true, 1, coCenterImage, 50},
                      Case{"colour, double width, half height off", 700, 64, true, false, 1,
                           coDoubleWidth | coHalfHeight, 50}),
    [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });
