// The remote fax machine's behaviour options, seen from a sender: how dials end, what the remote
// offers, pages it asks for again, and a remote that hangs up.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "vmodem_harness.h"

using namespace vmtest;

namespace {

// cls goes into AT+FCLASS=, options are added to the modem's command line, and dial is the text
// after ATD.
struct DialCase {
    const char* name;
    const char* cls;
    std::vector<std::string> options;
    const char* dial;
    const char* answer; // final result line of the dial command
    const char* result; // report keyword
};

// Makes gtest print a case by its name rather than as raw bytes.
void PrintTo(const DialCase& c, std::ostream* os)
{
    *os << c.name;
}

class DialOutcome : public ::testing::TestWithParam<DialCase>
{
};

// One call per case: set the class, dial, hang up. The single report record must then carry the
// result keyword, the dial string as sent and zero pages.
TEST_P(DialOutcome, DialEndsAsTheRemoteBehaves)
{
    const DialCase c = GetParam();
    TempDir dir;
    VmodemProcess vm;
    std::vector<std::string> args{"--speed", "20", "--calls", "1", "--report", dir.path("report.json")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_TRUE(vm.start(dir.path("modem"), args));
    ScriptedDte dte;
    ASSERT_TRUE(dte.open(dir.path("modem")));
    ASSERT_TRUE(endsWith(dte.command("ATE0V1"), "OK\r\n"));
    ASSERT_TRUE(endsWith(dte.command(std::string("AT+FCLASS=") + c.cls), "OK\r\n"));
    const std::string answer = dte.command(std::string("ATD") + c.dial);
    // Only the final result line is checked, so lines that come before it in the answer do not
    // matter.
    EXPECT_TRUE(endsWith(answer, std::string("\r\n") + c.answer + "\r\n")) << answer;
    // ATH0 must still answer OK after a dial that never connected.
    EXPECT_TRUE(endsWith(dte.command("ATH0"), "OK\r\n"));
    dte.close();
    EXPECT_EQ(vm.wait(), 0);
    const auto report = readLines(dir.path("report.json"));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(jsonString(report[0], "result"), c.result) << report[0];
    EXPECT_EQ(jsonString(report[0], "dial"), c.dial);
    EXPECT_EQ(jsonNumber(report[0], "pages"), 0);
}

// "--busy 1" makes the first dial busy. A dial with no digits, either "T" alone or nothing, ends
// NO CARRIER and is reported as no-number, the same in every class.
INSTANTIATE_TEST_SUITE_P(
    Remote, DialOutcome,
    ::testing::Values(DialCase{"BusyClass2", "2", {"--busy", "1"}, "T123", "BUSY", "busy"},
                      DialCase{"BusyClass1", "1", {"--busy", "1"}, "T123", "BUSY", "busy"},
                      DialCase{"NoAnswerClass20", "2.0", {"--no-answer"}, "T123", "NO ANSWER", "no-answer"},
                      DialCase{"NoAnswerClass1", "1", {"--no-answer"}, "T123", "NO ANSWER", "no-answer"},
                      DialCase{"VoiceClass2", "2", {"--voice"}, "T123", "VOICE", "voice"},
                      DialCase{"VoiceClass1", "1", {"--voice"}, "T123", "VOICE", "voice"},
                      DialCase{"NoDialtoneClass2", "2", {"--no-dialtone"}, "T123", "NO DIALTONE", "no-dialtone"},
                      DialCase{"NoDialtoneClass1", "1", {"--no-dialtone"}, "T123", "NO DIALTONE", "no-dialtone"},
                      DialCase{"NoNumberClass2", "2", {}, "T", "NO CARRIER", "no-number"},
                      DialCase{"NoNumberClass1", "1", {}, "", "NO CARRIER", "no-number"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Remote, BusyCountsDialAttemptsAcrossCalls)
{
    TempDir dir;
    VmodemProcess vm;
    // "--busy 2" makes the first two dial attempts busy. Each attempt counts as one of the 3
    // calls, even though the DTE stays on the same connection.
    ASSERT_TRUE(vm.start(dir.path("modem"),
                         {"--speed", "20", "--calls", "3", "--busy", "2", "--report", dir.path("report.json")}));
    ScriptedDte dte;
    ASSERT_TRUE(dte.open(dir.path("modem")));
    dte.command("ATE0");
    dte.command("AT+FCLASS=2");
    EXPECT_TRUE(endsWith(dte.command("ATDT5551234"), "BUSY\r\n"));
    EXPECT_TRUE(endsWith(dte.command("ATDT5551234"), "BUSY\r\n"));
    const std::string third = dte.command("ATDT5551234");
    EXPECT_NE(third.find("+FCON"), std::string::npos) << third;
    dte.command("ATH0");
    dte.close();
    EXPECT_EQ(vm.wait(), 0);
    const auto report = readLines(dir.path("report.json"));
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(jsonString(report[0], "result"), "busy");
    EXPECT_EQ(jsonString(report[1], "result"), "busy");
    EXPECT_EQ(jsonString(report[2], "result"), "dte-hangup");
    // The third record is numbered 3, so the busy attempts are counted as calls.
    EXPECT_EQ(jsonNumber(report[2], "call"), 3);
}

TEST(Remote, CapabilitiesLimitTheSession)
{
    TempDir dir;
    VmodemProcess vm;
    // The remote is limited: no fine resolution, no wide pages, at most 7200 bit/s, and it has a
    // station ID.
    ASSERT_TRUE(vm.start(dir.path("modem"), {"--speed", "20", "--calls", "1", "--no-fine", "--no-wide", "--max-rate",
                                             "7200", "--remote-id", "FAR END 42"}));
    ScriptedDte dte;
    ASSERT_TRUE(dte.open(dir.path("modem")));
    dte.command("ATE0");
    dte.command("AT+FCLASS=2");
    // The DTE offers fine resolution (1), 14400 bit/s (5), wide pages (1), unlimited length (2)
    // and 1-D coding (0).
    dte.command("AT+FDIS=1,5,1,2,0,0,0,0");
    const std::string answer = dte.command("ATDT5551234");
    EXPECT_NE(answer.find("+FCSI:\"FAR END 42\""), std::string::npos) << answer;
    // The remote's own capabilities: normal resolution, rate index 2 (7200 bit/s), normal width,
    // and 2-D coding allowed.
    EXPECT_NE(answer.find("+FDIS:0,2,0,2,1,0,0,0"), std::string::npos) << answer;
    const std::string connect = dte.command("AT+FDT");
    // The session takes the lower value of each field: 0,2,0 from the remote, and 1-D coding from
    // the DTE, which offered only that.
    EXPECT_NE(connect.find("+FDCS:0,2,0,2,0,0,0,0"), std::string::npos) << connect;
    // No ATH0 here: closing the port alone has to end the single call so that the modem exits with
    // 0.
    dte.close();
    EXPECT_EQ(vm.wait(), 0);
}

class PageVerdicts : public ::testing::TestWithParam<std::string>
{
};

// Sends one page and ends it; returns what the modem said about it.
std::string sendPage(ScriptedDte& dte, const std::string& cls, const std::string& data, bool last)
{
    // If AT+FDT brings no CONNECT, its answer is returned and no data is sent.
    std::string connect = dte.command("AT+FDT");
    if (connect.find("CONNECT") == std::string::npos)
        return connect;
    dte.send(data);
    if (cls == "2") {
        // In Class 2 the page data ends with DLE ETX. After the modem's OK, AT+FET sends 2 for end
        // of document or 0 for another page.
        dte.send("\x10\x03");
        const std::string ok = dte.readFinal();
        // A page not ended with OK returns that answer at once, and no +FET is sent.
        if (!endsWith(ok, "OK\r\n"))
            return ok;
        return dte.command(last ? "AT+FET=2" : "AT+FET=0");
    }
    // In Class 2.0 the end of the page and the post-page message go in-band as one DLE pair, "."
    // for the last page and "," for more, so the verdict comes straight back.
    dte.send(last ? "\x10." : "\x10,");
    return dte.readFinal();
}

TEST_P(PageVerdicts, RejectedPageIsSentAgainAndKeptOnce)
{
    const std::string cls = GetParam();
    TempDir dir;
    VmodemProcess vm;
    // The remote rejects page 1 twice, so the same page must go out three times before it is kept.
    ASSERT_TRUE(vm.start(dir.path("modem"), {"--speed", "20", "--calls", "1", "--reject-page", "1", "--reject-times",
                                             "2", "--tiff", dir.path("rx.tif"), "--report", dir.path("report.json")}));
    ScriptedDte dte;
    ASSERT_TRUE(dte.open(dir.path("modem")));
    dte.command("ATE0");
    dte.command("AT+FCLASS=" + cls);
    EXPECT_NE(dte.command("ATDT5551234").find("OK"), std::string::npos);
    const Bitmap page = makeTestPage(100, 1);
    const std::string data = stuff(encodeT4(page, dir.path("page.tif")));
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string status = sendPage(dte, cls, data, true);
        if (cls == "2") {
            // In Class 2 a rejection is a +FPTS:2 status with OK. In Class 2.0 it is an ERROR,
            // after which AT+FPS? must still answer OK.
            EXPECT_NE(status.find("+FPTS:2"), std::string::npos) << status;
            EXPECT_TRUE(endsWith(status, "\r\nOK\r\n")) << status;
        } else {
            EXPECT_TRUE(endsWith(status, "\r\nERROR\r\n")) << status;
            EXPECT_TRUE(endsWith(dte.command("AT+FPS?"), "\r\nOK\r\n"));
        }
    }
    const std::string accepted = sendPage(dte, cls, data, true);
    // The third send is accepted, and the call ends normally: +FHNG:0 in Class 2, +FHS:00 in Class
    // 2.0.
    EXPECT_NE(accepted.find(cls == "2" ? "+FHNG:0" : "+FHS:00"), std::string::npos) << accepted;
    dte.close();
    EXPECT_EQ(vm.wait(), 0);
    const auto report = readLines(dir.path("report.json"));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(jsonString(report[0], "result"), "ok");
    EXPECT_EQ(jsonNumber(report[0], "pages"), 1);
    EXPECT_EQ(jsonNumber(report[0], "pages_rejected"), 2);
    const auto received = readTiff(dir.path("rx.tif"));
    ASSERT_EQ(received.size(), 1u);
    // Only one page is written, and it must hold the sent bitmap at offset 0, so rejected copies
    // are not kept.
    EXPECT_TRUE(containsPage(received[0].image, page, 0));
}

TEST_P(PageVerdicts, RemoteHangsUpAfterThePageAndNothingIsKept)
{
    const std::string cls = GetParam();
    TempDir dir;
    VmodemProcess vm;
    ASSERT_TRUE(vm.start(dir.path("modem"), {"--speed", "20", "--calls", "1", "--hangup-after-page", "1", "--tiff",
                                             dir.path("rx.tif"), "--report", dir.path("report.json")}));
    ScriptedDte dte;
    ASSERT_TRUE(dte.open(dir.path("modem")));
    dte.command("ATE0");
    dte.command("AT+FCLASS=" + cls);
    dte.command("ATDT5551234");
    // The DTE announces more pages (last = false), yet the remote hangs up after page 1 with code
    // 52.
    const std::string status = sendPage(dte, cls, stuff(encodeT4(makeTestPage(60, 2), dir.path("page.tif"))), false);
    EXPECT_NE(status.find(cls == "2" ? "+FHNG:52" : "+FHS:52"), std::string::npos) << status;
    EXPECT_TRUE(endsWith(status, "\r\nERROR\r\n")) << status;
    // Once the remote has hung up, another page transfer is refused.
    EXPECT_TRUE(endsWith(dte.command("AT+FDT"), "\r\nERROR\r\n")) << "the call is over";
    dte.close();
    EXPECT_EQ(vm.wait(), 0);
    const auto report = readLines(dir.path("report.json"));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(jsonString(report[0], "result"), "remote-hangup");
    EXPECT_EQ(jsonNumber(report[0], "hangup_code"), 52);
    EXPECT_EQ(jsonNumber(report[0], "pages"), 0);
    // With no page accepted, neither the TIFF nor its partial file may be left behind.
    EXPECT_FALSE(fileExists(dir.path("rx.tif")));
    EXPECT_FALSE(fileExists(dir.path("rx.tif.partial")));
}

// Test names may not contain ".", so "2.0" is named Class20.
INSTANTIATE_TEST_SUITE_P(Classes, PageVerdicts, ::testing::Values("2", "2.0"),
                         [](const auto& info) { return info.param == "2" ? "Class2" : "Class20"; });

} // namespace
