/*
 * Checks the text decoding functions. fcDecodeText turns file bytes into Unicode, fcToCodePage437
 * maps that to fax font codes, fcToUtf8 gives UTF-8 for system fonts, and fcExpandTabs replaces
 * tabs with spaces up to the next stop. Each parameterized case pairs an input with its expected
 * result, and a lambda names the cases.
 */
#include "fax/convert/awfaxcvt_textdecode.h"

#include <gtest/gtest.h>

namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string cp437; // what the fax font draws
};

class DecodeTest : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(DecodeTest, GivesFaxFontCodes)
{
    EXPECT_EQ(fcToCodePage437(fcDecodeText(GetParam().bytes)), GetParam().cp437);
}

INSTANTIATE_TEST_SUITE_P(
    Text, DecodeTest,
    testing::Values(DecodeCase{"Ascii", "Fax 42", "Fax 42"},
                    DecodeCase{"Utf8Latin", "caf\xC3\xA9 \xC3\x9C", "caf\x82 \x9A"},
                    DecodeCase{"Utf8BoxDrawing", "\xE2\x94\x80\xE2\x96\x88", "\xC4\xDB"},
                    DecodeCase{"BytesAbove127AreCodePage437", "\x82\xC4\xDB", "\x82\xC4\xDB"},
                    DecodeCase{"NotUtf8AsAWhole", "\xC9\xCD\xBB", "\xC9\xCD\xBB"},
                    DecodeCase{"TruncatedSequence", "a\xE2\x94", "a\xE2\x94"},
                    DecodeCase{"OverlongSlash", "\xC0\xAF", "\xC0\xAF"},
                    DecodeCase{"Surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
                    DecodeCase{"NulStaysBlankGlyph", std::string("a\0b", 3), std::string("a\0b", 3)},
                    DecodeCase{"ControlsArePictures", "\x01\x1F", "\x01\x1F"}, DecodeCase{"TabIsASpace", "a\tb", "a b"},
                    DecodeCase{"NotInFont", "\xE4\xB8\xAD", "?"}),
    [](const auto& info) { return info.param.name; });

TEST(DecodeTest, SystemFontsGetUnicode)
{
    EXPECT_EQ(fcToUtf8(fcDecodeText("t\xC3\xA9 \xE4\xB8\xAD")), "t\xC3\xA9 \xE4\xB8\xAD");
    // The bytes are not valid UTF-8, so each one is taken as a code page 437 character and written
    // back as UTF-8.
    EXPECT_EQ(fcToUtf8(fcDecodeText("\x82t\xC3")), "\xC3\xA9t\xE2\x94\x9C");
    // NUL, which stays a blank glyph code for the fax font, becomes a space in the UTF-8 for
    // system fonts.
    EXPECT_EQ(fcToUtf8(fcDecodeText(std::string("a\0b", 3))), "a b");
}

TEST(DecodeTest, CodePageRoundTrip)
{
    for (int code = 1; code < 256; ++code) {
        if (code == 32 || code == 255)
            continue;
        EXPECT_EQ(fcUnicodeToCodePage437(fcCodePage437ToUnicode(static_cast<uint8_t>(code))), code) << code;
    }
}

struct TabCase {
    const char* name;
    std::u32string text;
    int tabStop;
    std::u32string expanded;
};

class TabTest : public testing::TestWithParam<TabCase>
{
};

TEST_P(TabTest, ExpandsToNextStop)
{
    EXPECT_EQ(fcExpandTabs(GetParam().text, GetParam().tabStop), GetParam().expanded);
}

INSTANTIATE_TEST_SUITE_P(Text, TabTest,
                         testing::Values(TabCase{"AtColumn0", U"\tx", 4, U"    x"},
                                         TabCase{"AtColumn3", U"abc\tx", 4, U"abc x"},
                                         TabCase{"AtColumn4", U"abcd\tx", 4, U"abcd    x"},
                                         TabCase{"TwoTabs", U"a\tb\tc", 3, U"a  b  c"},
                                         TabCase{"ZeroStop", U"a\tb", 0, U""}),
                         [](const auto& info) { return info.param.name; });

TEST(TabTest, KeepsAtMost255Characters)
{
    // Output is capped at 255 characters: after 254 x's the tab's spaces are cut to one, and the z
    // is dropped.
    EXPECT_EQ(fcExpandTabs(std::u32string(300, U'x'), 4).size(), 255u);
    EXPECT_EQ(fcExpandTabs(std::u32string(254, U'x') + U"\tz", 4), std::u32string(254, U'x') + U" ");
}

} // namespace
