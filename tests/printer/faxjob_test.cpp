// The fax queue's backend without the spooler: the device URI, a job's options, the command it
// runs and how the command's output becomes the job's state.
#include "faxjob.h"

#include "base/adexcept_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

TEST(FaxQueueUri, NamesTheModemAndTheCallSettings)
{
    std::string problem;
    // The path after the scheme is percent-decoded. The query is split at & into name/value pairs
    // that keep their order. %26 decodes to & only after the split, so it stays inside the header
    // value.
    const auto queue = parseDeviceUri(
        "telvane:/dev/serial/by-id/usb-Modem%201?class=2.0&attempts=2&header=Acme%20%26%20Co&ecm=yes", problem);
    ASSERT_TRUE(queue) << problem;
    EXPECT_EQ(queue->Device, "/dev/serial/by-id/usb-Modem 1");
    const std::vector<std::pair<std::string, std::string>> settings{
        {"class", "2.0"}, {"attempts", "2"}, {"header", "Acme & Co"}, {"ecm", "yes"}};
    EXPECT_EQ(queue->Settings, settings);
    ASSERT_TRUE(parseDeviceUri("telvane:///dev/ttyACM0", problem));
    EXPECT_EQ(parseDeviceUri("telvane:///dev/ttyACM0", problem)->Device, "/dev/ttyACM0");
}

TEST(FaxQueueUri, RefusesWhatItCannotUse)
{
    // Refused in turn: another scheme, no path, a relative path, a query setting named device, a
    // cut-off escape, and an escape that is not hex.
    for (const char* uri : {"serial:/dev/ttyS0", "telvane:", "telvane:ttyS0", "telvane:/dev/ttyS0?device=/etc/x",
                            "telvane:/dev/ttyS0?class=%2", "telvane:/dev/tty%zz"}) {
        std::string problem;
        EXPECT_FALSE(parseDeviceUri(uri, problem)) << uri;
        // Each refusal must also say why in problem.
        EXPECT_FALSE(problem.empty()) << uri;
    }
}

TEST(FaxJobOptions, TheNumberComesFromTheStandardFaxOptions)
{
    const struct {
        const char* options;
        const char* number;
    } cases[] = {
        {"phone=5551234", "5551234"},
        {"faxPrefix=9, phone=5551234 Resolution=204x196dpi", "9,5551234"},
        {"phone='555 1234' job-sheets=none", "555 1234"},
        {"faxPrefix=9", ""},
        {"phone=", ""},
        {"", ""},
    };
    // faxPrefix is put before phone as written, so "9," and "5551234" give "9,5551234". Quotes
    // keep a value's spaces, unrelated options are ignored, and a prefix without a phone gives an
    // empty number.
    for (const auto& c : cases)
        EXPECT_EQ(faxNumber(parseJobOptions(c.options)), c.number) << c.options;
}

TEST(FaxJobOptions, BecomeOneArgumentEachSoNoValuePassesForAnOption)
{
    std::string problem;
    const auto queue =
        parseDeviceUri("telvane:/dev/ttyACM0?class=2&coding=mr&ecm=no&history=/var/log/fax.his", problem);
    ASSERT_TRUE(queue);
    // Each value is joined to its option with "=", so phone=--help becomes one argument
    // "--to=--help^--help" and cannot act as an option. The document follows "--", so "-job.pdf"
    // is read as a file. ecm=no becomes --no-ecm, 204x196dpi becomes --fine, and the job's
    // station-id wins over the owner's "OWN".
    const auto args =
        sendArguments(*queue, parseJobOptions("phone=--help station-id='--class=1' Resolution=204x196dpi"), "-job.pdf",
                      "OWN", "/job/history.his");
    const std::vector<std::string> expected{
        "send",     "--device=/dev/ttyACM0",      "--to=--help^--help",     "--json", "--class=2", "--coding=mr",
        "--no-ecm", "--history=/job/history.his", "--station-id=--class=1", "--fine", "--",        "-job.pdf"};
    EXPECT_EQ(args, expected);
    // queueHistory reports the queue's own history setting, while the arguments carry the history
    // path passed to sendArguments.
    EXPECT_EQ(queueHistory(*queue), "/var/log/fax.his");
    // Without one of the job's own, the owner's stored station ID goes; without a history of
    // the queue's own, the common one is kept, and "history=" keeps none.
    const auto has = [](const std::vector<std::string>& args, const std::string& arg) {
        return std::find(args.begin(), args.end(), arg) != args.end();
    };
    const auto plain = parseDeviceUri("telvane:/dev/ttyACM0", problem);
    const auto own = sendArguments(*plain, parseJobOptions("phone=1"), "job.pdf", "OWN", "/job/history.his");
    EXPECT_TRUE(has(own, "--station-id=OWN"));
    EXPECT_TRUE(has(own, "--history=/job/history.his"));
    EXPECT_EQ(queueHistory(*plain), kDefaultHistory);
    const auto noHistory = parseDeviceUri("telvane:/dev/ttyACM0?history=", problem);
    // An empty history= setting drops --history entirely. An empty stored station ID adds no
    // --station-id argument when the job gives none.
    const auto none = sendArguments(*noHistory, parseJobOptions("phone=1"), "job.pdf", "", "/job/history.his");
    EXPECT_TRUE(
        std::none_of(none.begin(), none.end(), [](const std::string& a) { return a.rfind("--history", 0) == 0; }));
    EXPECT_EQ(queueHistory(*noHistory), "");
    EXPECT_FALSE(has(none, "--station-id="));
}

// The header's $R: the name the job gives, else the number.
TEST(FaxJobOptions, TheRecipientIsTheJobsNameElseTheNumber)
{
    const struct {
        const char* options;
        const char* to;
    } cases[] = {
        {"phone=5551234 recipient='Ann Lee'", "--to=5551234^Ann Lee"},
        {"faxPrefix=9 phone=5551234", "--to=95551234^95551234"},
        {"phone=5551234 recipient=' '", "--to=5551234^5551234"},
        {"phone=5551234 recipient='A^B'", "--to=5551234^A^B"},
    };
    std::string problem;
    const auto queue = parseDeviceUri("telvane:/dev/ttyACM0", problem);
    // Index 2 is the --to argument, after "send" and "--device=…". It is the number, then ^, then
    // the recipient name. A blank name falls back to the number, the prefix joins the number with
    // no separator, and a ^ inside the name is kept.
    for (const auto& c : cases)
        EXPECT_EQ(sendArguments(*queue, parseJobOptions(c.options), "job.pdf", "", "h")[2], c.to) << c.options;
}

TEST(FaxJobProgress, BecomesTheJobsStateMessages)
{
    const struct {
        const char* line;
        std::vector<std::string> messages;
    } cases[] = {
        {"5551234: Dialing (attempt 2)", {"STATE: +connecting-to-device", "INFO: Dialing (attempt 2)"}},
        {"5551234: Got called-station ID: \"X\"",
         {"STATE: -connecting-to-device", "INFO: Got called-station ID: \"X\""}},
        {"5551234: Sending page data: page 1 of 2", {"INFO: Sending page data: page 1 of 2"}},
        {"telvane-cli: 5551234: Called fax number was busy (code -8064)",
         {"ERROR: 5551234: Called fax number was busy (code -8064)"}},
        {"", {}},
    };
    // A "number: text" line loses its number and becomes INFO. Dialling also sets
    // connecting-to-device, and the called-station ID clears it. A line that starts "telvane-cli:
    // " becomes ERROR with that prefix removed. An empty line gives no messages.
    for (const auto& c : cases)
        EXPECT_EQ(spoolerLines(c.line), c.messages) << c.line;
}

// The job's document goes by its title, never by the path of the copy the command reads.
TEST(FaxJobProgress, NamesTheDocumentByTheJobsTitle)
{
    const std::string copy = "/var/spool/cups/tmp/telvane-job-x1/job.pdf";
    // Every occurrence of the copy's path is replaced by the job's title in quotes.
    EXPECT_EQ(spoolerLines("Converting " + copy, copy, "Letter: to Ann"),
              std::vector<std::string>{"INFO: Converting \"Letter: to Ann\""});
    EXPECT_EQ(spoolerLines("telvane-cli: " + copy + ": the PDF is damaged", copy, "Letter"),
              std::vector<std::string>{"ERROR: \"Letter\": the PDF is damaged"});
    // A title could otherwise start a message line of its own.
    EXPECT_EQ(shownTitle("Report\nSTATE: +media-empty", "7"), "Report STATE: +media-empty");
    // An empty title falls back to "job" and the job's id.
    EXPECT_EQ(shownTitle("", "7"), "job 7");
}

// The spooler's retry settings, as cupsd.conf gives them; its defaults when it does not.
TEST(FaxJobRetry, ComesFromTheSpoolersConfiguration)
{
    const struct {
        const char* conf;
        unsigned interval, limit;
    } cases[] = {
        {"", 300, 5},
        {"LogLevel warn\nJobRetryInterval 30\njobretrylimit 2\n", 30, 2},
        {"  JobRetryLimit 0\n", 300, 0},
        {"JobRetryInterval -5\nJobRetryLimit many\n", 300, 5},
        {"JobRetryLimit 1\nJobRetryLimit 3\n", 300, 3},
        {"# JobRetryLimit 1\nJobRetryIntervalX 9\n", 300, 5},
    };
    for (const auto& c : cases) {
        // Defaults are 300 s and 5. Keys match in any letter case and after leading spaces, and 0
        // is a valid limit. Negative or non-numeric values keep the default, the last line of a
        // key wins, and comment lines or longer names are ignored.
        const SpoolerRetry retry = spoolerRetry(c.conf);
        EXPECT_EQ(retry.Interval, c.interval) << c.conf;
        EXPECT_EQ(retry.Limit, c.limit) << c.conf;
    }
}

// What the owner of a failed job reads: why, and what the spooler does next.
TEST(FaxJobRetry, SaysWhenTheSpoolerTriesAgainOrThatItDoesNot)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // With TZ set to UTC, the times shown do not depend on the machine's zone: at + 300 s is shown
    // as 10:05:00.
    const std::time_t at = 1797501600; // 2026-12-17 10:00:00 UTC
    const struct {
        SpoolerRetry retry;
        unsigned tryNumber;
        const char* advice;
    } cases[] = {
        {{300, 5},
         1,
         "the print spooler sends the job again at 10:05:00 (in 300 s, JobRetryInterval), 5 more times at most"},
        {{300, 5},
         5,
         "the print spooler sends the job again at 10:05:00 (in 300 s, JobRetryInterval), 1 more time at most"},
        {{300, 5}, 6, "the print spooler does not send the job again: it has tried 6 times (JobRetryLimit 5)"},
        {{60, 0},
         40,
         "the print spooler sends the job again at 10:01:00 (in 60 s, JobRetryInterval), until it goes "
         "through or is cancelled"},
    };
    // Tries left are limit + 1 − tryNumber. Try 1 of 5 leaves 5, try 5 leaves 1 (singular "time"),
    // and try 6 leaves none. A limit of 0 puts no cap on tries.
    for (const auto& c : cases)
        EXPECT_EQ(retryAdvice(c.retry, c.tryNumber, at), c.advice) << c.tryNumber;
    // Only busy and no-answer codes get a summary, worded by the attempt count ("its only attempt"
    // for 1). Other codes give an empty string.
    EXPECT_EQ(failedCallSummary(ecFaxBusy, "5550777", 3), "5550777 was busy on all 3 attempts");
    EXPECT_EQ(failedCallSummary(ecFaxBusy, "5550777", 1), "5550777 was busy on its only attempt");
    EXPECT_EQ(failedCallSummary(ecNoAnswer, "5550777", 2), "5550777 did not answer on any of 2 attempts");
    EXPECT_EQ(failedCallSummary(ecFaxInitError, "5550777", 2), "");
}

TEST(FaxJobResult, GivesTheExitCodeTheSpoolerActsOn)
{
    const struct {
        int exitCode;
        std::optional<int> code;
        BackendResult result;
    } cases[] = {
        {0, 0, BackendResult::Ok},
        {2, std::nullopt, BackendResult::Cancel},      // a number the command refuses
        {1, ecFaxBusy, BackendResult::Failed},         // busy on every attempt
        {1, ecNoAnswer, BackendResult::Failed},        //
        {1, ecCancelRequested, BackendResult::Cancel}, // the job was cancelled
        {1, ecAlreadyOpen, BackendResult::Retry},      // another program has the modem
        {1, ecBadId, BackendResult::Stop},             // no modem there
        {1, ecAccessDenied, BackendResult::Stop},      //
        {1, std::nullopt, BackendResult::Failed},      // the command died without a result
    };
    // Exit 0 is Ok, and exit 2 cancels with no code. Exit 1 is sorted by the result code, and exit
    // 1 with no code counts as Failed.
    for (const auto& c : cases)
        EXPECT_EQ(resultOf(c.exitCode, c.code), c.result) << c.exitCode << " " << c.code.value_or(0);
    // resultCode reads the "code" field and resultNumber reads any named integer field. Text that
    // is not JSON yields no code.
    EXPECT_EQ(resultCode(R"({"attempts":3,"code":-8064,"to":"1"})"), -8064);
    EXPECT_EQ(resultNumber(R"({"attempts":3,"code":-8064,"to":"1"})", "attempts"), 3);
    EXPECT_EQ(resultCode("not json"), std::nullopt);
}

TEST(FaxJobStationId, IsReadFromTheStoredSettings)
{
    const struct {
        const char* text;
        const char* id;
    } cases[] = {
        {"[General]\r\nDialPrefix=9\r\nStationID=+1 555 0100\r\n", "+1 555 0100"},
        {"[General]\nStationID=\"+1 555, 0100\"\n", "+1 555, 0100"},
        {"[Other]\nStationID=elsewhere\n", ""},
        {"[General]\nStationID=much longer than twenty characters\n", ""},
        {"[General]\nStationID=bell\a\n", ""},
        {"", ""},
    };
    // Only StationID under [General] counts, with CRLF line ends accepted and surrounding quotes
    // removed. A value over twenty characters or one holding a control character gives an empty
    // ID.
    for (const auto& c : cases)
        EXPECT_EQ(storedStationId(c.text), c.id) << c.text;
}

} // namespace
