// A scripted sender drives the Class 2 and Class 2.0 emulation through whole calls and checks
// the received pixels against the pages it sent.
#include <gtest/gtest.h>

#include "vmodem_harness.h"

using namespace vmtest;

namespace {

// Holds the spellings that differ between Class 2 and 2.0, so each test can run the same steps for
// both classes.
struct ClassNames {
    std::string cls, lid, caps, con, csi, dis, dcs, hangup;
};

ClassNames namesFor(const std::string& cls)
{
    // Any value other than "2.0" gets the Class 2 names.
    if (cls == "2.0")
        return {"2.0", "AT+FLI", "AT+FIS", "+FCO", "+FCI:", "+FIS:", "+FCS:", "+FHS:00"};
    return {"2", "AT+FLID", "AT+FDIS", "+FCON", "+FCSI:", "+FDIS:", "+FDCS:", "+FHNG:0"};
}

// Brings a Class 2/2.0 call up to the point where the first AT+FDT may go out.
void connect(ScriptedDte& dte, const ClassNames& n, const std::string& caps)
{
    // connect returns void so that ASSERT can be used in it; a fatal failure returns only from
    // connect, and the caller's later steps fail on their own.
    ASSERT_TRUE(endsWith(dte.command("ATE0Q0V1X4S0=0S2=43"), "OK\r\n"));
    ASSERT_NE(dte.command("AT+FCLASS=?").find("0,1,2,2.0"), std::string::npos);
    ASSERT_TRUE(endsWith(dte.command("AT+FCLASS=" + n.cls), "OK\r\n"));
    ASSERT_TRUE(endsWith(dte.command(n.lid + "=\"ABC 123\""), "OK\r\n"));
    // Only Class 2.0 gets these two settings, and they are sent before the capabilities.
    if (n.cls == "2.0") {
        ASSERT_TRUE(endsWith(dte.command("AT+FLO=2"), "OK\r\n"));
        ASSERT_TRUE(endsWith(dte.command("AT+FNR=1,1,1,0"), "OK\r\n"));
    }
    ASSERT_TRUE(endsWith(dte.command(n.caps + "=" + caps), "OK\r\n"));
    // A single dial answer holds the connect, remote ID and DIS reports before its final OK; the
    // remote's DIS values are matched as one string.
    const std::string answer = dte.command("ATDT5551234");
    EXPECT_NE(answer.find(n.con), std::string::npos) << answer;
    EXPECT_NE(answer.find(n.csi + "\"VIRTUAL REMOTE\""), std::string::npos) << answer;
    EXPECT_NE(answer.find(n.dis + "1,5,1,2,1,0,0,0"), std::string::npos) << answer;
    ASSERT_TRUE(endsWith(answer, "\r\nOK\r\n")) << answer;
}

// Each TEST_P runs once for "2" and once for "2.0".
class Class2Send : public ::testing::TestWithParam<std::string>
{
};

TEST_P(Class2Send, ThreePagesArriveWithTheirPixels)
{
    const ClassNames n = namesFor(GetParam());
    TempDir dir;
    VmodemProcess vm;
    ASSERT_TRUE(vm.start(dir.path("modem"), {"--speed", "20", "--calls", "1", "--timeout", "120", "--tiff",
                                             dir.path("rx.tif"), "--report", dir.path("report.json")}));
    ScriptedDte dte;
    ASSERT_TRUE(dte.open(dir.path("modem")));
    connect(dte, n, "1,5,0,2,0,0,0,0");

    std::vector<Bitmap> pages;
    for (int p = 0; p < 3; ++p) {
        pages.push_back(makeTestPage(300, p));
        // Class 2 ends the CONNECT with XON; if the first read stopped before it, another 300 ms
        // of reading picks it up.
        std::string connectAnswer = dte.command("AT+FDT");
        if (n.cls == "2" && !endsWith(connectAnswer, "\x11"))
            connectAnswer += dte.readFor(300ms);
        // The DCS report comes with the first AT+FDT only, and must repeat the capabilities given
        // to connect.
        if (p == 0) {
            EXPECT_NE(connectAnswer.find(n.dcs + "1,5,0,2,0,0,0,0"), std::string::npos) << connectAnswer;
        }
        ASSERT_NE(connectAnswer.find("CONNECT"), std::string::npos) << connectAnswer;
        if (n.cls == "2") {
            EXPECT_TRUE(endsWith(connectAnswer, "\x11")) << "Class 2 sends XON after CONNECT";
        }
        const bool last = p == 2;
        // The page data is stuffed but not yet terminated; each class ends it differently below.
        dte.send(stuff(encodeT4(pages.back(), dir.path("page.tif"))));
        if (n.cls == "2") {
            dte.send("\x10\x03");
            ASSERT_TRUE(endsWith(dte.readFinal(), "\r\nOK\r\n"));
            // AT+FET=2 after the last page must bring the hangup report, and AT+FET=0 after an
            // earlier page must not; both must report +FPTS:1.
            const std::string status = dte.command(last ? "AT+FET=2" : "AT+FET=0");
            EXPECT_NE(status.find("+FPTS:1"), std::string::npos) << status;
            EXPECT_EQ(status.find(n.hangup) != std::string::npos, last) << status;
            ASSERT_TRUE(endsWith(status, "\r\nOK\r\n")) << status;
        } else {
            // In Class 2.0 the character after DLE gives the post-page command, '.' on the last
            // page and ',' before it, and its status arrives without a further command.
            dte.send(last ? "\x10." : "\x10,");
            const std::string status = dte.readFinal();
            EXPECT_EQ(status.find(n.hangup) != std::string::npos, last) << status;
            ASSERT_TRUE(endsWith(status, "\r\nOK\r\n")) << status;
        }
    }
    dte.command("ATH0");
    dte.close();
    EXPECT_EQ(vm.wait(), 0);

    const auto report = readLines(dir.path("report.json"));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(jsonString(report[0], "result"), "ok");
    EXPECT_EQ(jsonString(report[0], "class"), n.cls);
    EXPECT_EQ(jsonNumber(report[0], "pages"), 3);
    EXPECT_EQ(jsonNumber(report[0], "bit_rate"), 14400);
    EXPECT_EQ(jsonString(report[0], "resolution"), "fine");
    EXPECT_EQ(jsonNumber(report[0], "width"), 1728);
    EXPECT_EQ(jsonString(report[0], "station_id"), "ABC 123");
    EXPECT_EQ(jsonString(report[0], "dial"), "T5551234");
    EXPECT_EQ(jsonNumber(report[0], "bad_rows"), 0);

    const auto received = readTiff(dir.path("rx.tif"));
    ASSERT_EQ(received.size(), 3u);
    for (int p = 0; p < 3; ++p) {
        EXPECT_TRUE(containsPage(received[p].image, pages[p], 0))
            << "page " << p + 1 << ": " << describeDifference(received[p].image, pages[p]);
        EXPECT_NEAR(received[p].yResolution, 196, 2);
    }
}

TEST_P(Class2Send, ResolutionChangeBetweenPagesGetsANewSessionReport)
{
    const ClassNames n = namesFor(GetParam());
    TempDir dir;
    VmodemProcess vm;
    // No report file is asked for, so only the received TIFF is checked.
    ASSERT_TRUE(vm.start(dir.path("modem"), {"--speed", "20", "--calls", "1", "--tiff", dir.path("rx.tif")}));
    ScriptedDte dte;
    ASSERT_TRUE(dte.open(dir.path("modem")));
    connect(dte, n, "0,5,0,2,0,0,0,0");
    const Bitmap page = makeTestPage(120, 3);
    const std::string data = stuff(encodeT4(page, dir.path("page.tif")));

    EXPECT_NE(dte.command("AT+FDT").find(n.dcs + "0,5,"), std::string::npos);
    dte.send(data);
    if (n.cls == "2") {
        dte.send("\x10\x03");
        dte.readFinal();
        // Here the first page ends with AT+FET=1 or DLE ';', unlike the other test, and the first
        // capability changes to 1 before the next AT+FDT, whose DCS must show it.
        EXPECT_TRUE(endsWith(dte.command("AT+FET=1"), "\r\nOK\r\n"));
    } else {
        dte.send("\x10;");
        EXPECT_TRUE(endsWith(dte.readFinal(), "\r\nOK\r\n"));
    }
    EXPECT_TRUE(endsWith(dte.command(n.caps + "=1"), "\r\nOK\r\n"));
    const std::string second = dte.command("AT+FDT");
    EXPECT_NE(second.find(n.dcs + "1,5,"), std::string::npos) << second;
    dte.send(data);
    if (n.cls == "2") {
        dte.send("\x10\x03");
        dte.readFinal();
        EXPECT_NE(dte.command("AT+FET=2").find(n.hangup), std::string::npos);
    } else {
        dte.send("\x10.");
        EXPECT_NE(dte.readFinal().find(n.hangup), std::string::npos);
    }
    dte.close();
    EXPECT_EQ(vm.wait(), 0);
    const auto received = readTiff(dir.path("rx.tif"));
    ASSERT_EQ(received.size(), 2u);
    // The vertical resolutions follow the first capability value: 0 gives about 98, 1 about 196.
    EXPECT_NEAR(received[0].yResolution, 98, 2);
    EXPECT_NEAR(received[1].yResolution, 196, 2);
    // Only the second page's pixels are compared.
    EXPECT_TRUE(containsPage(received[1].image, page, 0));
}

// The generator maps "2.0" to Class20 because gtest parameter names may contain only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Classes, Class2Send, ::testing::Values("2", "2.0"),
                         [](const auto& info) { return info.param == "2" ? "Class2" : "Class20"; });

} // namespace
