// A scripted Class 1 sender runs the whole T.30 procedure against the spandsp receiver behind
// T.31, and makes the mistakes T.31 is touchy about: a frame sent before the modem's CONNECT,
// and page data larger than T.31's buffer written in one go.
#include <gtest/gtest.h>

#include <thread>

#include "class1_dte.h"
#include "vmodem_harness.h"

using namespace vmtest;

namespace {

TEST(Class1Scripted, WholeCallWithAnEarlyFrameAndABigPageWrite)
{
    TempDir dir;
    VmodemProcess vm;
    ASSERT_TRUE(vm.start(dir.path("modem"), {"--speed", "5", "--calls", "1", "--timeout", "120", "--tiff",
                                             dir.path("rx.tif"), "--report", dir.path("report.json")}));
    ScriptedDte dte;
    ASSERT_TRUE(dte.open(dir.path("modem")));
    ASSERT_TRUE(endsWith(dte.command("ATE0Q0V1X4S0=0S2=43"), "OK\r\n"));
    EXPECT_NE(dte.command("AT+FCLASS=?").find("0,1,2,2.0"), std::string::npos);
    ASSERT_TRUE(endsWith(dte.command("AT+FCLASS=1"), "OK\r\n"));
    EXPECT_NE(dte.command("AT+FTM=?").find("96"), std::string::npos);

    // The answering machine's first frames follow the CONNECT of the dial.
    const auto phaseB = receiveFrames(dte, dte.command("ATDT5551234", 60000ms));
    ASSERT_FALSE(phaseB.empty());
    EXPECT_EQ(fcf(phaseB.back()), 0x80) << "the last frame is DIS";

    // TSI, and DCS at once behind it, without waiting for the CONNECT between them.
    ASSERT_TRUE(endsWith(dte.command("AT+FTH=3"), "CONNECT\r\n"));
    // TSI for "XYZ1234": 20 bytes, blanks first, then the ID from its last character.
    const std::string tsi = std::string("\xff\x03\x43") + std::string(13, ' ') + "4321ZYX" + "\x10\x03";
    const std::string dcs = hdlc({0xff, 0x13, 0x83, 0x00, 0x46, 0xf8, 0x00});
    dte.send(tsi + dcs);
    std::string sent = dte.readFinal();
    EXPECT_TRUE(endsWith(sent, "CONNECT\r\n")) << "the modem is ready for the second frame";
    sent += dte.readFinal();
    EXPECT_TRUE(endsWith(sent, "OK\r\n")) << sent;

    // Training check: 1.5 s of zeros at 9600 bit/s.
    ASSERT_TRUE(endsWith(dte.command("AT+FTM=96"), "CONNECT\r\n"));
    dte.send(std::string(1800, '\0') + "\x10\x03");
    EXPECT_TRUE(endsWith(dte.readFinal(), "OK\r\n"));
    const auto cfr = receiveFrames(dte, dte.command("AT+FRH=3"));
    ASSERT_EQ(cfr.size(), 1u);
    ASSERT_EQ(fcf(cfr[0]), 0x84) << "CFR";

    // The page, written in one go although it is larger than T.31's buffer.
    const Bitmap page = makeTestPage(400, 4);
    const auto data = encodeT4(page, dir.path("page.tif"));
    ASSERT_GT(data.size(), 4096u);
    ASSERT_TRUE(endsWith(dte.command("AT+FTM=96"), "CONNECT\r\n"));
    dte.send(stuff(data) + "\x10\x03");
    EXPECT_TRUE(endsWith(dte.readFinal(60000ms), "OK\r\n"));

    ASSERT_TRUE(endsWith(dte.command("AT+FTH=3"), "CONNECT\r\n"));
    dte.send(hdlc({0xff, 0x13, 0x2f})); // EOP
    EXPECT_TRUE(endsWith(dte.readFinal(), "OK\r\n"));
    const auto mcf = receiveFrames(dte, dte.command("AT+FRH=3"));
    ASSERT_EQ(mcf.size(), 1u);
    EXPECT_EQ(fcf(mcf[0]), 0x8c) << "MCF";
    ASSERT_TRUE(endsWith(dte.command("AT+FTH=3"), "CONNECT\r\n"));
    dte.send(hdlc({0xff, 0x13, 0xfb})); // DCN
    EXPECT_TRUE(endsWith(dte.readFinal(), "OK\r\n"));
    EXPECT_TRUE(endsWith(dte.command("ATH0"), "OK\r\n"));
    dte.close();
    EXPECT_EQ(vm.wait(), 0);

    const auto report = readLines(dir.path("report.json"));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(jsonString(report[0], "result"), "ok") << report[0];
    EXPECT_EQ(jsonString(report[0], "class"), "1");
    EXPECT_EQ(jsonNumber(report[0], "pages"), 1);
    EXPECT_EQ(jsonNumber(report[0], "bit_rate"), 9600);
    EXPECT_EQ(jsonString(report[0], "station_id"), "XYZ1234");
    EXPECT_EQ(jsonNumber(report[0], "frames_sent_early"), 1);
    EXPECT_EQ(jsonNumber(report[0], "underruns"), 0);
    const auto received = readTiff(dir.path("rx.tif"));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(containsPage(received[0].image, page, 0)) << describeDifference(received[0].image, page);
}

} // namespace
