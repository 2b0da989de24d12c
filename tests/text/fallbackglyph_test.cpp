// Characters the fax font lacks (names in any script) drawn in a system font on the fax font's
// cells, while what the fax font covers stays exactly as it was.
#include "guiapp.h"
#include "textfixture.h"

#include "fax/convert/awfaxcvt_textdecode.h"

#include <gtest/gtest.h>

namespace {

struct FallbackGlyphTest : testing::Test {
    void SetUp() override { ensureGuiApplication(); }

    static RasterLine unicodeRow(const TextCvt& cvt, std::u32string_view text, int row)
    {
        RasterLine line(FaxLineBufferSize, 0);
        fcRasterizeUnicode(cvt.cvt, text, row, line.data());
        line.resize(cvt->LineWidth / 8);
        return line;
    }
    static int ink(const RasterLine& line, unsigned from, unsigned to)
    {
        int n = 0;
        for (unsigned x = from; x < to; ++x)
            n += pixel(line.data(), x);
        return n;
    }
};

struct FontCase {
    int bytesPerGlyph;
    bool fine;
};
constexpr FontCase kFonts[] = {
    {fcSmallFont, false}, {fcSmallFont, true}, {fcStandardFont, false}, {fcStandardFont, true}};

TEST_F(FallbackGlyphTest, TextTheFaxFontCoversIsDrawnAsBefore)
{
    for (const FontCase& f : kFonts) {
        TextCvt cvt;
        ASSERT_EQ(fcLoadFont(cvt.cvt, "APFAX.FNT", f.bytesPerGlyph, f.fine), 0);
        for (const char* utf8 : {"To : Ann          01/02/26 10:00     From : Kelmora Z310", "Ünïcödé ±½ ?"}) {
            const std::u32string text = fcDecodeText(utf8);
            const std::string codes = fcToCodePage437(text);
            for (int r = 1; r <= cvt.data()->CharHeight; ++r)
                EXPECT_EQ(unicodeRow(cvt, text, r), cvt.row(codes, r)) << utf8 << " row " << r;
        }
    }
}

TEST_F(FallbackGlyphTest, ChineseNameIsDrawnAndTheLatinCellsFollowUnchanged)
{
    const std::u32string name = U"\u5F20\u4F1F Zhang"; // 张伟 Zhang
    for (const FontCase& f : kFonts) {
        SCOPED_TRACE(testing::Message() << f.bytesPerGlyph << (f.fine ? " fine" : " normal"));
        TextCvt cvt;
        ASSERT_EQ(fcLoadFont(cvt.cvt, "APFAX.FNT", f.bytesPerGlyph, f.fine), 0);
        const unsigned cell = cvt.data()->CharWidth;
        const int rows = cvt.data()->CharHeight;
        // Each character takes whole cells, as many as its width needs.
        (void)unicodeRow(cvt, name, 1);
        const auto& glyphs = cvt.data()->SystemGlyphs;
        ASSERT_EQ(glyphs.size(), 2u);
        unsigned latinStart = 0;
        std::vector<int> inkPerCharacter;
        for (const char32_t ch : name.substr(0, 2)) {
            const int cells = glyphs.at(ch).Cells;
            EXPECT_GE(cells, 1);
            EXPECT_LE(cells, 2);
            int n = 0;
            for (int r = 1; r <= rows; ++r)
                n += ink(unicodeRow(cvt, name, r), latinStart, latinStart + cells * cell);
            inkPerCharacter.push_back(n);
            latinStart += cells * cell;
        }
        // Both are drawn, and they are not the question marks the fax font alone gives.
        EXPECT_GT(inkPerCharacter[0], rows);
        EXPECT_GT(inkPerCharacter[1], rows);
        bool differs = false;
        for (int r = 1; r <= rows; ++r)
            differs = differs || unicodeRow(cvt, name, r) != cvt.row(fcToCodePage437(name), r);
        EXPECT_TRUE(differs) << "drawn as \"?\"";
        // " Zhang" after the Chinese cells: the fax font's own glyphs, pixel for pixel.
        for (int r = 1; r <= rows; ++r) {
            const RasterLine line = unicodeRow(cvt, name, r);
            const RasterLine latin = cvt.row(" Zhang", r);
            for (unsigned x = 0; x < 6 * cell; ++x)
                ASSERT_EQ(pixel(line.data(), latinStart + x), pixel(latin.data(), x)) << "row " << r << " x " << x;
            EXPECT_EQ(ink(line, latinStart + 6 * cell, 8u * line.size()), 0);
        }
    }
}

TEST_F(FallbackGlyphTest, ACharacterNoFontHasIsAQuestionMark)
{
    TextCvt cvt;
    ASSERT_EQ(fcLoadFont(cvt.cvt, "APFAX.FNT", fcSmallFont, false), 0);
    const std::u32string text = U"A\U0010FFFDB"; // a private character no font draws
    for (int r = 1; r <= cvt.data()->CharHeight; ++r)
        EXPECT_EQ(unicodeRow(cvt, text, r), cvt.row("A?B", r)) << r;
}

} // namespace
