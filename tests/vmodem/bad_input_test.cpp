// Bad input and faults: the modem answers as a modem would, keeps working, writes no broken
// TIFF, and says in the report what happened.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "vmodem_harness.h"

using namespace vmtest;

namespace {

TEST(BadInput, GarbageLongLinesAndUnknownCommandsLeaveTheModemWorking)
{
    TempDir dir;
    VmodemProcess vm;
    ASSERT_TRUE(vm.start(dir.path("modem"), {"--calls", "1", "--speed", "20", "--report", dir.path("report.json")}));
    ScriptedDte dte;
    ASSERT_TRUE(dte.open(dir.path("modem")));
    ASSERT_TRUE(endsWith(dte.command("ATE0"), "OK\r\n"));

    dte.send(std::string("\x00\xff\x13\x11 junk \x10\x03", 12));
    // The modem answers in order: an answer to the junk would come before the command's.
    EXPECT_EQ(dte.command("AT"), "\r\nOK\r\n") << "bytes outside a command line get no answer";

    const struct {
        std::string line;
        const char* answer;
    } cases[] = {
        {"AT" + std::string(300, 'E'), "\r\nERROR\r\n"}, // longer than the line buffer
        {"AT+FNOSUCH", "\r\nERROR\r\n"},
        {"AT+FCLASS=3", "\r\nERROR\r\n"},
        {"ATS=1", "\r\nERROR\r\n"}, // syntax
        {"AT+FCLASS=2", "\r\nOK\r\n"},
        {"AT+FDIS=9,9,9,9,9,9,9,9", "\r\nERROR\r\n"},   // out of range
        {"AT+FDIS=0,5,0,2,0,0,0,0,1", "\r\nERROR\r\n"}, // too many values
        {"AT+FLID=\"" + std::string(21, 'A') + "\"", "\r\nERROR\r\n"},
        {"AT+FDT", "\r\nERROR\r\n"}, // no call
        {"AT+FET=0", "\r\nERROR\r\n"},
        {"ATA", "\r\nNO CARRIER\r\n"}, // nobody calls in
        {"AT", "\r\nOK\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dte.command(c.line), c.answer) << c.line.substr(0, 40);

    // A quote keeps the station ID inside its command: the ";" does not start a new one.
    EXPECT_EQ(dte.command("AT+FLID=\"A;B+FCLASS=0\""), "\r\nOK\r\n");
    EXPECT_EQ(dte.command("AT+FCLASS?"), "\r\n2\r\n\r\nOK\r\n");
    EXPECT_EQ(dte.command("AT+FLID?"), "\r\n\"A;B+FCLASS=0\"\r\n\r\nOK\r\n");

    EXPECT_NE(dte.command("ATDT1").find("+FCON"), std::string::npos);
    dte.command("ATH0");
    dte.close();
    EXPECT_EQ(vm.wait(), 0);
    const auto report = readLines(dir.path("report.json"));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_NE(report[0].find("outside command lines ignored"), std::string::npos) << report[0];
}

TEST(BadInput, ClassQueryAnswersTheClassesOffered)
{
    const struct {
        const char* offered;
        const char* answer;
        const char* refused;
    } cases[] = {{"2", "0,2", "AT+FCLASS=1"}, {"1,2.0", "0,1,2.0", "AT+FCLASS=2"}, {"2.0", "0,2.0", "AT+FCLASS=1"}};
    for (const auto& c : cases) {
        TempDir dir;
        VmodemProcess vm;
        ASSERT_TRUE(vm.start(dir.path("modem"), {"--class", c.offered}));
        ScriptedDte dte;
        ASSERT_TRUE(dte.open(dir.path("modem")));
        dte.command("ATE0");
        EXPECT_EQ(dte.command("AT+FCLASS=?"), std::string("\r\n") + c.answer + "\r\n\r\nOK\r\n") << c.offered;
        EXPECT_EQ(dte.command(c.refused), "\r\nERROR\r\n") << c.offered;
        dte.close();
        EXPECT_EQ(vm.stop(), 0);
    }
}

// Dials and brings a Class 2 page transfer up to the CONNECT.
void startPage(ScriptedDte& dte)
{
    dte.command("ATE0");
    dte.command("AT+FCLASS=2");
    dte.command("ATDT5551234");
    dte.command("AT+FDT");
    dte.readFor(200ms); // the XON
}

TEST(BadInput, DteThatVanishesMidPageLeavesNoTiff)
{
    TempDir dir;
    VmodemProcess vm;
    ASSERT_TRUE(vm.start(dir.path("modem"), {"--speed", "20", "--calls", "2", "--tiff", dir.path("rx.tif"), "--report",
                                             dir.path("report.json")}));
    {
        ScriptedDte dte;
        ASSERT_TRUE(dte.open(dir.path("modem")));
        startPage(dte);
        const auto data = encodeT4(makeTestPage(200, 0), dir.path("page.tif"));
        // A pty hands the modem what was written before the hangup it then sees.
        dte.send(stuff(std::vector<std::uint8_t>(data.begin(), data.begin() + data.size() / 2)));
    } // the DTE closes the port in the middle of the page
    // The call is over once the modem has reported it.
    ASSERT_TRUE(waitFor([&] { return readLines(dir.path("report.json")).size() == 1; }, 30s));
    // The modem is still there, reset, for the next DTE.
    ScriptedDte next;
    ASSERT_TRUE(next.open(dir.path("modem")));
    EXPECT_TRUE(endsWith(next.command("AT+FCLASS?"), "0\r\n\r\nOK\r\n"));
    next.command("AT+FCLASS=2");
    EXPECT_TRUE(endsWith(next.command("ATD"), "NO CARRIER\r\n")) << "a dial with no number";
    next.close();
    EXPECT_EQ(vm.wait(), 0);
    const auto report = readLines(dir.path("report.json"));
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(jsonString(report[0], "result"), "dte-gone");
    EXPECT_EQ(jsonNumber(report[0], "pages"), 0);
    EXPECT_EQ(jsonString(report[0], "tiff"), "");
    EXPECT_EQ(jsonString(report[1], "result"), "no-number");
    EXPECT_FALSE(fileExists(dir.path("rx.tif")));
    EXPECT_FALSE(fileExists(dir.path("rx.tif.partial")));
}

TEST(BadInput, PageWithoutItsEndSequenceIsLeftWithTheEscape)
{
    TempDir dir;
    VmodemProcess vm;
    ASSERT_TRUE(vm.start(dir.path("modem"), {"--speed", "20", "--calls", "1", "--tiff", dir.path("rx.tif"), "--report",
                                             dir.path("report.json")}));
    ScriptedDte dte;
    ASSERT_TRUE(dte.open(dir.path("modem")));
    startPage(dte);
    const auto data = encodeT4(makeTestPage(100, 0), dir.path("page.tif"));
    dte.send(stuff(std::vector<std::uint8_t>(data.begin(), data.end() - 20)));
    // The escape needs silence for its guard time after the modem took the last data. A modem
    // that took the data late (a busy machine) reads an early "+++" as data: then it is tried
    // again, after another guard time.
    std::string answer;
    for (int attempt = 0; attempt < 5 && !endsWith(answer, "\r\nOK\r\n"); ++attempt) {
        std::this_thread::sleep_for(1000ms);
        dte.send("+++");
        answer = dte.readFinal(10000ms);
    }
    EXPECT_TRUE(endsWith(answer, "\r\nOK\r\n")) << "the escape, after its guard time";
    EXPECT_EQ(dte.command("ATH0"), "\r\nOK\r\n");
    dte.close();
    EXPECT_EQ(vm.wait(), 0);
    const auto report = readLines(dir.path("report.json"));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(jsonString(report[0], "result"), "dte-hangup");
    EXPECT_NE(report[0].find("escape sequence"), std::string::npos) << report[0];
    EXPECT_FALSE(fileExists(dir.path("rx.tif")));
}

TEST(BadInput, DtrDropEndsTheCall)
{
    TempDir dir;
    VmodemProcess vm;
    ASSERT_TRUE(vm.start(dir.path("modem"), {"--speed", "20", "--calls", "1", "--report", dir.path("report.json")}));
    ScriptedDte dte;
    ASSERT_TRUE(dte.open(dir.path("modem")));
    startPage(dte);
    dte.setSpeedZero();
    EXPECT_EQ(vm.wait(), 0);
    const auto report = readLines(dir.path("report.json"));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(jsonString(report[0], "result"), "dte-gone");
    EXPECT_EQ(jsonString(report[0], "result_text"), "the DTE dropped DTR");
}

TEST(BadInput, SigtermEndsCleanlyAndReportsTheOpenCall)
{
    TempDir dir;
    VmodemProcess vm;
    ASSERT_TRUE(vm.start(dir.path("modem"), {"--speed", "20", "--report", dir.path("report.json")}));
    ScriptedDte dte;
    ASSERT_TRUE(dte.open(dir.path("modem")));
    startPage(dte);
    EXPECT_EQ(vm.stop(), 0);
    EXPECT_FALSE(fileExists(dir.path("modem"))) << "the link goes with the modem";
    const auto report = readLines(dir.path("report.json"));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(jsonString(report[0], "result"), "modem-stopped");
}

TEST(BadInput, RefusesToReplaceAFileWithItsLink)
{
    TempDir dir;
    {
        FILE* f = std::fopen(dir.path("modem").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    VmodemProcess vm;
    EXPECT_FALSE(vm.start(dir.path("modem"), {}));
    struct stat st {
    };
    ASSERT_EQ(::lstat(dir.path("modem").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

} // namespace
