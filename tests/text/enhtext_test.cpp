/*
 * Checks the text reader built as TextCvt(true), which draws with a system font set through
 * fcSetFont: row geometry, doubling in width at normal resolution, doubled size at fine
 * resolution, refusal of fonts that are too large, and a whole text file. Each test first ensures
 * a GUI application exists, since system fonts need one. inkIn and rightmostInk reduce a page of
 * raster rows to a count of set pixels and to the rightmost set column, which the assertions
 * compare.
 */
#include "guiapp.h"
#include "textfixture.h"

#include "base/adexcept_codes.h"
#include "platform/images/textdraw.h"

#include <gtest/gtest.h>

namespace {

class EnhancedTextTest : public testing::Test
{
protected:
    void SetUp() override { ensureGuiApplication(); }
};

int inkIn(const Page& rows)
{
    int ink = 0;
    for (const RasterLine& line : rows)
        for (unsigned x = 0; x < 8 * line.size(); ++x)
            ink += pixel(line.data(), x);
    return ink;
}

int rightmostInk(const Page& rows)
{
    // Starting at -1 makes a page with no ink report -1.
    int right = -1;
    for (const RasterLine& line : rows)
        for (unsigned x = 0; x < 8 * line.size(); ++x)
            if (pixel(line.data(), x))
                right = std::max(right, static_cast<int>(x));
    return right;
}

TEST_F(EnhancedTextTest, NormalResolutionDoublesEveryPixelInWidth)
{
    TextCvt cvt(true);
    ASSERT_EQ(fcSetFont(cvt.cvt, TFont{"DejaVu Sans", 12}, false), 0);
    const TextReaderData& d = *cvt.data();
    EXPECT_GE(d.CharHeight, 12);
    EXPECT_EQ(d.RowBytes, 212); // 1728 - 50 pixels, rounded up to 32
    EXPECT_EQ(d.RenderSize, d.RowBytes * d.CharHeight);

    const Page rows = cvt.textLine("Hello, fax");
    EXPECT_GT(inkIn(rows), 50);
    // Pixels are compared in pairs 0/1, 2/3 and so on, because at normal resolution every drawn
    // pixel is doubled in width and both halves of a pair must match.
    for (const RasterLine& line : rows)
        for (unsigned x = 0; x + 1 < 8 * line.size(); x += 2)
            ASSERT_EQ(pixel(line.data(), x), pixel(line.data(), x + 1)) << x;
}

TEST_F(EnhancedTextTest, FineResolutionDrawsAtTwiceTheSize)
{
    TextCvt normal(true), fine(true);
    ASSERT_EQ(fcSetFont(normal.cvt, TFont{"DejaVu Sans", 12}, false), 0);
    ASSERT_EQ(fcSetFont(fine.cvt, TFont{"DejaVu Sans", 12}, true), 0);
    EXPECT_TRUE(fine->FineMode);
    EXPECT_NEAR(fine.data()->CharHeight, 2 * normal.data()->CharHeight, 2);
    // Same proportions on paper: the text is about as wide at both resolutions.
    const double ratio = double(rightmostInk(fine.textLine("Hello fax"))) / rightmostInk(normal.textLine("Hello fax"));
    EXPECT_NEAR(ratio, 1.0, 0.1);
    // Row CharHeight + 1 lies below the text line, so it must come out fully blank over the 216
    // bytes.
    EXPECT_EQ(fine.row("Hello", fine.data()->CharHeight + 1), RasterLine(216, 0));
}

TEST_F(EnhancedTextTest, TooBigFontIsRefusedAndDrawsNothing)
{
    TextCvt cvt(true);
    ASSERT_EQ(fcSetFont(cvt.cvt, TFont{"DejaVu Sans", 12}, false), 0);
    const int rowBytes = cvt.data()->RowBytes;
    // After the refusal, RowBytes keeps its old value and CharHeight is 0, so nothing is drawn
    // afterwards, as the blank row checks.
    EXPECT_EQ(fcSetFont(cvt.cvt, TFont{"DejaVu Sans", 200}, true), ecEnhFontTooBig);
    EXPECT_EQ(cvt.data()->RowBytes, rowBytes);
    EXPECT_EQ(cvt.data()->CharHeight, 0);
    EXPECT_EQ(cvt.row("Hello", 1), RasterLine(216, 0));
}

TEST_F(EnhancedTextTest, LineTallerThan255RowsIsRefused)
{
    TextCvt cvt(true);
    acSetMargins(cvt.cvt, 1500, 0); // a narrow surface, so only the height can be too much
    // 120 points at fine resolution is refused and 40 is accepted on the same narrow surface.
    EXPECT_EQ(fcSetFont(cvt.cvt, TFont{"DejaVu Sans", 120}, true), ecEnhFontTooBig);
    EXPECT_EQ(fcSetFont(cvt.cvt, TFont{"DejaVu Sans", 40}, true), 0);
}

TEST_F(EnhancedTextTest, TextFileInASystemFont)
{
    TextCvt cvt(true);
    ASSERT_EQ(fcSetFont(cvt.cvt, TFont{"DejaVu Sans", 10}, false), 0);
    TextFile file("Caf\xC3\xA9\tau lait\n\x82t\xE9\n");
    const std::vector<Page> pages = cvt.pages(file.path);
    ASSERT_EQ(pages.size(), 1u);
    const int h = cvt.data()->CharHeight;
    // The two text lines give two bands of CharHeight rows each.
    ASSERT_EQ(pages[0].size(), 2u * h);
    // The tab after the four characters of the first word becomes four spaces before the next
    // word.
    EXPECT_EQ(Page(pages[0].begin(), pages[0].begin() + h), cvt.textLine("Caf\xC3\xA9    au lait"));
    // Bytes that are not UTF-8 are code page 437: 0x82 is e-acute there, 0xE9 Theta.
    EXPECT_EQ(Page(pages[0].begin() + h, pages[0].end()), cvt.textLine("\xC3\xA9t\xCE\x98"));
}

} // namespace
