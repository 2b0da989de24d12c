// The fax queue's backend without the spooler: the device URI, a job's options, the command it
// runs and how the command's output becomes the job's state.
#include "faxjob.h"

#include "base/adexcept_codes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(FaxQueueUri, NamesTheModemAndTheCallSettings)
{
    std::string problem;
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
    for (const char* uri : {"serial:/dev/ttyS0", "telvane:", "telvane:ttyS0", "telvane:/dev/ttyS0?device=/etc/x",
                            "telvane:/dev/ttyS0?class=%2", "telvane:/dev/tty%zz"}) {
        std::string problem;
        EXPECT_FALSE(parseDeviceUri(uri, problem)) << uri;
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
    for (const auto& c : cases)
        EXPECT_EQ(faxNumber(parseJobOptions(c.options)), c.number) << c.options;
}

TEST(FaxJobOptions, BecomeOneArgumentEachSoNoValuePassesForAnOption)
{
    std::string problem;
    const auto queue =
        parseDeviceUri("telvane:/dev/ttyACM0?class=2&coding=mr&ecm=no&history=/var/log/fax.his", problem);
    ASSERT_TRUE(queue);
    const auto args = sendArguments(
        *queue, parseJobOptions("phone=--help station-id='--class=1' Resolution=204x196dpi"), "-job.pdf", "OWN");
    const std::vector<std::string> expected{"send",
                                            "--device=/dev/ttyACM0",
                                            "--to=--help",
                                            "--json",
                                            "--class=2",
                                            "--coding=mr",
                                            "--no-ecm",
                                            "--history=/var/log/fax.his",
                                            "--station-id=--class=1",
                                            "--fine",
                                            "--",
                                            "-job.pdf"};
    EXPECT_EQ(args, expected);
    // Without one of the job's own, the owner's stored station ID goes; without a history of
    // the queue's own, the common one is kept, and "history=" keeps none.
    const auto has = [](const std::vector<std::string>& args, const std::string& arg) {
        return std::find(args.begin(), args.end(), arg) != args.end();
    };
    const auto plain = parseDeviceUri("telvane:/dev/ttyACM0", problem);
    const auto own = sendArguments(*plain, parseJobOptions("phone=1"), "job.pdf", "OWN");
    EXPECT_TRUE(has(own, "--station-id=OWN"));
    EXPECT_TRUE(has(own, std::string("--history=") + kDefaultHistory));
    const auto none = sendArguments(*parseDeviceUri("telvane:/dev/ttyACM0?history=", problem),
                                    parseJobOptions("phone=1"), "job.pdf", "");
    EXPECT_TRUE(
        std::none_of(none.begin(), none.end(), [](const std::string& a) { return a.rfind("--history", 0) == 0; }));
    EXPECT_FALSE(has(none, "--station-id="));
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
    for (const auto& c : cases)
        EXPECT_EQ(spoolerLines(c.line), c.messages) << c.line;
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
    for (const auto& c : cases)
        EXPECT_EQ(resultOf(c.exitCode, c.code), c.result) << c.exitCode << " " << c.code.value_or(0);
    EXPECT_EQ(resultCode(R"({"attempts":3,"code":-8064,"to":"1"})"), -8064);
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
    for (const auto& c : cases)
        EXPECT_EQ(storedStationId(c.text), c.id) << c.text;
}

} // namespace
