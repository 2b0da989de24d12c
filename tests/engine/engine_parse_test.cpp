// The small parsers of what a modem sends, and the bytes of the frames the engine builds.

#include "fax/engine/awfax_parse.h"

#include <gtest/gtest.h>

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

TEST(EngineParse, StripPrefixAndRemoteId)
{
    EXPECT_EQ(StripPrefix("  +FCLASS: 0,1,2 "), "0,1,2");
    EXPECT_EQ(StripPrefix("+FCSI=\"123\""), "\"123\"");
    EXPECT_EQ(StripPrefix("no prefix"), "no prefix");
    EXPECT_EQ(CleanRemoteID(" \"+49 30 1234\" "), "+49 30 1234");
    EXPECT_EQ(CleanRemoteID("\"\""), "");
}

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
}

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

TEST(EngineParse, DisNegotiationBits)
{
    // Byte 2 0x2C: 14400 and V.29/V.27; byte 3 scan bits 0x30.
    DisOffer o = ParseDis(std::string("\x00\x6C\x31", 3));
    EXPECT_TRUE(o.Speeds[6] && o.Speeds[3] && o.Speeds[4]);
    EXPECT_FALSE(o.Speeds[5]);
    EXPECT_TRUE(o.Fine);
    EXPECT_TRUE(o.Wide);
    EXPECT_EQ(o.ScanCode, 4);
    EXPECT_EQ(ParseDis("").ScanCode, 5);
}

TEST(EngineParse, TsiAndDcsBytes)
{
    EXPECT_EQ(BuildTsiFif("ABC"), std::string(17, ' ') + "CBA");
    EXPECT_EQ(BuildTsiFif(std::string(25, 'X')).size(), 20u);
    auto dcs = BuildDcsFif(4, false, 0, false, false);
    EXPECT_EQ(dcs[1], 0x06);
    EXPECT_EQ(BuildDcsFif(4, true, 0, true, false)[1], 0x46);
    EXPECT_EQ(dcs[2], 0x88 | 0x70);
    EXPECT_EQ(BuildDcsFif(6, false, 4, true, true)[2], 0x88 | 0x20 | 0x01);
    EXPECT_EQ(BuildDcsFif(6, false, 4, false, false)[1], 0x22);
}

TEST(EngineParse, OutsideTextCannotEndACommand)
{
    EXPECT_EQ(DialableText("555-1234;ATH\r+++"), "5551234");
    EXPECT_EQ(DialableText("9,W 030 12\r\nATZ"), "9,W03012");
    EXPECT_EQ(DialableText("+49 30"), "+4930");
    EXPECT_EQ(SafeStationID("My \"Fax\"\r\nAT"), "My FaxAT");
    EXPECT_EQ(SafeCommandText("ATS7=60\rATH"), "ATS7=60ATH");
}
