/*
 * Checks the built-in fax font resource and the rasterizing of text with it. glyphPixel reads one
 * pixel straight from the resource, using a FontShape that gives the cell width, stored rows,
 * bytes per row and offset. The tests hold the resource to its own rules, then compare
 * fcRasterizeText output against it for both fonts at normal and fine resolution. The last tests
 * cover reloading, placing glyphs side by side, text past the buffer end, and a converter with no
 * font loaded.
 */
#include "fax/convert/awfaxcvt_fontdata.h"
#include "textfixture.h"

#include "base/adexcept_codes.h"

#include <gtest/gtest.h>

namespace {

struct FontShape {
    int bytesPerGlyph; // as asked of fcLoadFont
    // Cell width in pixels, which can be less than 8 * bytesPerRow.
    unsigned width;
    // Rows stored per glyph, before any doubling for fine resolution.
    int rows;
    int bytesPerRow;
    size_t offset; // in the resource
};

// Small glyphs are 12 by 8 in 2 bytes per row from the start; standard glyphs are 20 by 16 in 3
// bytes per row from kFaxFontStandardOffset.
constexpr FontShape kSmall{fcSmallFont, 12, 8, 2, 0};
constexpr FontShape kStandard{fcStandardFont, 20, 16, 3, kFaxFontStandardOffset};

const unsigned char* resource()
{
    size_t size = 0;
    const unsigned char* data = fcFindResource("AWFAXFONT", "FAXFONT", &size);
    // EXPECT rather than ASSERT, because gtest's fatal assertions work only in functions returning
    // void.
    EXPECT_EQ(size, kFaxFontResourceSize);
    return data;
}

// Pixel (x, y) of glyph `code` as the resource stores it.
bool glyphPixel(const FontShape& f, int code, unsigned x, int y)
{
    // Glyphs lie one after another, rows * bytesPerRow bytes each; for example, standard glyph 65,
    // row 2, starts at offset + 65 * 48 + 6.
    const unsigned char* row = resource() + f.offset + code * f.rows * f.bytesPerRow + y * f.bytesPerRow;
    // The most significant bit comes first: x = 10 is mask 0x20 of byte 1.
    return row[x / 8] & (0x80u >> (x % 8));
}

TEST(FaxFontTest, ResourceFollowsTheCharacterSet)
{
    EXPECT_EQ(fcFindResource("AWFAXFONT", "OTHER", nullptr), nullptr);
    for (const FontShape& f : {kSmall, kStandard}) {
        for (int code = 0; code < 256; ++code) {
            int ink = 0;
            for (int y = 0; y < f.rows; ++y)
                for (unsigned x = 0; x < 8u * f.bytesPerRow; ++x) {
                    const bool on = glyphPixel(f, code, x, y);
                    ink += on;
                    // Bits past the cell width must be clear; for example, the standard font
                    // stores 24 bits per row for a 20-pixel cell, leaving 4 spare.
                    if (x >= f.width) {
                        EXPECT_FALSE(on) << "bits past the cell, code " << code;
                    } else if (code == 219) {
                        EXPECT_TRUE(on) << "full block";
                    }
                }
            // Only codes 0, 32 and 255 may be blank, and every other code must draw something.
            const bool empty = code == 0 || code == 32 || code == 255;
            EXPECT_EQ(ink == 0, empty) << code;
        }
        // The horizontal bar runs across the whole cell, so that lines join.
        bool fullRow = false;
        for (int y = 0; y < f.rows; ++y) {
            unsigned n = 0;
            for (unsigned x = 0; x < f.width; ++x)
                n += glyphPixel(f, 196, x, y);
            fullRow = fullRow || n == f.width;
        }
        EXPECT_TRUE(fullRow);
    }
}

TEST(FaxFontTest, StandardCapitalsInRows4To13AndDescendersToRow16)
{
    auto inkRows = [](int code) {
        // Rows are counted from 1, as in the test name; the start {99, 0} is narrowed by the first
        // pixel found.
        std::pair<int, int> range{99, 0};
        for (int y = 0; y < 16; ++y)
            for (unsigned x = 0; x < 20; ++x)
                if (glyphPixel(kStandard, code, x, y)) {
                    range.first = std::min(range.first, y + 1);
                    range.second = std::max(range.second, y + 1);
                }
        return range;
    };
    EXPECT_EQ(inkRows('H'), (std::pair<int, int>{4, 13}));
    EXPECT_EQ(inkRows('g').second, 16);
}

struct RasterCase {
    const char* name;
    FontShape font;
    bool fine;
};

class RasterizeTest : public testing::TestWithParam<RasterCase>
{
};

// Every glyph at every bit offset: the ORs place exactly the resource's pixels, row by row, with
// each row drawn twice at fine resolution.
TEST_P(RasterizeTest, PlacesEveryGlyphAtItsCell)
{
    const RasterCase& c = GetParam();
    TextCvt cvt;
    ASSERT_EQ(fcLoadFont(cvt.cvt, "APFAX.FNT", c.font.bytesPerGlyph, c.fine), 0);
    // At fine resolution every stored row is drawn twice, so CharHeight doubles.
    const int rows = c.font.rows * (c.fine ? 2 : 1);
    EXPECT_EQ(cvt.data()->CharHeight, rows);
    EXPECT_EQ(cvt.data()->CharWidth, c.font.width);

    // Codes 1..255 (a zero would end the text of the zero-terminated call), in 5 overlapping
    // texts so that each glyph falls at several bit offsets.
    for (int start = 1; start <= 5; ++start) {
        std::string text;
        for (int code = start; code < 256; ++code)
            text.push_back(static_cast<char>(code));
        text.resize(std::min<size_t>(text.size(), 150));
        // r runs one past the last row, and that row must be blank.
        for (int r = 1; r <= rows + 1; ++r) {
            std::vector<std::uint8_t> line(FaxLineBufferSize, 0);
            fcRasterizeText(cvt.cvt, text.c_str(), r, line.data());
            for (size_t i = 0; i < text.size(); ++i)
                for (unsigned x = 0; x < c.font.width; ++x) {
                    const bool expected =
                        r <= rows
                        && glyphPixel(c.font, static_cast<std::uint8_t>(text[i]), x, c.fine ? (r - 1) / 2 : r - 1);
                    ASSERT_EQ(pixel(line.data(), i * c.font.width + x), expected)
                        << "code " << int(static_cast<std::uint8_t>(text[i])) << " row " << r << " x " << x;
                }
            // Everything after the last glyph's cell must stay blank.
            for (size_t x = text.size() * c.font.width; x < 8 * FaxLineBufferSize; ++x)
                ASSERT_FALSE(pixel(line.data(), x));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Text, RasterizeTest,
                         testing::Values(RasterCase{"SmallNormal", kSmall, false},
                                         RasterCase{"SmallFine", kSmall, true},
                                         RasterCase{"StandardNormal", kStandard, false},
                                         RasterCase{"StandardFine", kStandard, true}),
                         [](const auto& info) { return info.param.name; });

TEST(FaxFontTest, ReloadingNeverStretchesTwice)
{
    TextCvt cvt;
    ASSERT_EQ(fcLoadFont(cvt.cvt, "", fcSmallFont, true), 0);
    // A second fine load must give 16 rows, the small font's 8 doubled once, with rows 1 and 2
    // equal.
    ASSERT_EQ(fcLoadFont(cvt.cvt, "", fcSmallFont, true), 0);
    EXPECT_EQ(cvt.data()->CharHeight, 16);
    EXPECT_EQ(cvt.row("Hg", 2), cvt.row("Hg", 1));
    ASSERT_EQ(fcLoadFont(cvt.cvt, "", fcSmallFont, false), 0);
    EXPECT_EQ(cvt.data()->CharHeight, 8);
    // Back at normal resolution there are 8 rows, so row 9 is blank.
    EXPECT_EQ(cvt.row("Hg", 9), RasterLine(cvt->LineWidth / 8, 0));
}

TEST(FaxFontTest, TwoLettersCoverPixels0To39)
{
    TextCvt cvt;
    ASSERT_EQ(fcLoadFont(cvt.cvt, "", fcStandardFont, false), 0);
    // Two standard full blocks of 20 pixels each fill pixels 0 to 39, and 40 to 47 stay blank.
    const Page both = cvt.textLine("\xDB\xDB");
    for (const RasterLine& line : both)
        for (unsigned x = 0; x < 48; ++x)
            EXPECT_EQ(pixel(line.data(), x), x < 40) << x;
}

TEST(FaxFontTest, TextLongerThanTheBufferStopsAtItsEnd)
{
    TextCvt cvt;
    ASSERT_EQ(fcLoadFont(cvt.cvt, "", fcSmallFont, false), 0);
    std::vector<std::uint8_t> line(FaxLineBufferSize, 0);
    // 5000 blocks of 12 pixels are far wider than the buffer, and drawing must stop at its last
    // byte.
    fcRasterizeText(cvt.cvt, std::string(5000, '\xDB').c_str(), 1, line.data());
    EXPECT_EQ(line[FaxLineBufferSize - 8], 0xFF); // drawn up to the end, not beyond (ASan)
}

TEST(FaxFontTest, NoFontDrawsNothing)
{
    TextCvt cvt;
    EXPECT_EQ(cvt.row("A", 1), RasterLine(cvt->LineWidth / 8, 0));
}

} // namespace
