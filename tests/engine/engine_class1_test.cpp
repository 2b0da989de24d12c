// Class 1 calls against a scripted modem.

#include "engine_fixture.h"

#include "fax/engine/awfax_class1.h"

#include <algorithm>
#include <cstdio>

TEST_F(EngineTest, Class1OnePageCall)
{
    WriteApf(file, {{0, WhiteLines(20)}});
    modem.Recipients = {{"5551234", file, ""}};
    Class1Prepare();
    Class1Dial();
    Class1Train();
    Class1Page("96", "[FF 13 2F]");
    Class1Release();
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, 0);
    EXPECT_EQ(modem.RowsLeft(), 0u);
    EXPECT_EQ(fGetRemoteID(fax), "123                 ");
    EXPECT_EQ(Cd(fax).SessionBPS, 9600);
    // The training check: 1.5 s of zeros at 9600 bit/s.
    EXPECT_EQ(modem.DataBlocks[2], std::string(1728, '\0'));
    // The page: 8 blank top lines, then the page data as stored.
    EXPECT_EQ(modem.DataBlocks[3],
              WhiteLines(PhysicalTopMargin) + std::string(DefBufferMinimum, '\0') + WhiteLines(20));
    EXPECT_EQ(modem.Params(FaxMsgLog), (std::vector<std::intptr_t>{lfaxTransmitStart, lfaxTransmitOk}));
}

// Three pages: the status stays with the page on the line until its receiver has answered,
// although the file moves on to the next page as soon as a page's data is out (the post-page
// message must say whether one follows). Once out, the page counts whole.
TEST_F(EngineTest, Class1StatusFollowsThePageOnTheLine)
{
    WriteApf(file, {{0, WhiteLines(20)}, {0, WhiteLines(30)}, {0, WhiteLines(40)}});
    modem.Recipients = {{"5551234", file, ""}};
    Class1Prepare();
    Class1Dial();
    Class1Train();
    Class1Page("96", "[FF 13 4F]");
    Class1Page("96", "[FF 13 4F]");
    Class1Page("96", "[FF 13 2F]");
    Class1Release();
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, 0);
    EXPECT_EQ(PageSteps(modem),
              (std::vector<std::string>{"sending 1", "post-page 1", "accepted 1", "sending 2", "post-page 2",
                                        "accepted 2", "sending 3", "post-page 3", "accepted 3"}));
    for (const ScriptedModem::PageReport& r : modem.PageReports)
        if (r.Progress == fpSendPageStatus || r.Progress == fpPageOK) {
            EXPECT_GT(r.Length, 0) << "page " << r.Page;
            EXPECT_EQ(r.Bytes, r.Length) << "page " << r.Page;
        }
}

namespace {

constexpr const char* kAllCodes = "24,48,72,73,74,96,97,98,121,122,145,146";

std::string hexByte(int b)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", b);
    return text;
}

// The DCS of a normal-resolution 1728-pixel page with scan time 0, by its byte 2.
std::string dcsToken(int byte2)
{
    return "[FF 13 83 00 " + hexByte(byte2) + " F8 00]";
}

void prepareWith(ScriptedModem& m, const std::string& codes)
{
    m.Add({
        {"ATE0Q0V1X4S0=0S2=43", kOK},
        {"AT+FCLASS=?", Line("0,1") + kOK},
        {"ATE0Q0V1X4S0=0S2=43", kOK},
        {"AT+FCLASS=1", kOK},
        {"AT+FTM=?", Line(codes) + kOK},
    });
}

void dialWith(ScriptedModem& m, std::uint8_t disByte2)
{
    m.Add({
        {"AT+FCLASS=1", kOK},
        {"ATDT1", kConnect + kCsi + kOK, 2000},
        {"AT+FRH=3", kConnect + Hdlc({0xFF, 0x13, 0x80, 0x00, disByte2, 0x70}) + kOK},
    });
}

// TSI, DCS and TCF, answered by `answer` (CFR, FTT ...).
void trainWith(ScriptedModem& m, int dcsByte2, int code, int bps, std::uint8_t answer)
{
    m.Add({
        {"AT+FTH=3", kConnect},
        {"[FF 03 43 *", kConnect},
        {dcsToken(dcsByte2), kOK},
        {"AT+FTM=" + std::to_string(code), kConnect},
        {"[" + std::to_string(bps / 100 * 18) + " bytes]", kOK, 1500},
        {"AT+FRH=3", FrameReply(answer)},
    });
}

int bpsOfTrainingCode(int code)
{
    switch (code) {
    case 145: return 14400;
    case 121: return 12000;
    case 96:
    case 97: return 9600;
    case 72:
    case 73: return 7200;
    default: return code * 100; // 48, 24
    }
}

void pageWith(ScriptedModem& m, int code, const std::string& post, std::uint8_t answer = 0x8C)
{
    m.Add({
        {"AT+FTM=" + std::to_string(code), kConnect},
        {"[*", kOK, 500},
        {"AT+FTH=3", kConnect},
        {post, kOK},
        {"AT+FRH=3", FrameReply(answer), 300},
    });
}

void releaseWith(ScriptedModem& m)
{
    m.Add({{"AT+FTH=3", kConnect}, {"[FF 13 FB]", kOK}, {"ATH", kOK}});
}

} // namespace

// Three pages at each rate: one training with the long-train code, then every page with the
// short-train code (V.17) or the one code the modulation has (V.29, V.27 ter).
TEST_F(EngineTest, Class1ModulationOfEveryPageAtEveryRate)
{
    struct Case {
        std::uint16_t maxRate;
        const char* codes;
        int dcsByte2, train, page;
    } cases[] = {
        {14400, kAllCodes, 0x22, 145, 146}, {12000, kAllCodes, 0x2A, 121, 122},  {9600, kAllCodes, 0x26, 97, 98},
        {7200, kAllCodes, 0x2E, 73, 74},    {9600, "24,48,72,96", 0x06, 96, 96}, {7200, "24,48,72,96", 0x0E, 72, 72},
        {4800, kAllCodes, 0x0A, 48, 48},    {2400, kAllCodes, 0x02, 24, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxRate) + " " + c.codes);
        Restart();
        WriteApf(file, {{0, WhiteLines(5)}, {0, WhiteLines(5)}, {0, WhiteLines(5)}});
        modem.Recipients = {{"1", file, ""}};
        Cd(fax).MaxFaxBPS = c.maxRate;
        prepareWith(modem, c.codes);
        dialWith(modem, 0x2C);
        trainWith(modem, c.dcsByte2, c.train, c.maxRate, 0x84);
        pageWith(modem, c.page, "[FF 13 4F]");
        pageWith(modem, c.page, "[FF 13 4F]");
        pageWith(modem, c.page, "[FF 13 2F]");
        releaseWith(modem);
        ASSERT_TRUE(modem.Run(fax));
        EXPECT_EQ(modem.FinishCode, 0);
        EXPECT_EQ(Cd(fax).SessionBPS, c.maxRate);
    }
}

// Every training answered by FTT: the DCS rates (bits 11-14) and training codes tried, in order,
// for what the DIS offers, what the modem lists and the session's maximum; then the fax ends.
TEST_F(EngineTest, Class1StepDownOrder)
{
    struct Case {
        const char* name;
        std::uint8_t disByte2;
        const char* codes;
        std::uint16_t maxRate;
        std::vector<std::pair<int, int>> tried; // (DCS byte 2, training code)
    } cases[] = {
        {"V.27 ter fall-back", 0x00, kAllCodes, 14400, {{0x02, 24}}},
        {"V.27 ter", 0x08, kAllCodes, 14400, {{0x0A, 48}, {0x02, 24}}},
        {"V.29", 0x04, kAllCodes, 14400, {{0x06, 96}, {0x0E, 72}}},
        {"V.27 ter and V.29", 0x0C, kAllCodes, 14400, {{0x06, 96}, {0x0E, 72}, {0x0A, 48}, {0x02, 24}}},
        {"V.17",
         0x2C,
         kAllCodes,
         14400,
         {{0x22, 145}, {0x2A, 121}, {0x26, 97}, {0x06, 96}, {0x2E, 73}, {0x0E, 72}, {0x0A, 48}, {0x02, 24}}},
        {"V.17, a modem without 14400",
         0x2C,
         "24,48,72,73,74,96,97,98,121,122",
         14400,
         {{0x2A, 121}, {0x26, 97}, {0x06, 96}, {0x2E, 73}, {0x0E, 72}, {0x0A, 48}, {0x02, 24}}},
        {"V.17, a modem with V.29 only", 0x2C, "24,48,72,96", 14400, {{0x06, 96}, {0x0E, 72}, {0x0A, 48}, {0x02, 24}}},
        {"V.17 up to 9600",
         0x2C,
         kAllCodes,
         9600,
         {{0x26, 97}, {0x06, 96}, {0x2E, 73}, {0x0E, 72}, {0x0A, 48}, {0x02, 24}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        WriteApf(file, {{0, WhiteLines(5)}});
        modem.Recipients = {{"1", file, ""}};
        Cd(fax).MaxFaxBPS = c.maxRate;
        prepareWith(modem, c.codes);
        dialWith(modem, c.disByte2);
        for (auto [dcs, code] : c.tried)
            trainWith(modem, dcs, code, bpsOfTrainingCode(code), 0x44);
        modem.Add({{"ATH0", kOK}});
        ASSERT_TRUE(modem.Run(fax));
        EXPECT_EQ(modem.FinishCode, ecFaxTrainError);
        EXPECT_EQ(modem.RowsLeft(), 0u);
    }
}

// A line that holds 12000: FTT at 14400, CFR at 12000, both pages with the short train at 12000;
// the status names the rate only once the training holds.
TEST_F(EngineTest, Class1TrainsLowerAndReportsTheRateInUse)
{
    WriteApf(file, {{0, WhiteLines(5)}, {0, WhiteLines(5)}});
    modem.Recipients = {{"1", file, ""}};
    Cd(fax).MaxFaxBPS = 14400;
    prepareWith(modem, kAllCodes);
    dialWith(modem, 0x2C);
    trainWith(modem, 0x22, 145, 14400, 0x44);
    trainWith(modem, 0x2A, 121, 12000, 0x84);
    pageWith(modem, 122, "[FF 13 4F]");
    pageWith(modem, 122, "[FF 13 2F]");
    releaseWith(modem);
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, 0);
    auto reported = std::find_if(modem.ProgressRates.begin(), modem.ProgressRates.end(),
                                 [](const auto& p) { return p.first == fpSessionParams; });
    ASSERT_NE(reported, modem.ProgressRates.end());
    EXPECT_EQ(reported->second, 12000);
    EXPECT_EQ(std::count_if(modem.ProgressRates.begin(), modem.ProgressRates.end(),
                            [](const auto& p) { return p.first == fpSessionParams; }),
              1);
}

TEST_F(EngineTest, Class1WithoutFastPageSendsEomAndNegotiatesAgain)
{
    WriteApf(file, {{0, WhiteLines(5)}, {0, WhiteLines(5)}});
    modem.Recipients = {{"5551234", file, ""}};
    T().FastPage = false;
    Class1Prepare();
    Class1Dial();
    Class1Train();
    Class1Page("96", "[FF 13 8F]");
    Class1Train();
    Class1Page("96", "[FF 13 2F]");
    Class1Release();
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, 0);
}

// An FTT steps the speed down and trains again, TSI and DCS; at the lowest common speed the fax
// ends.
TEST_F(EngineTest, Class1FttStepsDownThenGivesUp)
{
    WriteApf(file, {{0, WhiteLines(5)}});
    modem.Recipients = {{"5551234", file, ""}};
    Class1Prepare();
    Class1Dial("5551234", Hdlc({0xFF, 0x13, 0x80, 0x00, 0x08, 0x70})); // V.27 ter: 4800 and 2400
    Class1Train("[FF 13 83 00 0A F8 00]", "48", "[864 bytes]");
    modem.Rows().back().Reply = FrameReply(0x44);
    Class1Train("[FF 13 83 00 02 F8 00]", "24", "[432 bytes]");
    modem.Rows().back().Reply = FrameReply(0x44);
    modem.Add({{"ATH0", kOK}});
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, ecFaxTrainError);
    EXPECT_EQ(modem.Params(FaxMsgLog).back(), lfaxTransmitFail);
}

// An RTN (the page arrived badly): train again a step lower, TSI, DCS and TCF as T.30 retrains,
// and send the same page again, at most MaxRetries times; then the fax fails rather than going
// on as if the page had arrived.
TEST_F(EngineTest, Class1RtnSendsThePageAgain)
{
    for (int rejections : {1, 3}) {
        SCOPED_TRACE(rejections);
        Restart();
        WriteApf(file, {{0, WhiteLines(5)}, {0, WhiteLines(6)}});
        modem.Recipients = {{"5551234", file, ""}};
        Class1Prepare();
        Class1Dial();
        Class1Train();
        Class1Page("96", "[FF 13 4F]", 0x4C);
        const char* dcs[] = {"[FF 13 83 00 0E F8 00]", "[FF 13 83 00 0A F8 00]", "[FF 13 83 00 02 F8 00]"};
        const char* train[] = {"72", "48", "24"};
        const char* tcf[] = {"[1296 bytes]", "[864 bytes]", "[432 bytes]"};
        for (int i = 0; i < std::min(rejections, 2); ++i) {
            Class1Train(dcs[i], train[i], tcf[i]);
            // The same page again: its 6 white lines after the top of the page.
            Class1Page(train[i], "[FF 13 4F]", i + 1 < rejections ? 0x4C : 0x8C);
        }
        if (rejections == 1) {
            Class1Page("72", "[FF 13 2F]");
            Class1Release();
        } else {
            modem.Add({{"ATH0", kOK}});
        }
        ASSERT_TRUE(modem.Run(fax));
        EXPECT_EQ(modem.FinishCode, rejections == 1 ? 0 : ecFaxSessionError);
        // Page 1 went out twice, page 2 once.
        if (rejections == 1) {
            EXPECT_EQ(std::count(modem.Tokens.begin(), modem.Tokens.end(), "[1078 bytes]"), 2);
            // The status names the page the receiver answered, the rejected one included.
            EXPECT_EQ(PageSteps(modem),
                      (std::vector<std::string>{"sending 1", "post-page 1", "rejected 1", "sending 1", "post-page 1",
                                                "accepted 1", "sending 2", "post-page 2", "accepted 2"}));
        }
    }
}

// A DCN from the remote ends the call at once, whatever the engine waited for: hang-up, file
// closed, recipient failed, the remote's disconnect as the code.
TEST_F(EngineTest, Class1RemoteDcnInEachState)
{
    const std::string dcn = FrameReply(0xFA);
    for (const char* instead : {"DIS", "CFR", "MCF", "CFR after RTN"}) {
        SCOPED_TRACE(instead);
        Restart();
        WriteApf(file, {{0, WhiteLines(5)}});
        modem.Recipients = {{"5551234", file, ""}};
        Class1Prepare();
        std::string what = instead;
        Class1Dial("5551234", what == "DIS" ? Hdlc({0xFF, 0x13, 0xFA}) : kDis);
        if (what != "DIS")
            Class1Train();
        if (what == "CFR")
            modem.Rows().back().Reply = dcn;
        if (what == "MCF")
            Class1Page("96", "[FF 13 2F]", 0xFA);
        if (what == "CFR after RTN") {
            Class1Page("96", "[FF 13 2F]", 0x4C);
            Class1Train("[FF 13 83 00 0E F8 00]", "72", "[1296 bytes]");
            modem.Rows().back().Reply = dcn;
        }
        modem.Add({{"ATH0", kOK}});
        ASSERT_TRUE(modem.Run(fax));
        EXPECT_EQ(modem.FinishCode, kRemoteDisconnected);
        EXPECT_EQ(modem.RowsLeft(), 0u);
        EXPECT_EQ(modem.Params(FaxMsgLog).back(), lfaxTransmitFail);
        EXPECT_EQ(Cd(fax).FaxFile, nullptr);
    }
}

// No answer to the training within T4: a blank ends the frame reception, and TSI, DCS and TCF go
// again, three times in all; a garbled answer (ERROR) counts the same.
TEST_F(EngineTest, Class1TrainingUnansweredIsRepeatedThenEnds)
{
    for (bool answeredAtLast : {true, false}) {
        SCOPED_TRACE(answeredAtLast);
        Restart();
        WriteApf(file, {{0, WhiteLines(5)}});
        modem.Recipients = {{"5551234", file, ""}};
        Class1Prepare();
        Class1Dial();
        Class1Train();
        modem.Rows().back().Reply = "";
        Class1Train();
        modem.Rows().back().Reply = kConnect + Line("ERROR");
        Class1Train();
        if (answeredAtLast) {
            Class1Page("96", "[FF 13 2F]");
            Class1Release();
        } else {
            modem.Rows().back().Reply = "";
            modem.Add({{"ATH0", kOK}});
        }
        std::int64_t start = modem.Now();
        ASSERT_TRUE(modem.Run(fax));
        EXPECT_EQ(modem.FinishCode, answeredAtLast ? 0 : ecTimeout);
        EXPECT_EQ(modem.RowsLeft(), 0u);
        // Three trainings of about 2 s with T4 (3 s) after two of them, not a 10 s reply wait.
        if (!answeredAtLast) {
            EXPECT_LT(modem.Now() - start, 30'000);
        }
    }
}

// The answering fax sends frames but never its DIS (one garbled on the way): the call ends by
// T1, 35 s after its signal began.
TEST_F(EngineTest, Class1NoDisWithinT1)
{
    WriteApf(file, {{0, WhiteLines(5)}});
    modem.Recipients = {{"5551234", file, ""}};
    Class1Prepare();
    modem.Add({{"AT+FCLASS=1", kOK}, {"ATDT5551234", kConnect + kCsi + kOK, 2000}});
    for (int i = 0; i < 9; ++i)
        modem.Add({{"AT+FRH=3", kConnect + (i == 2 ? Line("ERROR") : kCsi + kOK), 4000}});
    modem.Add({{"ATH0", kOK}});
    std::int64_t start = modem.Now();
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, ecNoAnswer);
    EXPECT_EQ(modem.RowsLeft(), 0u);
    EXPECT_LT(modem.Now() - start, 2000 + 36'000 + 5000);
}

TEST_F(EngineTest, Class1DisThatCannotTakeAFinePage)
{
    WriteApf(file, {{apfFine, WhiteLines(5)}});
    modem.Recipients = {{"5551234", file, ""}};
    Class1Prepare();
    Class1Dial(); // the DIS offers normal resolution only
    modem.Add({{"ATH0", kOK}});
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, ecFaxBadMachine);
}

TEST_F(EngineTest, Class1PostPageMessageRepeatedThenTimeout)
{
    WriteApf(file, {{0, WhiteLines(5)}});
    modem.Recipients = {{"5551234", file, ""}};
    Class1Prepare();
    Class1Dial();
    Class1Train();
    modem.Add({{"AT+FTM=96", kConnect}, {"[*", kOK, 500}});
    // No answer within 3 s: a blank stops the reception and the message goes again.
    for (int i = 0; i < 3; ++i)
        modem.Add({{"AT+FTH=3", kConnect}, {"[FF 13 2F]", kOK}, {"AT+FRH=3", ""}});
    modem.Add({{"ATH0", kOK}});
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, ecTimeout);
}
