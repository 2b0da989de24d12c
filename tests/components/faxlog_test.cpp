/*
 * Checks the fax history log in two layers: FaxLogEntryText, which turns a log code and a
 * component's facts into entry text using a given time text, and TApdFaxLog's file handling. The
 * file handling is exercised through FixedLog, which returns a preset text, so these tests cover
 * only appending, line ends, error reporting and the file-type checks. The file tests run in a
 * per-process directory under the system temp folder, which the fixture creates before each test
 * and removes afterwards.
 */
#include "fax/components/adfax_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Builds the facts of a send component with the phone number "123" and remote ID "REMOTE" fixed,
// so the expected texts below can spell them out; only the file list and fax class vary.
TFaxFacts sender(std::vector<std::string> files, TFaxClass faxClass)
{
    TFaxFacts f;
    f.Sender = true;
    f.FaxFileList = std::move(files);
    f.PhoneNumber = "123";
    f.RemoteID = "REMOTE";
    f.FaxClass = faxClass;
    return f;
}

// One row of the table test; its name is streamed into the failure message so a failing row can be
// told apart.
struct EntryCase {
    const char* name;
    TFaxLogCode code;
    TFaxFacts facts;
    std::string expected;
};

// The rows show that a start entry gets one line per file with CRLF only between lines, that
// finish entries end in CRLF, and that the fail entry appends the hangup code in parentheses for
// the class 2.0 facts but not for class 1, where none is set.
TEST(FaxLogEntry, TextsOfASendComponent)
{
    TFaxFacts busy1 = sender({"FAX.APF"}, fcClass1);
    busy1.FaxError = ecFaxBusy;
    TFaxFacts busy20 = sender({"FAX.APF"}, fcClass2_0);
    busy20.FaxError = ecFaxBusy;
    busy20.HangupCode = 50;
    TFaxFacts okClass2 = sender({"FAX.APF"}, fcClass2);
    okClass2.HangupCode = 0;
    // Left without Sender set, unlike the helper's facts, so its start entry is expected to be
    // empty.
    TFaxFacts receiver;
    receiver.RemoteID = "REMOTE";
    const EntryCase cases[] = {
        {"start, one file", lfaxTransmitStart, sender({"FAX.APF"}, fcClass1), "Transmit FAX.APF to 123 started at T"},
        {"start, two files: one line each, no line end after the last", lfaxTransmitStart,
         sender({"A.APF", "B.APF"}, fcClass1),
         "Transmit A.APF to 123 started at T\r\nTransmit B.APF to 123 started at T"},
        {"start, no files", lfaxTransmitStart, sender({}, fcClass1), ""},
        {"start, not a send component", lfaxTransmitStart, receiver, ""},
        {"ok", lfaxTransmitOk, sender({"FAX.APF"}, fcClass1), "Transmit to REMOTE finished OK at T (0)\r\n"},
        {"ok, class 2", lfaxTransmitOk, okClass2, "Transmit to REMOTE finished OK at T (0)\r\n"},
        {"fail, class 1: no hangup code", lfaxTransmitFail, busy1,
         "Transmit failed at T\r\n  (Called fax number was busy)\r\n"},
        {"fail, class 2.0: hangup code", lfaxTransmitFail, busy20,
         "Transmit failed at T\r\n  (Called fax number was busy) (50)\r\n"},
        {"receive codes write nothing", lfaxReceiveOk, sender({"FAX.APF"}, fcClass1), ""},
        {"none", lfaxNone, sender({"FAX.APF"}, fcClass1), ""},
    };
    // Every row passes "T" as the time text, which is why each expected time reads T.
    for (const EntryCase& c : cases)
        EXPECT_EQ(FaxLogEntryText(c.code, c.facts, "T"), c.expected) << c.name;
}

// Reads the whole file in binary mode so CRLF line ends are compared byte for byte; a file that
// cannot be opened gives an empty string.
std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A log whose entry text is given, so that the file handling is seen alone.
struct FixedLog : TApdFaxLog {
    // The text the next UpdateLog call writes; tests set it before each call.
    std::string text;
    std::string GetLogString(TFaxLogCode, TApdCustomAbstractFax*) override { return text; }
};

struct FaxLogFile : ::testing::Test {
    // The process ID in the name keeps test processes that run in parallel from sharing a
    // directory.
    fs::path dir = fs::temp_directory_path() / ("faxlog_test_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

// UpdateLog adds its own CRLF after every entry, so the second entry, which already ends in CRLF,
// leaves a blank line before the later log's entry, and that later log appends to the file rather
// than replacing it.
TEST_F(FaxLogFile, EachEntryIsAppendedWithItsLineEnd)
{
    FixedLog log;
    log.SetFaxHistoryName((dir / "APDFAX.HIS").string());
    log.text = "Transmit FAX.APF to 123 started at T1";
    log.UpdateLog(lfaxTransmitStart);
    log.text = "Transmit to REMOTE finished OK at T2 (0)\r\n";
    log.UpdateLog(lfaxTransmitOk);
    // A later log (a later program start) appends to the same file.
    FixedLog later;
    later.SetFaxHistoryName(log.FaxHistoryName());
    later.text = "Transmit FAX.APF to 456 started at T3";
    later.UpdateLog(lfaxTransmitStart);
    EXPECT_EQ(contents(dir / "APDFAX.HIS"),
              "Transmit FAX.APF to 123 started at T1\r\nTransmit to REMOTE finished OK at T2 (0)\r\n\r\n"
              "Transmit FAX.APF to 456 started at T3\r\n");
    EXPECT_EQ(log.LastError(), 0);
}

// A plain TApdFaxLog attached to no component produces an empty entry, so only the trailing CRLF
// reaches the file.
TEST_F(FaxLogFile, WithoutAFaxComponentOnlyALineBreakIsWritten)
{
    TApdFaxLog log;
    EXPECT_EQ(log.FaxHistoryName(), "FAXHIST.HIS");
    log.SetFaxHistoryName((dir / "h.his").string());
    log.UpdateLog(lfaxTransmitOk);
    EXPECT_EQ(contents(dir / "h.his"), "\r\n");
}

TEST_F(FaxLogFile, AnEmptyNameWritesNothing)
{
    FixedLog log;
    log.SetFaxHistoryName("");
    log.text = "x";
    // The working directory is switched to the test directory so any file created under an empty
    // name would land there and fail the emptiness check; it is switched back before the check so
    // later tests start from the old directory.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    log.UpdateLog(lfaxTransmitOk);
    fs::current_path(cwd);
    EXPECT_TRUE(fs::is_empty(dir));
}

// UpdateLog must not throw when the history cannot be opened: OnLogError receives the code, and
// LastError keeps it until a later successful write sets it back to 0.
TEST_F(FaxLogFile, AnUnwritableHistoryIsReportedAndDropped)
{
    FixedLog log;
    log.text = "entry";
    int reported = 0;
    log.OnLogError = [&](TApdFaxLog*, int code) { reported = code; };
    log.SetFaxHistoryName((dir / "missing" / "h.his").string());
    EXPECT_NO_THROW(log.UpdateLog(lfaxTransmitStart));
    EXPECT_EQ(reported, -3); // path not found
    EXPECT_EQ(log.LastError(), -3);
    // The next entry that can be written clears the failure.
    log.SetFaxHistoryName((dir / "h.his").string());
    log.UpdateLog(lfaxTransmitStart);
    EXPECT_EQ(log.LastError(), 0);
}

// The history the program names itself is never written through a planted link nor into a
// FIFO (which would block the send); a name the user gave may be a link to a regular file.
TEST_F(FaxLogFile, OnlyRegularFilesTakeEntries)
{
    struct Case {
        const char* plant; // "symlink" or "fifo"
        bool namedByUser;
        bool written; // the entry reached the link's target
        const char* problem;
    };
    const Case cases[] = {
        {"symlink", false, false, "is a symbolic link"},
        {"fifo", false, false, "is not a regular file"},
        {"symlink", true, true, ""},
        {"fifo", true, false, "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.plant) + (c.namedByUser ? " named by the user" : ""));
        const fs::path history = dir / "APDFAX.HIS", victim = dir / "victim";
        // Clears the previous round's link or FIFO, because create_symlink and mkfifo both fail on
        // a name that already exists.
        fs::remove(history);
        // Rewriting the victim each round resets it to "kept", so an entry appended through the
        // link in one case does not carry into the next.
        std::ofstream(victim) << "kept";
        if (std::string(c.plant) == "symlink")
            fs::create_symlink(victim, history);
        else
            ASSERT_EQ(::mkfifo(history.c_str(), 0600), 0);
        FixedLog log;
        log.text = "entry";
        log.SetFaxHistoryName(history.string());
        log.SetHistoryNamedByUser(c.namedByUser);
        log.UpdateLog(lfaxTransmitStart);
        // Only the user-named symlink case appends through the link, giving "keptentry\r\n"; every
        // refused case leaves the target untouched.
        EXPECT_EQ(contents(victim), c.written ? "keptentry\r\n" : "kept");
        EXPECT_EQ(log.LastProblem(), c.problem);
        // LastError is nonzero exactly in the refused cases, and LastProblem then names the
        // reason.
        EXPECT_EQ(log.LastError() != 0, !c.written);
    }
}

} // namespace
