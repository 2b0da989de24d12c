// Header lines, covers and fax files that are not what they claim.

#include "engine_fixture.h"

#include <fstream>

TEST_F(EngineTest, HeaderTokens)
{
    TFaxData& d = *fax->Data;
    d.StationID = "STATION";
    d.SenderName = "Ann $P";
    d.RecipientName = "Bob";
    d.Title = "Offer";
    d.PageCount = 2;
    d.CoverCount = 1;
    d.SendingCover = true;
    EXPECT_EQ(afConvertHeaderString(fax, "Page $P of $N"), "Page 1 of 3");
    d.SendingCover = false;
    d.CurrentPage = 1;
    EXPECT_EQ(afConvertHeaderString(fax, "Page $p of $n"), "Page 2 of 3");
    d.CurrentPage = 2;
    EXPECT_EQ(afConvertHeaderString(fax, "Page $P of $N"), "Page 3 of 3");
    d.CoverCount = 0;
    d.CurrentPage = 1;
    struct Case {
        const char* templ;
        const char* result;
    } cases[] = {
        {"Page $P of $N", "Page 1 of 2"},
        {"$P/$N", "1"},
        {"100$$ net", "100$ net"},
        {"a $ b $", "a  b "},
        {"$Q rest", " rest"},
        {"$I $F to $R: $S", "STATION Ann $P to Bob Offer"},
        {"no tokens", "no tokens"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(afConvertHeaderString(fax, c.templ), c.result) << c.templ;
    // The date and time are the link's (the scripted modem's fixed 5 March 2026, 14:30).
    EXPECT_EQ(afConvertHeaderString(fax, "$D $T"), "03/05/26 14:30:00");
    EXPECT_EQ(afConvertHeaderString(fax, std::string(300, 'x')).size(), 255u);
}

namespace {

// One page sent, then the post-page message `post`, answered with MCF.
void page(ScriptedModem& m, const std::string& modulation, const std::string& data, const std::string& post)
{
    m.Add({{"AT+FTM=" + modulation, kConnect},
           {data, kOK, 500},
           {"AT+FTH=3", kConnect},
           {post, kOK},
           {"AT+FRH=3", FrameReply(0x8C), 300}});
}

} // namespace

// A cover-only recipient sends the cover as its only page; a text cover before a two-page file
// makes three pages; an APF cover goes out as its page data.
TEST_F(EngineTest, Covers)
{
    const std::string text = (dir.Path / "cover.txt").string(), apfCover = (dir.Path / "COVER.APF").string();
    std::ofstream(text) << "Dear $R,\nthis is page $P of $N.\n";
    WriteApf(file, {{0, WhiteLines(5)}, {0, WhiteLines(6)}});
    WriteApf(apfCover, {{0, WhiteLines(7) + "\x10"}});
    modem.Recipients = {{"1", "", text}, {"2", file, text}, {"3", file, apfCover}};
    Class1Prepare();
    Class1Dial("1");
    Class1Train();
    page(modem, "96", "[* bytes]", "[FF 13 2F]");
    Class1Release();
    Class1Dial("2");
    Class1Train();
    page(modem, "96", "[* bytes]", "[FF 13 4F]");
    page(modem, "96", "[1078 bytes]", "[FF 13 4F]");
    page(modem, "96", "[1084 bytes]", "[FF 13 2F]");
    Class1Release();
    Class1Dial("3");
    Class1Train();
    page(modem, "96", "[1091 bytes]", "[FF 13 4F]");
    page(modem, "96", "[1078 bytes]", "[FF 13 4F]");
    page(modem, "96", "[1084 bytes]", "[FF 13 2F]");
    Class1Release();
    // Text cover pages vary with the font: their size is not checked here.
    for (auto& row : modem.Rows())
        if (row.Expect == "[* bytes]")
            row.Expect = "[*";
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, 0);
    // The APF cover's data byte 0x10 went out doubled and came back single.
    auto apfPage = std::find_if(modem.DataBlocks.begin(), modem.DataBlocks.end(),
                                [](const std::string& b) { return b.size() == 1091; });
    ASSERT_NE(apfPage, modem.DataBlocks.end());
    EXPECT_EQ(apfPage->substr(1091 - 43), WhiteLines(7) + "\x10");
}

// A file that is missing, has no signature, or lies about its pages or sizes fails the
// recipient with a code; nothing past its real end is sent.
TEST_F(EngineTest, FilesThatLie)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        int code;
        bool dialled;
    } cases[] = {
        {"missing", [](const std::string&) {}, -2, false},
        {"no signature", [](const std::string& f) { std::ofstream(f) << std::string(100, 'x'); }, ecFaxBadFormat,
         false},
        {"short header", [](const std::string& f) { std::ofstream(f) << "APF10"; }, ecFaxBadFormat, false},
        {"no pages", [](const std::string& f) { WriteApf(f, {}, 1); }, ecFaxBadFormat, false},
        {"page data cut short",
         [](const std::string& f) {
             WriteApf(f, {{0, WhiteLines(5)}});
             std::filesystem::resize_file(f, 64 + 16 + 12);
         },
         ecFaxBadFormat, true},
        {"two pages stated, one there",
         [](const std::string& f) {
             WriteApf(f, {{0, WhiteLines(5)}}, 2);
         },
         ecFaxBadFormat, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedModem m;
        TFaxRec* f = nullptr;
        ASSERT_EQ(fInitC12Telvane(f, Str20("S"), &m, &m), 0);
        std::filesystem::remove(file);
        c.make(file);
        m.Recipients = {{"1", file, ""}};
        m.Add({{"ATE0Q0V1X4S0=0S2=43", kOK},
               {"AT+FCLASS=?", Line("0,1") + kOK},
               {"ATE0Q0V1X4S0=0S2=43", kOK},
               {"AT+FCLASS=1", kOK},
               {"AT+FTM=?", Line("24,48,72,96") + kOK}});
        if (c.dialled)
            m.Add({{"AT+FCLASS=1", kOK},
                   {"ATDT1", kConnect + kCsi + kOK},
                   {"AT+FRH=3", kConnect + kDis + kOK},
                   {"AT+FTH=3", kConnect},
                   {"[FF 03 43 *", kConnect},
                   {"[FF 13 83 00 06 F8 00]", kOK},
                   {"AT+FTM=96", kConnect},
                   {"[1728 bytes]", kOK},
                   {"AT+FRH=3", FrameReply(0x84)},
                   {"AT+FTM=96", kConnect},
                   {"[*", ""}});
        m.Add({{"ATH0", kOK}});
        EXPECT_TRUE(m.Run(f));
        EXPECT_EQ(m.FinishCode, c.code);
        EXPECT_EQ(m.RowsLeft(), 0u);
        if (c.dialled) {
            // Only the bytes the file really holds went out.
            const std::string& sent = m.DataBlocks.back();
            EXPECT_LE(sent.size(), 48u + 1000u + 30u);
        }
        EXPECT_EQ(Cd(f).FaxFile, nullptr);
        fDoneC12Telvane(f);
    }
}
