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

// A DTE slow to listen: the remote's DIS is complete before AT+FRH asks for it. A modem answers
// with one CONNECT, the frame and OK, and takes commands again.
TEST(Class1Scripted, ADteLateToListenGetsTheFrameOnceAndGoesOn)
{
    TempDir dir;
    VmodemProcess vm;
    ASSERT_TRUE(vm.start(dir.path("modem"),
                         {"--speed", "1", "--calls", "1", "--timeout", "60", "--report", dir.path("report.json")}));
    ScriptedDte dte;
    ASSERT_TRUE(dte.open(dir.path("modem")));
    ASSERT_TRUE(endsWith(dte.command("ATE0Q0V1X4S0=0S2=43"), "OK\r\n"));
    ASSERT_TRUE(endsWith(dte.command("AT+FCLASS=1"), "OK\r\n"));
    // The remote's CSI, with its DIS behind it in the same transmission.
    ASSERT_TRUE(endsWith(dte.command("ATDT5551234", 60000ms), "CONNECT\r\n"));
    const std::string csi = dte.readFinal();
    ASSERT_EQ(fcf(frameIn(csi)), 0x40) << "CSI";
    ASSERT_TRUE(endsWith(csi, "OK\r\n"));
    // The DIS (a third of a second) goes by; the remote waits three seconds for the answer.
    std::this_thread::sleep_for(1500ms);
    std::string dis = dte.command("AT+FRH=3");
    if (endsWith(dis, "CONNECT\r\n"))
        dis += dte.readFinal();
    EXPECT_EQ(fcf(frameIn(dis)), 0x80) << "DIS";
    EXPECT_TRUE(endsWith(dis, "OK\r\n")) << dis;
    std::size_t connects = 0;
    for (std::size_t at = dis.find("CONNECT"); at != std::string::npos; at = dis.find("CONNECT", at + 1))
        ++connects;
    EXPECT_EQ(connects, 1u) << dis;

    ASSERT_TRUE(endsWith(dte.command("AT+FTH=3"), "CONNECT\r\n")) << "the modem takes commands again";
    dte.send(hdlc({0xff, 0x13, 0xfb})); // DCN
    EXPECT_TRUE(endsWith(dte.readFinal(), "OK\r\n"));
    EXPECT_TRUE(endsWith(dte.command("ATH0"), "OK\r\n"));
    dte.close();
    EXPECT_EQ(vm.wait(), 0);
}

} // namespace
