/*
 * Tests the text builders behind the fax status display and TFaxStatusValues, which turns a
 * component's facts at each progress step into the strings the status window shows. The free
 * functions format seconds as minutes and seconds and compute a rounded page percentage. The
 * StatusValues fixture binds a VirtualClock through ScopedClock, so elapsed and redial countdown
 * times move only when a test calls Advance. Its at() helper changes only the progress code before
 * calling Update, so each test walks through a call in order. The state TFaxStatusValues keeps
 * between updates (connection clock, redial countdown, attempt tracking and which session values
 * this call has reported) is cleared by Reset.
 */
#include "fax/components/adfax_status.h"

#include "base/edition.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

// FaxTimeText right-aligns minutes in three columns and zero-pads seconds to two; longer minute
// counts simply widen, e.g. 600000 s is 10000 min 0 s, giving "10000:00".
TEST(FaxStatusText, TimeTexts)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "  0:00"}, {42, "  0:42"}, {65, "  1:05"}, {600, " 10:00"}, {7400, "123:20"}, {600000, "10000:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FaxTimeText(seconds), text) << seconds;
}

// FaxElapsedText instead zero-pads minutes to at least two digits, starting from zero, e.g. 65 s
// gives "01:05" and 7400 s (123 min 20 s) gives "123:20".
TEST(FaxStatusText, ElapsedTimeHasOneFormFromZeroOn)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "00:00"}, {2, "00:02"}, {65, "01:05"}, {600, "10:00"}, {7400, "123:20"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FaxElapsedText(seconds), text) << seconds;
}

// The percent is bytes*100/length rounded half to even, and 0 whenever the length is 0, even with
// bytes sent; e.g. 2/3 is 66.67 and gives 67, while 25/1000 is exactly 2.5 and gives 2.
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
    // In the last row, bytes*100 is 2e11, beyond the int32 range; the expected 95 (from 95.24)
    // shows the product is formed without overflowing.
    for (const Case& c : cases)
        EXPECT_EQ(FaxPageProgress(c.bytes, c.length), c.percent) << c.bytes << "/" << c.length;
}

struct StatusValues : ::testing::Test {
    VirtualClock clock;
    // Binds the virtual clock for the code under test, so Advance below moves the times it shows;
    // clock is declared first so it exists when this member is built.
    ScopedClock scoped{clock};
    TFaxStatusValues values;
    TFaxFacts fax;

    // A sender on the first of 5 attempts with a 60 s redial wait, which is why every countdown
    // below starts at " 1:00".
    StatusValues()
    {
        fax.Sender = true;
        fax.PhoneNumber = "555-0100";
        fax.FaxFile = "/home/user/faxes/letter.APF";
        fax.DialRetryWait = 60;
        fax.DialAttempt = 1;
        fax.DialAttempts = 5;
    }
    // Changes only the progress code, so facts a test set between calls carry over, as they would
    // from the engine.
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
    // 18 s into the 60 s wait the countdown shows 42 s; after 78 s in total it stops at 0:00
    // rather than going negative.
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
    // The connection clock starts at fpGotRemoteID; 65 s later fpSendPage shows 01:05, and 10000
    // of 40000 bytes gives 25%.
    EXPECT_EQ(at(fpGotRemoteID).ElapsedTime, "00:00");
    clock.Advance(65'000);
    fax.TotalPages = 3;
    fax.CurrentPage = 2;
    fax.PageLength = 40'000;
    fax.BytesTransferred = 10'000;
    t = at(fpSendPage);
    EXPECT_EQ(t.ElapsedTime, "01:05");
    EXPECT_EQ(t.RemoteID, "REMOTE");
    EXPECT_EQ(t.ConnectBPS, "9600");
    EXPECT_EQ(t.Resolution, "high");
    EXPECT_EQ(t.Width, "1728");
    EXPECT_EQ(t.ErrorControl, "off");
    EXPECT_EQ(t.LineCoding, "MH");
    EXPECT_EQ(t.TotalPages, "3");
    EXPECT_EQ(t.CurrentPage, "2");
    EXPECT_EQ(t.PageLength, "40000");
    EXPECT_EQ(t.BytesTransferred, "10000");
    EXPECT_EQ(t.PageProgress, 25);
    EXPECT_TRUE(t.ProgressVisible);
    // A second session-parameter report does not restart the running clock.
    clock.Advance(10'000);
    EXPECT_EQ(at(fpSessionParams).ElapsedTime, "01:15");

    // The finished call keeps its time on show.
    clock.Advance(5'000);
    // fpFinished stops the clock at 80 s (65 + 10 + 5), and further time leaves it there.
    EXPECT_EQ(at(fpFinished).ElapsedTime, "01:20");
    EXPECT_FALSE(values.ElapsedRunning());
    clock.Advance(5'000);
    EXPECT_EQ(at(fpFinished).ElapsedTime, "01:20");
}

TEST_F(StatusValues, ACancelledCallKeepsItsTimeUntilTheNextCallIsDialled)
{
    // Cancel stops the clock at 3 s, and that time stays through fpInitModem; only the next
    // fpDialing resets it to 00:00.
    at(fpDialing);
    at(fpGotRemoteID);
    clock.Advance(2'000);
    EXPECT_EQ(at(fpSendPage).ElapsedTime, "00:02");
    clock.Advance(1'000);
    EXPECT_EQ(at(fpCancel).ElapsedTime, "00:03");
    clock.Advance(10'000);
    EXPECT_EQ(at(fpInitModem).ElapsedTime, "00:03");
    EXPECT_EQ(at(fpDialing).ElapsedTime, "00:00");
}

TEST_F(StatusValues, CoverPageAndLongNames)
{
    // Page 0 with a cover file set is shown as the cover page; the fax file name loses its folder
    // and is cut to its first 20 characters followed by "...".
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
    // For a non-sender, the phone and cover stay empty and the bar stays hidden, although 10 of 20
    // bytes would give 50%.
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

namespace {

// The engine's notifications of a run, as the status display receives them.
TEST_F(StatusValues, SessionValuesShowOnlyOnceThisCallReportsThem)
{
    // What the session record holds before negotiation (or from the call before) is not shown.
    fax.RemoteID = "OLD REMOTE";
    fax.SessionBPS = 14400;
    fax.SessionFine = true;
    fax.SessionWide = true;
    // At the three progress codes before the connection, every session field stays blank whatever
    // the facts hold.
    for (int progress : {fpInitModem, fpDialing, fpConnecting}) {
        const TFaxStatusTexts t = at(progress);
        EXPECT_EQ(t.RemoteID, "") << progress;
        EXPECT_EQ(t.ConnectBPS, "") << progress;
        EXPECT_EQ(t.Resolution, "") << progress;
        EXPECT_EQ(t.Width, "") << progress;
        EXPECT_EQ(t.ErrorControl, "") << progress;
        EXPECT_EQ(t.LineCoding, "") << progress;
    }
    fax.RemoteID = "REMOTE";
    fax.SessionBPS = 9600;
    fax.SessionFine = false;
    fax.SessionWide = false;
    fax.SessionECM = true;
    fax.SessionCoding = TLineCoding::MMR;
    // fpSessionParams releases the session fields: SessionFine false shows "standard", SessionECM
    // true "on", and MMR coding "MMR".
    TFaxStatusTexts t = at(fpSessionParams);
    EXPECT_EQ(t.ConnectBPS, "9600");
    EXPECT_EQ(t.Resolution, "standard");
    EXPECT_EQ(t.Width, "1728");
    EXPECT_EQ(t.ErrorControl, "on");
    EXPECT_EQ(t.LineCoding, "MMR");
    t = at(fpSendPage);
    EXPECT_EQ(t.RemoteID, "REMOTE");
    // The next recipient's call starts empty again.
    EXPECT_EQ(at(fpDialing).ConnectBPS, "");
}

TEST_F(StatusValues, ANewRunStartsWithNothingOfTheLastOne)
{
    // Reset after a cancel clears the stopped clock and the session state, so a run begun at
    // fpInitModem shows 00:00 and no remote ID, although the facts still hold one.
    at(fpGotRemoteID);
    clock.Advance(30'000);
    EXPECT_EQ(at(fpCancel).Status, "User abort");
    values.Reset();
    EXPECT_FALSE(values.ElapsedRunning());
    fax.RemoteID = "REMOTE";
    const TFaxStatusTexts t = at(fpInitModem);
    EXPECT_EQ(t.RemoteID, "");
    EXPECT_EQ(t.ElapsedTime, "00:00");
}

TEST_F(StatusValues, NoAnswerIsNotCalledBusy)
{
    // The wait text names the redial reason: ecNoAnswer gives "No answer", while ecFaxBusy gives
    // "Busy".
    fax.RedialReason = ecNoAnswer;
    EXPECT_EQ(at(fpBusyWait).Status, "No answer, waiting until redial...  1:00");
    values.Reset();
    fax.RedialReason = ecFaxBusy;
    EXPECT_EQ(at(fpBusyWait).Status, "Busy, waiting until redial...  1:00");
}

TEST_F(StatusValues, TheDialAttemptNeverPassesTheSetting)
{
    fax.DialAttempts = 3;
    // The shown attempt is capped at DialAttempts: attempt 4 of 3 shows "3".
    const std::pair<unsigned, const char*> cases[] = {{1, "1"}, {3, "3"}, {4, "3"}};
    for (const auto& [attempt, shown] : cases) {
        fax.DialAttempt = attempt;
        EXPECT_EQ(at(fpBusyWait).DialAttempt, shown) << attempt;
    }
}

TEST_F(StatusValues, RedialsWithoutEndAreSaidAndHowToStopThem)
{
    // The note is appended once the attempt falls back to 1 after reaching the limit (1, 2, then 1
    // of 2), or from the first dial when DialAttempts is 0; repeated fpDialing at the same attempt
    // is not a restart.
    const std::string note = "  Dialled again until you press Cancel.";
    fax.DialAttempts = 2;
    fax.DialAttempt = 1;
    EXPECT_EQ(at(fpDialing).Status, "Dialing");
    // The status repeats every second while one attempt dials: still the first attempt.
    EXPECT_EQ(at(fpDialing).Status, "Dialing");
    EXPECT_EQ(at(fpBusyWait).Status, "Busy, waiting until redial...  1:00");
    fax.DialAttempt = 2;
    EXPECT_EQ(at(fpDialing).Status, "Dialing");
    // Its attempts ran out; the recipient stays chosen and is dialled from the first attempt.
    fax.DialAttempt = 1;
    EXPECT_EQ(at(fpDialing).Status, "Dialing" + note);
    EXPECT_EQ(at(fpBusyWait).Status, "Busy, waiting until redial...  1:00" + note);
    // No limit set: redialled from the start.
    values.Reset();
    fax.DialAttempts = 0;
    EXPECT_EQ(at(fpDialing).Status, "Dialing" + note);
}

TEST_F(StatusValues, ADrainingPageSaysItIsBeingFinishedAndConfirmed)
{
    // The finishing text appears only once BytesTransferred reaches PageLength (39999 of 40000 is
    // still sending); PageFinishing stays set through fpSendPageStatus and clears at fpPageOK with
    // the bytes back at 0.
    fax.PageLength = 40'000;
    fax.BytesTransferred = 39'999;
    TFaxStatusTexts t = at(fpSendPage);
    EXPECT_EQ(t.Status, "Sending page data");
    EXPECT_FALSE(t.PageFinishing);
    fax.BytesTransferred = 40'000;
    t = at(fpSendPage);
    EXPECT_EQ(t.Status, "Finishing the page; waiting for the receiver to confirm it...");
    EXPECT_TRUE(t.PageFinishing);
    EXPECT_TRUE(at(fpSendPageStatus).PageFinishing);
    fax.BytesTransferred = 0;
    EXPECT_FALSE(at(fpPageOK).PageFinishing);
}

TEST_F(StatusValues, TheNewTextsInTheChineseEdition)
{
    // In this edition the redial note moves from Status into the DialAttempt field after the
    // number, and the redial-reason and page-finishing texts are translated; since a failing
    // EXPECT does not return, the last line always restores English for later tests.
    setEditionLanguage(EditionLanguage::SimplifiedChinese);
    fax.RedialReason = ecNoAnswer;
    fax.DialAttempts = 0;
    const TFaxStatusTexts waiting = at(fpBusyWait);
    EXPECT_EQ(waiting.Status, "无人应答，等待重拨...  1:00");
    EXPECT_EQ(waiting.DialAttempt, "1  将一直重拨，直到您按“取消”。");
    // The engine's "Dialing" stays English, alone on its line.
    fax.RedialReason = 0;
    const TFaxStatusTexts dialing = at(fpDialing);
    EXPECT_EQ(dialing.Status, "Dialing");
    EXPECT_EQ(dialing.DialAttempt, "1  将一直重拨，直到您按“取消”。");
    fax.PageLength = 10;
    fax.BytesTransferred = 10;
    EXPECT_EQ(at(fpSendPage).Status, "正在结束本页，等待接收方确认...");
    setEditionLanguage(EditionLanguage::English);
}

} // namespace
