// Class 1 calls against a scripted modem.

#include "engine_fixture.h"

#include <algorithm>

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

// At 14400 the training uses 145, the first page 146 and a page after MPS 145; the answer to
// each post-page message decides what follows.
TEST_F(EngineTest, Class1PagesAt14400WithMpsAndRtp)
{
    WriteApf(file, {{0, WhiteLines(5)}, {0, WhiteLines(5)}, {0, WhiteLines(5)}});
    modem.Recipients = {{"1", file, ""}};
    Cd(fax).MaxFaxBPS = 14400;
    modem.Add({
        {"ATE0Q0V1X4S0=0S2=43", kOK},
        {"AT+FCLASS=?", Line("+FCLASS: 0,1") + kOK},
        {"ATE0Q0V1X4S0=0S2=43", kOK},
        {"AT+FCLASS=1", kOK},
        {"AT+FTM=?", Line("24,48,72,73,74,96,97,98,121,122,145,146") + kOK},
    });
    Class1Dial("1");
    Class1Train("[FF 13 83 00 22 F8 00]", "145", "[2592 bytes]");
    Class1Page("146", "[FF 13 4F]", 0xCC); // RTP: train again before page 2
    Class1Train("[FF 13 83 00 22 F8 00]", "145", "[2592 bytes]");
    Class1Page("146", "[FF 13 4F]"); // MCF: page 3 without training
    Class1Page("145", "[FF 13 2F]");
    Class1Release();
    // The repeated DCS follows right after the post-page answer: no TSI the second time.
    auto& rows = modem.Rows();
    auto second =
        std::find_if(rows.begin() + 12, rows.end(), [](const ScriptRow& r) { return r.Expect == "[FF 03 43 *"; });
    rows.erase(second);
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, 0);
    EXPECT_EQ(Cd(fax).SessionBPS, 14400);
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
    auto& rows = modem.Rows();
    rows.erase(
        std::find_if(rows.begin() + 12, rows.end(), [](const ScriptRow& r) { return r.Expect == "[FF 03 43 *"; }));
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, 0);
}

// An FTT steps the speed down and trains again; at the lowest common speed the fax ends.
TEST_F(EngineTest, Class1FttStepsDownThenGivesUp)
{
    WriteApf(file, {{0, WhiteLines(5)}});
    modem.Recipients = {{"5551234", file, ""}};
    Class1Prepare();
    Class1Dial("5551234", Hdlc({0xFF, 0x13, 0x80, 0x00, 0x08, 0x70})); // 4800 and 2400 only
    modem.Add({
        {"AT+FTH=3", kConnect},
        {"[FF 03 43 *", kConnect},
        {"[FF 13 83 00 0A F8 00]", kOK},
        {"AT+FTM=48", kConnect},
        {"[864 bytes]", kOK},
        {"AT+FRH=3", FrameReply(0x44)},
        {"AT+FTH=3", kConnect},
        {"[FF 13 83 00 02 F8 00]", kOK},
        {"AT+FTM=24", kConnect},
        {"[432 bytes]", kOK},
        {"AT+FRH=3", FrameReply(0x44)},
        {"ATH0", kOK},
    });
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, ecFaxTrainError);
    EXPECT_EQ(modem.Params(FaxMsgLog).back(), lfaxTransmitFail);
}

// An RTN (the page arrived badly): train again a step lower and send the same page again, at
// most MaxRetries times; then the fax fails rather than going on as if the page had arrived.
TEST_F(EngineTest, Class1RtnSendsThePageAgain)
{
    for (int rejections : {1, 3}) {
        SCOPED_TRACE(rejections);
        ScriptedModem m;
        TFaxRec* f = nullptr;
        ASSERT_EQ(fInitC12Telvane(f, Str20("Station"), &m, &m), 0);
        WriteApf(file, {{0, WhiteLines(5)}, {0, WhiteLines(6)}});
        m.Recipients = {{"5551234", file, ""}};
        std::swap(modem, m);
        Class1Prepare();
        Class1Dial();
        Class1Train();
        Class1Page("96", "[FF 13 4F]", 0x4C);
        const char* dcs[] = {"[FF 13 83 00 0E F8 00]", "[FF 13 83 00 0A F8 00]", "[FF 13 83 00 02 F8 00]"};
        const char* train[] = {"72", "48", "24"};
        const char* tcf[] = {"[1296 bytes]", "[864 bytes]", "[432 bytes]"};
        for (int i = 0; i < std::min(rejections, 2); ++i) {
            modem.Add({{"AT+FTH=3", kConnect},
                       {dcs[i], kOK},
                       {std::string("AT+FTM=") + train[i], kConnect},
                       {tcf[i], kOK},
                       {"AT+FRH=3", FrameReply(0x84)}});
            // The same page again: its 6 white lines after the top of the page.
            Class1Page(train[i], "[FF 13 4F]", i + 1 < rejections ? 0x4C : 0x8C);
        }
        if (rejections == 1) {
            Class1Page("72", "[FF 13 2F]");
            Class1Release();
        } else {
            modem.Add({{"ATH0", kOK}});
        }
        std::swap(modem, m);
        ASSERT_TRUE(m.Run(f));
        EXPECT_EQ(m.FinishCode, rejections == 1 ? 0 : ecFaxSessionError);
        // Page 1 went out twice, page 2 once.
        if (rejections == 1)
            EXPECT_EQ(std::count(m.Tokens.begin(), m.Tokens.end(), "[1078 bytes]"), 2);
        fDoneC12Telvane(f);
    }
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
