// A device that vanishes and a cancel, in every phase of a call: the run always ends, soon,
// with its code, and nothing waits on a port that can no longer answer.

#include "engine_fixture.h"

namespace {

// One Class 1 call of one page, from the polled preparation to the release.
void AddClass1Call(ScriptedModem& m)
{
    m.Add({{"ATE0Q0V1X4S0=0S2=43", kOK},
           {"AT+FCLASS=?", Line("0,1") + kOK},
           {"ATE0Q0V1X4S0=0S2=43", kOK},
           {"AT+FCLASS=1", kOK},
           {"AT+FTM=?", Line("24,48,72,96") + kOK},
           {"AT+FCLASS=1", kOK},
           {"ATDT5551234", kConnect + kCsi + kOK, 2000},
           {"AT+FRH=3", kConnect + kDis + kOK},
           {"AT+FTH=3", kConnect},
           {"[FF 03 43 *", kConnect},
           {"[FF 13 83 00 06 F8 00]", kOK},
           {"AT+FTM=96", kConnect},
           {"[1728 bytes]", kOK, 1500},
           {"AT+FRH=3", FrameReply(0x84)},
           {"AT+FTM=96", kConnect},
           {"[*", kOK, 500},
           {"AT+FTH=3", kConnect},
           {"[FF 13 2F]", kOK},
           {"AT+FRH=3", FrameReply(0x8C), 300},
           {"AT+FTH=3", kConnect},
           {"[FF 13 FB]", kOK},
           {"ATH", kOK}});
}

} // namespace

// The modem is gone (a pseudo-terminal's master closed, a USB modem pulled out): the run ends
// at once with the device's code, logs the recipient as failed, dials no further recipient and
// sends no hang-up into the void.
TEST_F(EngineTest, VanishedDeviceEndsTheRunInEveryPhase)
{
    struct Case {
        const char* token;
        bool recipientTaken;
    } cases[] = {
        {"AT+FCLASS=?", false},    // the polled preparation
        {"ATDT5551234", true},     // dialling
        {"[FF 13 83 *", true},     // the DCS
        {"[1728 bytes]", true},    // the training check
        {"[*", true},              // the page
        {"[FF 13 2F]", true},      // after the page
        {"[FF 13 FB]", true},      // the release
    };
    WriteApf(file, {{0, WhiteLines(5)}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        ScriptedModem m;
        TFaxRec* f = nullptr;
        ASSERT_EQ(fInitC12Telvane(f, Str20("S"), &m, &m), 0);
        // A second recipient that a working port would dial next.
        m.Recipients = {{"5551234", file, ""}, {"5559876", file, ""}};
        AddClass1Call(m);
        m.FailLineOnToken = c.token;
        m.Carrier = true;
        EXPECT_TRUE(m.Run(f, 60'000)) << "the run did not end within a minute";
        EXPECT_EQ(m.FinishCode, ecDeviceRead);
        EXPECT_FALSE(f->Data->SessionActive);
        const auto tokens = m.Tokens;
        EXPECT_TRUE(std::find(tokens.begin(), tokens.end(), "ATDT5559876") == tokens.end());
        EXPECT_EQ(m.Params(FaxMsgError).back(), ecDeviceRead);
        if (c.recipientTaken)
            EXPECT_EQ(m.Params(FaxMsgLog),
                      (std::vector<std::intptr_t>{lfaxTransmitStart, lfaxTransmitFail}));
        fDoneC12Telvane(f);
    }
}

// A cancel while the polled preparation waits for a modem that answers nothing ends it at
// once, not after the reply wait of every command.
TEST_F(EngineTest, CancelReachesThePolledPreparation)
{
    modem.Add({{"ATE0Q0V1X4S0=0S2=43", ""}});
    modem.CancelOnToken = "ATE0Q0V1X4S0=0S2=43";
    const std::int64_t start = modem.Now();
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, ecCancelRequested);
    EXPECT_LT(modem.Now() - start, 1000);
}

// A modem that stopped reading cannot take the hang-up: the run still ends, within the reply
// wait, and a second cancel ends it at once.
TEST_F(EngineTest, HangupThatCannotGetOutDoesNotHoldTheFinish)
{
    struct Case {
        int repeatAfterMs;
        std::int64_t endsWithinMs;
    } cases[] = {{0, 11'000}, {1000, 1100}};
    WriteApf(file, {{0, WhiteLines(5)}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repeatAfterMs);
        ScriptedModem m;
        TFaxRec* f = nullptr;
        ASSERT_EQ(fInitC12Telvane(f, Str20("S"), &m, &m), 0);
        m.Recipients = {{"5551234", file, ""}};
        AddClass1Call(m);
        m.StopReadingOnToken = "[FF 03 43 *";
        m.CancelOnToken = "[FF 03 43 *";
        m.RepeatCancelAfterMs = c.repeatAfterMs;
        m.Carrier = true;
        EXPECT_TRUE(m.Run(f, 60'000));
        EXPECT_EQ(m.FinishCode, ecCancelRequested);
        EXPECT_LE(m.Now() - m.CancelledAt, c.endsWithinMs);
        fDoneC12Telvane(f);
    }
}
