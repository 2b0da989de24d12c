// A device that vanishes and a cancel, in every phase of a call: the run always ends, soon,
// with its code, and nothing waits on a port that can no longer answer.

#include "engine_fixture.h"

// The modem is gone (a pseudo-terminal's master closed, a USB modem pulled out): the run ends
// at once with the device's code, logs the recipient as failed, dials no further recipient and
// sends no hang-up into the void.
TEST_F(EngineTest, VanishedDeviceEndsTheRunInEveryPhase)
{
    struct Case {
        const char* token;
        bool recipientTaken;
    } cases[] = {
        {"AT+FCLASS=?", false}, // the polled preparation
        {"ATDT5551234", true},  // dialling
        {"[FF 13 83 *", true},  // the DCS
        {"[1728 bytes]", true}, // the training check
        {"[1078 bytes]", true}, // the page
        {"[FF 13 2F]", true},   // after the page
        {"[FF 13 FB]", true},   // the release
    };
    WriteApf(file, {{0, WhiteLines(5)}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        Restart();
        // A second recipient that a working port would dial next.
        modem.Recipients = {{"5551234", file, ""}, {"5559876", file, ""}};
        Class1Call();
        modem.FailLineOnToken = c.token;
        modem.Carrier = true;
        EXPECT_TRUE(modem.Run(fax, 60'000)) << "the run did not end within a minute";
        EXPECT_EQ(modem.FinishCode, ecDeviceRead);
        EXPECT_FALSE(fax->Data->SessionActive);
        const auto& tokens = modem.Tokens;
        EXPECT_TRUE(std::find(tokens.begin(), tokens.end(), "ATDT5559876") == tokens.end());
        EXPECT_EQ(modem.Params(FaxMsgError).back(), ecDeviceRead);
        if (c.recipientTaken) {
            EXPECT_EQ(modem.Params(FaxMsgLog), (std::vector<std::intptr_t>{lfaxTransmitStart, lfaxTransmitFail}));
        }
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
        Restart();
        modem.Recipients = {{"5551234", file, ""}};
        Class1Call();
        modem.StopReadingOnToken = "[FF 03 43 *";
        modem.CancelOnToken = "[FF 03 43 *";
        modem.RepeatCancelAfterMs = c.repeatAfterMs;
        modem.Carrier = true;
        EXPECT_TRUE(modem.Run(fax, 60'000));
        EXPECT_EQ(modem.FinishCode, ecCancelRequested);
        EXPECT_LE(modem.Now() - modem.CancelledAt, c.endsWithinMs);
    }
}
