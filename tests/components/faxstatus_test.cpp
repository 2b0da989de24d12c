#include "fax/components/adfax_status.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(FaxStatusText, TimeTexts)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "  0:00"}, {42, "  0:42"}, {65, "  1:05"}, {600, " 10:00"}, {7400, "123:20"}, {600000, "10000:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FaxTimeText(seconds), text) << seconds;
}

TEST(FaxStatusText, PageProgressRoundsHalvesToEven)
{
    struct Case {
        std::int32_t bytes, length;
        int percent;
    };
    const Case cases[] = {
        {0, 0, 0},
        {500, 0, 0},
        {0, 1000, 0},
        {1000, 1000, 100},
        {5, 1000, 0},  // 0.5 -> 0
        {15, 1000, 2}, // 1.5 -> 2
        {25, 1000, 2}, // 2.5 -> 2
        {333, 1000, 33},
        {336, 1000, 34},
        {1, 3, 33},
        {2, 3, 67},
        {2'000'000'000, 2'100'000'000, 95}, // no overflow on large pages
    };
    for (const Case& c : cases)
        EXPECT_EQ(FaxPageProgress(c.bytes, c.length), c.percent) << c.bytes << "/" << c.length;
}

struct StatusValues : ::testing::Test {
    VirtualClock clock;
    ScopedClock scoped{clock};
    TFaxStatusValues values;
    TFaxFacts fax;

    StatusValues()
    {
        fax.Sender = true;
        fax.PhoneNumber = "555-0100";
        fax.FaxFile = "/home/user/faxes/letter.APF";
        fax.DialRetryWait = 60;
        fax.DialAttempt = 1;
    }
    TFaxStatusTexts at(int progress)
    {
        fax.FaxProgress = progress;
        return values.Update(fax);
    }
};

TEST_F(StatusValues, ARunFromDialToFinish)
{
    TFaxStatusTexts t = at(fpDialing);
    EXPECT_EQ(t.PhoneNumber, "555-0100");
    EXPECT_EQ(t.FaxFileName, "letter.APF");
    EXPECT_EQ(t.CoverFileName, "");
    EXPECT_EQ(t.DialAttempt, "1");
    EXPECT_EQ(t.ElapsedTime, "00:00");
    EXPECT_EQ(t.Status, "Dialing");

    // Busy: the status counts down the redial wait.
    t = at(fpBusyWait);
    EXPECT_EQ(t.Status, "Busy, waiting until redial...  1:00");
    clock.Advance(18'000);
    EXPECT_EQ(at(fpBusyWait).Status, "Busy, waiting until redial...  0:42");
    clock.Advance(60'000);
    EXPECT_EQ(at(fpBusyWait).Status, "Busy, waiting until redial...  0:00");
    // Dialling again: the countdown is gone.
    fax.DialAttempt = 2;
    t = at(fpDialing);
    EXPECT_EQ(t.Status, "Dialing");
    EXPECT_EQ(t.DialAttempt, "2");
    EXPECT_FALSE(values.RedialRunning());

    // The connection clock runs from the remote ID to the end of the call.
    fax.RemoteID = "REMOTE";
    fax.SessionBPS = 9600;
    fax.SessionFine = true;
    EXPECT_EQ(at(fpGotRemoteID).ElapsedTime, "  0:00");
    clock.Advance(65'000);
    fax.TotalPages = 3;
    fax.CurrentPage = 2;
    fax.PageLength = 40'000;
    fax.BytesTransferred = 10'000;
    t = at(fpSendPage);
    EXPECT_EQ(t.ElapsedTime, "  1:05");
    EXPECT_EQ(t.RemoteID, "REMOTE");
    EXPECT_EQ(t.ConnectBPS, "9600");
    EXPECT_EQ(t.Resolution, "high");
    EXPECT_EQ(t.Width, "1728");
    EXPECT_EQ(t.ErrorControl, "off");
    EXPECT_EQ(t.TotalPages, "3");
    EXPECT_EQ(t.CurrentPage, "2");
    EXPECT_EQ(t.PageLength, "40000");
    EXPECT_EQ(t.BytesTransferred, "10000");
    EXPECT_EQ(t.PageProgress, 25);
    EXPECT_TRUE(t.ProgressVisible);
    // A second session-parameter report does not restart the running clock.
    clock.Advance(10'000);
    EXPECT_EQ(at(fpSessionParams).ElapsedTime, "  1:15");

    EXPECT_EQ(at(fpFinished).ElapsedTime, "00:00");
    EXPECT_FALSE(values.ElapsedRunning());
}

TEST_F(StatusValues, CoverPageAndLongNames)
{
    fax.CurrentPage = 0;
    fax.FaxFile = "/tmp/abcdefghijklmnopqrstuvwxyz1234.APF";
    fax.CoverFile = "cover.txt";
    const TFaxStatusTexts t = at(fpSendPage);
    EXPECT_EQ(t.CurrentPage, "<cover page>");
    EXPECT_EQ(t.FaxFileName, "abcdefghijklmnopqrst...");
    EXPECT_EQ(t.CoverFileName, "cover.txt");
    EXPECT_EQ(t.PageProgress, 0); // page length 0
}

TEST_F(StatusValues, AComponentThatDoesNotSendShowsNoRecipientAndNoBar)
{
    fax.Sender = false;
    fax.BytesTransferred = 10;
    fax.PageLength = 20;
    const TFaxStatusTexts t = at(fpSendPage);
    EXPECT_EQ(t.PhoneNumber, "");
    EXPECT_EQ(t.CoverFileName, "");
    EXPECT_EQ(t.DialAttempt, "1");
    EXPECT_FALSE(t.ProgressVisible);
}

} // namespace
