// The small parsers of what a modem sends, and the bytes of the frames the engine builds.

#include "fax/engine/awfax_parse.h"

#include <gtest/gtest.h>

// The "+FHS:" form reads a letter-and-digit value case-insensitively, so "A3" and "a3" both give
// 103. A missing value, trailing non-digits or a zero all give 0.
TEST(EngineParse, HangupCodes)
{
    struct Case {
        const char* line;
        int code;
    } cases[] = {
        {"+FHNG: 50", 50}, {"+FHS:A3", 103}, {"+FHS:a3", 103}, {"+FHNG:", 0},
        {"+FHNG", 0},      {"+FHNG: 1x", 0}, {"+FHS: 0", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseHangupCode(c.line), c.code) << c.line;
}

// StripPrefix trims both ends and drops everything up to ':' or '=' plus the spaces after it. Text
// without a prefix comes back unchanged. CleanRemoteID also removes the enclosing quotes, so an
// empty quoted ID yields "".
TEST(EngineParse, StripPrefixAndRemoteId)
{
    EXPECT_EQ(StripPrefix("  +FCLASS: 0,1,2 "), "0,1,2");
    EXPECT_EQ(StripPrefix("+FCSI=\"123\""), "\"123\"");
    EXPECT_EQ(StripPrefix("no prefix"), "no prefix");
    EXPECT_EQ(CleanRemoteID(" \"+49 30 1234\" "), "+49 30 1234");
    EXPECT_EQ(CleanRemoteID("\"\""), "");
}

// "1.0" sets both Class1 and Class1_0, while "2.0" sets only Class2_0. A range like "0-1" counts
// its end value, and parentheses are ignored.
TEST(EngineParse, ClassSupportAnswers)
{
    struct Case {
        const char* answer;
        bool c1, c1_0, c2, c2_0;
    } cases[] = {
        {"0,1,2,2.0", true, false, true, true}, {"0,2.0", false, false, false, true},
        {"0,1.0,2", true, true, true, false},   {"0,1", true, false, false, false},
        {"(0-1,2)", true, false, true, false},  {"", false, false, false, false},
    };
    for (const auto& c : cases) {
        ClassSupport s = ParseClassSupport(c.answer);
        EXPECT_EQ(s.Class1, c.c1) << c.answer;
        EXPECT_EQ(s.Class1_0, c.c1_0) << c.answer;
        EXPECT_EQ(s.Class2, c.c2) << c.answer;
        EXPECT_EQ(s.Class2_0, c.c2_0) << c.answer;
    }
}

// These indexes rise with speed (entry 1 is 24, entry 4 is 96). By contrast, kClass1Rates and
// DisOffer::Rates run from the fastest rate down.
TEST(EngineParse, Class1SpeedList)
{
    auto s = ParseClass1Speeds("24,48,72,96");
    EXPECT_TRUE(s[1] && s[2] && s[3] && s[4]);
    EXPECT_FALSE(s[5] || s[6]);
    auto none = ParseClass1Speeds("OK");
    EXPECT_TRUE(none[1] && none[2]);
    EXPECT_FALSE(none[3] || none[4] || none[5] || none[6]);
    auto all = ParseClass1Speeds("24,48,72,73,74,96,97,98,121,122,145,146");
    EXPECT_TRUE(all[6] && all[5]);
    // A code counts whole: "146" is not "14", and V.17 needs its short train as well.
    Class1Codes codes = ParseClass1Codes("(24,48,72,96,145)");
    EXPECT_TRUE(codes.test(145) && codes.test(72));
    EXPECT_FALSE(codes.test(14) || codes.test(46) || codes.test(146));
    EXPECT_FALSE(ParseClass1Speeds("24,48,72,96,145")[6]);
}

// A leading 0x00 before the 0xFF address is skipped. Control 0x13 marks the frame final, the next
// byte is the FCF, and the rest is the FIF. Two bytes with no FCF, or no bytes at all, are
// invalid.
TEST(EngineParse, HdlcFrames)
{
    HdlcFrame f = ParseHdlcFrame(std::string("\x00\xFF\x13\x80\x00\x2C", 6));
    ASSERT_TRUE(f.Valid);
    EXPECT_TRUE(f.Final);
    EXPECT_EQ(f.FCF, 0x80);
    EXPECT_EQ(f.FIF.size(), 2u);
    EXPECT_FALSE(ParseHdlcFrame(std::string("\xFF\x13", 2)).Valid);
    EXPECT_FALSE(ParseHdlcFrame("").Valid);
}

// DIS bits 11-14 are one code (T.30 Table 2); the rates it offers, in step-down order.
TEST(EngineParse, DisRateField)
{
    // Rates are indexed like kClass1Rates (14400 V.17 first, 2400 last). Example: 0x0C sets
    // entries 3, 5, 6 and 7, the V.29 and V.27 ter rates. The V.17 entries 0, 1, 2 and 4 need
    // 0x2C.
    struct Case {
        std::uint8_t byte2;
        const char* rates; // kClass1Rates entries offered, "1" or "0" each
    } cases[] = {
        {0x00, "00000001"}, // V.27 ter fall-back: 2400 only
        {0x08, "00000011"}, // V.27 ter
        {0x04, "00010100"}, // V.29
        {0x0C, "00010111"}, // V.27 ter and V.29
        {0x2C, "11111111"}, // V.27 ter, V.29 and V.17
        {0x6C, "11111111"}, // the same with fine resolution
        {0x20, "00000001"}, // bit 14 alone is no valid code: no V.17
    };
    for (const auto& c : cases) {
        // Only FIF byte 1 is set, so only the rate field varies.
        DisOffer o = ParseDis(std::string{'\0', static_cast<char>(c.byte2), '\0'});
        std::string offered;
        for (bool b : o.Rates)
            offered += b ? '1' : '0';
        EXPECT_EQ(offered, c.rates) << int(c.byte2);
    }
}

// Byte 2 of 0x4C carries Fine. In byte 3, the low bits give the width and bits 0x70 give the scan
// code: 0x70 gives 0, 0x30 gives 4, 0x00 gives 5. An empty FIF gives the same 5 as 0x00.
TEST(EngineParse, DisResolutionWidthAndScanTime)
{
    struct Case {
        std::uint8_t byte3;
        bool wide;
        int scanCode;
    } cases[] = {
        {0x31, true, 4},  // A4 and B4
        {0x32, true, 4},  // A4, B4 and A3
        {0x33, false, 4}, // invalid width code
        {0x70, false, 0}, {0x00, false, 5},
    };
    for (const auto& c : cases) {
        DisOffer o = ParseDis(std::string{'\0', '\x4C', static_cast<char>(c.byte3)});
        EXPECT_TRUE(o.Fine);
        EXPECT_EQ(o.Wide, c.wide) << int(c.byte3);
        EXPECT_EQ(o.ScanCode, c.scanCode) << int(c.byte3);
    }
    EXPECT_FALSE(ParseDis(std::string("\x00\x0C", 2)).Fine);
    EXPECT_EQ(ParseDis("").ScanCode, 5);
}

// DCS bits 11-14 for every rate, as T.30 Table 2 prints them.
TEST(EngineParse, DcsRateCodes)
{
    struct Case {
        std::int32_t bps;
        Modulation mod;
        std::uint8_t byte2; // with bit 10, receiver fax operation
        int train, page;
    } cases[] = {
        {14400, Modulation::V17, 0x22, 145, 146}, {12000, Modulation::V17, 0x2A, 121, 122},
        {9600, Modulation::V17, 0x26, 97, 98},    {9600, Modulation::V29, 0x06, 96, 96},
        {7200, Modulation::V17, 0x2E, 73, 74},    {7200, Modulation::V29, 0x0E, 72, 72},
        {4800, Modulation::V27ter, 0x0A, 48, 48}, {2400, Modulation::V27ter, 0x02, 24, 24},
    };
    // The table mirrors kClass1Rates entry by entry, so it must grow with it. Train and page codes
    // differ only for V.17.
    ASSERT_EQ(std::size(cases), kClass1RateCount);
    for (std::size_t i = 0; i < kClass1RateCount; ++i) {
        const Class1Rate& r = kClass1Rates[i];
        EXPECT_EQ(r.Bps, cases[i].bps);
        EXPECT_EQ(r.Mod, cases[i].mod);
        EXPECT_EQ(BuildDcsFif(r.DcsField, false, 0, false, false)[1], cases[i].byte2) << r.Bps;
        EXPECT_EQ(r.TrainCode, cases[i].train);
        EXPECT_EQ(r.PageCode, cases[i].page);
    }
}

TEST(EngineParse, TsiAndDcsBytes)
{
    // The TSI is reversed and padded at the front to 20 bytes, and longer IDs are cut to 20.
    EXPECT_EQ(BuildTsiFif("ABC"), std::string(17, ' ') + "CBA");
    EXPECT_EQ(BuildTsiFif(std::string(25, 'X')).size(), 20u);
    const std::uint8_t v29at9600 = kClass1Rates[3].DcsField;
    auto dcs = BuildDcsFif(v29at9600, false, 0, false, false);
    // Byte 2 with scan argument 0 is 0xF8, the same DCS the fixture expects. The second argument
    // adds 0x40 to byte 1 (0x06 becomes 0x46).
    EXPECT_EQ(dcs, (std::array<std::uint8_t, 4>{0x00, 0x06, 0x88 | 0x70, 0x00}));
    EXPECT_EQ(BuildDcsFif(v29at9600, true, 0, true, false)[1], 0x46);
    EXPECT_EQ(BuildDcsFif(v29at9600, false, 4, true, true)[2], 0x88 | 0x20 | 0x01);
}

TEST(EngineParse, OutsideTextCannotEndACommand)
{
    // Nothing after the ';' or line end survives, so "+++" and "ATH" never reach the dial string.
    // Spaces and '-' are dropped, while ',', 'W' and '+' are kept.
    EXPECT_EQ(DialableText("555-1234;ATH\r+++"), "5551234");
    EXPECT_EQ(DialableText("9,W 030 12\r\nATZ"), "9,W03012");
    EXPECT_EQ(DialableText("+49 30"), "+4930");
    EXPECT_EQ(SafeStationID("My \"Fax\"\r\nAT"), "My FaxAT");
    EXPECT_EQ(SafeCommandText("ATS7=60\rATH"), "ATS7=60ATH");
}
