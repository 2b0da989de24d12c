// The run as a whole: recipients, redialling, options that end the run, cancel, covers, bad
// files and modems, and the command layer's polled exchanges.

#include "engine_fixture.h"

#include <fstream>

namespace {

// Counts exact matches of a token among the engine's sent tokens, such as how often a number was
// dialled. It casts std::count's signed result so it compares with unsigned literals like 3u.
std::size_t count(const std::vector<std::string>& tokens, const std::string& what)
{
    return static_cast<std::size_t>(std::count(tokens.begin(), tokens.end(), what));
}

} // namespace

TEST_F(EngineTest, EmptyFaxListEndsAtOnce)
{
    // No Recipients are set, so the first FaxMsgNextFax is answered 0 and no transmit is ever
    // logged.
    Class1Prepare();
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, 0);
    auto status = modem.Params(FaxMsgStatus);
    ASSERT_GE(status.size(), 2u);
    EXPECT_EQ(status.front(), 1);
    EXPECT_EQ(status.back(), 2);
    EXPECT_TRUE(modem.Params(FaxMsgLog).empty());
}

// A window that does not answer the next-fax request in time has no further fax.
TEST_F(EngineTest, UnansweredNextFaxRequestEndsTheRun)
{
    modem.SilentWindow = true;
    Class1Prepare();
    ASSERT_TRUE(modem.Run(fax));
    // A window that gives no answer is not an error: the run still finishes with code 0.
    EXPECT_EQ(modem.FinishCode, 0);
}

TEST_F(EngineTest, BusyNumberIsDialledConnectAttemptsTimes)
{
    WriteApf(file, {{0, WhiteLines(5)}});
    modem.Recipients = {{"5551234", file, ""}};
    // With three attempts, the script holds three dial rows, each answered BUSY after 3000 ms of
    // virtual time. The recipient is logged as started and failed once, not once per dial.
    afSetConnectAttempts(fax, 3, 20);
    Class1Prepare();
    for (int i = 0; i < 3; ++i)
        modem.Add({{"AT+FCLASS=1", kOK}, {"ATDT5551234", Line("BUSY"), 3000}});
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, ecFaxBusy);
    EXPECT_EQ(count(modem.Tokens, "ATDT5551234"), 3u);
    EXPECT_EQ(modem.Params(FaxMsgLog), (std::vector<std::intptr_t>{lfaxTransmitStart, lfaxTransmitFail}));
    EXPECT_EQ(modem.Params(FaxMsgError), (std::vector<std::intptr_t>{ecFaxBusy}));
}

TEST_F(EngineTest, NoAttemptLimitRedialsUntilCancelled)
{
    WriteApf(file, {{0, WhiteLines(5)}});
    modem.Recipients = {{"5551234", file, ""}};
    // With 0 attempts there is no limit: six NO ANSWER rows are followed by a seventh dial that
    // gets no reply and is cancelled, after which the engine hangs up.
    afSetConnectAttempts(fax, 0, 20);
    Class1Prepare();
    for (int i = 0; i < 6; ++i)
        modem.Add({{"AT+FCLASS=1", kOK}, {"ATDT5551234", Line("NO ANSWER"), 3000}});
    // The empty reply leaves the seventh dial hanging, so only the cancel can end it.
    modem.Add({{"AT+FCLASS=1", kOK}, {"ATDT5551234", ""}, {"ATH0", kOK}});
    modem.CancelOnToken = "ATDT5551234";
    modem.CancelOnOccurrence = 7;
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, ecCancelRequested);
    EXPECT_EQ(count(modem.Tokens, "ATDT5551234"), 7u);
}

// What ends the run after a failed recipient, and what goes on with the next one.
TEST_F(EngineTest, FailedRecipientAndTheRunOptions)
{
    // secondDialled says whether the run goes on to recipient "2"; code is the expected finish
    // code.
    struct Case {
        std::uint16_t options;
        const char* firstAnswer;
        bool secondDialled;
        int code;
    } cases[] = {
        {0, "NO DIALTONE", true, 0},
        {fopExitOnError, "NO DIALTONE", false, ecFaxNoDialTone},
        {fopAbortNoConnect, "BUSY", false, ecFaxBusy},
        {fopAbortNoConnect, "NO ANSWER", false, ecNoAnswer},
        {fopAbortNoConnect, "VOICE", false, ecFaxVoiceCall},
        {0, "BUSY", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.firstAnswer) + " options " + std::to_string(c.options));
        ScriptedModem m;
        TFaxRec* f = nullptr;
        // Each case gets its own modem and fax record, so script rows and cancel state never carry
        // over. The same ScriptedModem serves as both the link and the window.
        ASSERT_EQ(fInitC12Telvane(f, Str20("S"), &m, &m), 0);
        afOptionsOn(f, c.options);
        WriteApf(file, {{0, WhiteLines(5)}});
        m.Recipients = {{"1", file, ""}, {"2", file, ""}};
        m.Add({{"ATE0Q0V1X4S0=0S2=43", kOK},
               {"AT+FCLASS=?", Line("0,1") + kOK},
               {"ATE0Q0V1X4S0=0S2=43", kOK},
               {"AT+FCLASS=1", kOK},
               {"AT+FTM=?", Line("24,48,72,96") + kOK}});
        m.Add({{"AT+FCLASS=1", kOK}, {"ATDT1", Line(c.firstAnswer)}});
        // After BUSY with no options, the script expects no ATH0 and goes straight on to the next
        // recipient's AT+FCLASS=1. Every other case hangs up first.
        if (std::string(c.firstAnswer) != "BUSY" || c.options)
            m.Add({{"ATH0", kOK}});
        if (c.secondDialled)
            m.Add({{"AT+FCLASS=1", kOK},
                   {"ATDT2", kConnect + kCsi + kOK},
                   {"AT+FRH=3", kConnect + kDis + kOK},
                   {"AT+FTH=3", kConnect},
                   {"[FF 03 43 *", kConnect},
                   {"[FF 13 83 00 06 F8 00]", kOK},
                   {"AT+FTM=96", kConnect},
                   {"[1728 bytes]", kOK},
                   {"AT+FRH=3", FrameReply(0x84)},
                   {"AT+FTM=96", kConnect},
                   {"[*", kOK},
                   {"AT+FTH=3", kConnect},
                   {"[FF 13 2F]", kOK},
                   {"AT+FRH=3", FrameReply(0x8C)},
                   {"AT+FTH=3", kConnect},
                   {"[FF 13 FB]", kOK},
                   {"ATH", kOK}});
        EXPECT_TRUE(m.Run(f));
        // Zero rows left proves the engine used the whole script, including the hang-up and any
        // second call.
        EXPECT_EQ(m.RowsLeft(), 0u);
        // The run's code is the last error reported, 0 when the last recipient went through.
        EXPECT_EQ(m.FinishCode, c.code);
        fDoneC12Telvane(f);
    }
}

// A cancel in each phase of a call hangs up, logs the recipient as failed and ends the run.
TEST_F(EngineTest, CancelInEachPhase)
{
    for (const char* at : {"ATDT5551234", "AT+FTH=3", "[1728 bytes]", "[1078 bytes]", "[FF 13 2F]", "AT+FRH=3"}) {
        SCOPED_TRACE(at);
        ScriptedModem m;
        TFaxRec* f = nullptr;
        ASSERT_EQ(fInitC12Telvane(f, Str20("S"), &m, &m), 0);
        WriteApf(file, {{0, WhiteLines(5)}});
        m.Recipients = {{"5551234", file, ""}};
        // Carrier is reported only past the dial, and it decides whether the hang-up below starts
        // with the "+++" escape.
        m.Carrier = std::string(at) != "ATDT5551234";
        m.Add({{"ATE0Q0V1X4S0=0S2=43", kOK},
               {"AT+FCLASS=?", Line("0,1") + kOK},
               {"ATE0Q0V1X4S0=0S2=43", kOK},
               {"AT+FCLASS=1", kOK},
               {"AT+FTM=?", Line("24,48,72,96") + kOK},
               {"AT+FCLASS=1", kOK},
               {"ATDT5551234", kConnect + kCsi + kOK},
               {"AT+FRH=3", kConnect + kDis + kOK},
               {"AT+FTH=3", kConnect},
               {"[FF 03 43 *", kConnect},
               {"[FF 13 83 00 06 F8 00]", kOK},
               {"AT+FTM=96", kConnect},
               {"[1728 bytes]", kOK},
               {"AT+FRH=3", FrameReply(0x84)},
               {"AT+FTM=96", kConnect},
               {"[1078 bytes]", kOK},
               {"AT+FTH=3", kConnect},
               {"[FF 13 2F]", kOK},
               {"AT+FRH=3", FrameReply(0x8C)}});
        auto& rows = m.Rows();
        auto it = std::find_if(rows.begin(), rows.end(), [&](const ScriptRow& r) { return r.Expect == at; });
        // AT+FTH=3 and AT+FRH=3 appear earlier in the call as well, so the cut is made at their
        // second row. This matches CancelOnOccurrence = 2 for tokens that start with "AT+F". For
        // example, "AT+FRH=3" first matches the DIS exchange and then the FrameReply(0x84) row.
        if (std::string(at) == "AT+FTH=3" || std::string(at) == "AT+FRH=3")
            it = std::find_if(it + 1, rows.end(), [&](const ScriptRow& r) { return r.Expect == at; });
        // The matched row is kept so its reply is still scheduled; everything after it is replaced
        // by the hang-up rows.
        rows.erase(it + 1, rows.end());
        if (m.Carrier)
            m.Add({{"+++", ""}, {"ATH0", kOK}});
        else
            m.Add({{"ATH0", kOK}});
        m.CancelOnToken = at;
        m.CancelOnOccurrence = std::string(at).rfind("AT+F", 0) == 0 ? 2 : 1;
        // The cancel comes after the token the engine sent last.
        EXPECT_TRUE(m.Run(f));
        EXPECT_EQ(m.FinishCode, ecCancelRequested);
        EXPECT_EQ(m.Params(FaxMsgLog).back(), lfaxTransmitFail);
        EXPECT_EQ(afGetFaxProgress(f), fpCancel);
        fDoneC12Telvane(f);
    }
}
