// The Class 1 remote's capabilities and error correction, seen by a scripted sender: the DIS
// offers or withholds 2-D coding, T.6 and ECM as told; an MR page and ECM pages arrive whole;
// chosen ECM frames arrive spoilt, so the remote asks for them again (PPR) until the sender
// continues to correct (CTC); the report says how each page came.
#include <gtest/gtest.h>

#include "class1_dte.h"
#include "vmodem_harness.h"

using namespace vmtest;

namespace {

constexpr int kDis = 0x80;
constexpr int kCfr = 0x84;
constexpr int kMcf = 0x8c;
constexpr int kEop = 0x2e;
constexpr int kBit2d = 16;
constexpr int kBitEcm = 27;
constexpr int kBitT6 = 31;

struct Call {
    TempDir dir;
    VmodemProcess vm;
    ScriptedDte dte;

    bool start(std::vector<std::string> args)
    {
        const std::vector<std::string> common{"--speed",
                                              "5",
                                              "--calls",
                                              "1",
                                              "--timeout",
                                              "120",
                                              "--verbose",
                                              "--tiff",
                                              dir.path("rx.tif"),
                                              "--report",
                                              dir.path("report.json")};
        args.insert(args.end(), common.begin(), common.end());
        return vm.start(dir.path("modem"), args) && dte.open(dir.path("modem"));
    }
    // DCN, hang up, and the one report line.
    std::string finish()
    {
        dte.command("AT+FTH=3");
        dte.send(hdlc({0xff, 0x13, 0xfb}));
        dte.readFinal();
        dte.command("ATH0");
        dte.close();
        EXPECT_EQ(vm.wait(), 0);
        const auto report = readLines(dir.path("report.json"));
        return report.size() == 1 ? report[0] : std::string();
    }
};

struct DisCase {
    std::vector<std::string> args;
    bool mr, ecm, t6;
};

TEST(Class1Capabilities, DisOffersWhatTheOptionsAllow)
{
    const DisCase cases[] = {
        {{}, true, true, true},
        {{"--no-mr"}, false, true, true},
        {{"--no-mmr"}, true, true, false},
        {{"--no-ecm"}, true, false, false}, // T.6 needs ECM
        {{"--no-mr", "--no-mmr", "--no-ecm"}, false, false, false},
    };
    for (const DisCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Call call;
        ASSERT_TRUE(call.start(c.args));
        const auto frames = dialAndReadDis(call.dte);
        ASSERT_FALSE(frames.empty());
        const std::string& dis = frames.back();
        ASSERT_EQ(fcf(dis), kDis);
        EXPECT_EQ(frameBit(dis, kBit2d), c.mr);
        EXPECT_EQ(frameBit(dis, kBitEcm), c.ecm);
        EXPECT_EQ(frameBit(dis, kBitT6), c.t6);
        call.dte.command("ATH0");
        call.dte.close();
        EXPECT_EQ(call.vm.wait(), 0);
    }
}

TEST(Class1Coding, MrPageWithoutEcm)
{
    Call call;
    ASSERT_TRUE(call.start({"--no-ecm"}));
    ASSERT_FALSE(dialAndReadDis(call.dte).empty());
    // 9600 bit/s V.29, fine, 2-D coding (bit 16), 1728 pixels, A4, no ECM.
    ASSERT_EQ(sendDcsAndTrain(call.dte, {0x00, 0xc6, 0xf8, 0x00}), kCfr);
    const Bitmap page = makeTestPage(300, 3);
    const auto data = encodeT4(page, call.dir.path("page.tif"), LineCoding::MR);
    ASSERT_TRUE(endsWith(call.dte.command("AT+FTM=96"), "CONNECT\r\n"));
    call.dte.send(stuff(data) + "\x10\x03");
    ASSERT_TRUE(endsWith(call.dte.readFinal(60000ms), "OK\r\n"));
    EXPECT_EQ(fcf(commandFrame(call.dte, {0xff, 0x13, kEop | 1})), kMcf);

    const std::string report = call.finish();
    EXPECT_EQ(jsonString(report, "result"), "ok") << report;
    EXPECT_NE(report.find(R"("page_modes":[{"coding":"MR","ecm":false,"frame_size":0}])"), std::string::npos) << report;
    EXPECT_EQ(jsonNumber(report, "ppr_sent"), 0);
    const auto received = readTiff(call.dir.path("rx.tif"));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(containsPage(received[0].image, page, 0)) << describeDifference(received[0].image, page);
}

struct SpoilCase {
    const char* name;
    int frameSize;
    int framesPerBlock;
    std::vector<std::string> args;
    std::vector<std::vector<int>> asked; // frame numbers of each PPR
    int ctcs;
    bool eor = false; // the sender ends the retransmission after four PPRs
};

TEST(Class1Ecm, SpoiltFramesAreAskedForAgain)
{
    const SpoilCase cases[] = {
        // Partial pages of 4 frames: frame 1 of the first and frame 0 of the second are spoilt once.
        {"two partial pages", 256, 4, {"--ecm-spoil", "1:1,1:2:0"}, {{1}, {0}}, 0},
        // One partial page of 64-octet frames; frame 2 stays spoilt through four PPRs, then CTC.
        {"continue to correct", 64, 256, {"--ecm-spoil", "1:2", "--ecm-spoil-rounds", "4"}, {{2}, {2}, {2}, {2}}, 1},
        // The same, but the sender gives up on the frame: EOR, answered ERR.
        {"end of retransmission",
         64,
         256,
         {"--ecm-spoil", "1:2", "--ecm-spoil-rounds", "9"},
         {{2}, {2}, {2}, {2}},
         0,
         true},
    };
    for (const SpoilCase& c : cases) {
        SCOPED_TRACE(c.name);
        Call call;
        ASSERT_TRUE(call.start(c.args));
        ASSERT_TRUE(endsWith(call.dte.command("AT+FCLASS=1"), "OK\r\n"));
        EXPECT_NE(call.dte.command("AT+FTH=?").find(",96,"), std::string::npos) << "frames at high speed";
        ASSERT_FALSE(dialAndReadDis(call.dte).empty());
        // 9600 bit/s V.29, fine, ECM (bit 27) with T.6 coding (bit 31), 64-octet frames (bit 28).
        const std::uint8_t octet4 = 0x44 | (c.frameSize == 64 ? 0x08 : 0x00);
        ASSERT_EQ(sendDcsAndTrain(call.dte, {0x00, 0x46, 0xf8, octet4}), kCfr);
        const Bitmap page = makeTestPage(300, 5);
        const auto data = encodeT4(page, call.dir.path("page.tif"), LineCoding::MMR);
        ASSERT_GT(data.size(), static_cast<std::size_t>(c.frameSize * 6)) << "the page fills two partial pages";
        EcmSender sender(call.dte, c.frameSize, c.framesPerBlock, c.eor);
        const EcmSender::Result r = sender.sendPage(data, 0, kEop);
        EXPECT_TRUE(r.confirmed) << r.failure;
        EXPECT_EQ(r.asked, c.asked);
        EXPECT_EQ(r.ctcs, c.ctcs);
        EXPECT_EQ(r.eors, c.eor ? 1 : 0);

        const std::string report = call.finish();
        const std::string mode =
            R"("page_modes":[{"coding":"MMR","ecm":true,"frame_size":)" + std::to_string(c.frameSize) + "}]";
        EXPECT_NE(report.find(mode), std::string::npos) << report;
        EXPECT_EQ(jsonNumber(report, "ppr_sent"), static_cast<long>(c.asked.size()));
        EXPECT_EQ(jsonNumber(report, "frames_spoilt"), static_cast<long>(c.asked.size()));
        EXPECT_EQ(jsonNumber(report, "ctc_received"), c.ctcs);
        EXPECT_EQ(jsonNumber(report, "eor_received"), c.eor ? 1 : 0);
        // After EOR-EOP and its ERR, spandsp's receiver waits for more image data and takes the
        // sender's DCN for an error; the page lacks the frame given up on.
        if (c.eor)
            continue;
        EXPECT_EQ(jsonString(report, "result"), "ok") << report;
        const auto received = readTiff(call.dir.path("rx.tif"));
        ASSERT_EQ(received.size(), 1u);
        EXPECT_TRUE(containsPage(received[0].image, page, 0)) << describeDifference(received[0].image, page);
    }
}

// A sender slow to give its next frame: the modem keeps the line going with flags, as a DCE does,
// and every frame arrives (zeros between a flag and the frame it opens would spoil the frame).
TEST(Class1Ecm, FramesOfASlowSenderAllArrive)
{
    Call call;
    ASSERT_TRUE(call.start({}));
    ASSERT_FALSE(dialAndReadDis(call.dte).empty());
    // 9600 bit/s V.29, fine, ECM with T.6 coding, 64-octet frames.
    ASSERT_EQ(sendDcsAndTrain(call.dte, {0x00, 0x46, 0xf8, 0x4c}), kCfr);
    const Bitmap page = makeTestPage(300, 5);
    const auto data = encodeT4(page, call.dir.path("page.tif"), LineCoding::MMR);
    EcmSender sender(call.dte, 64, 256);
    sender.pauseBeforeEachFrame(100ms); // half a second of line time
    const EcmSender::Result r = sender.sendPage(data, 0, kEop);
    EXPECT_TRUE(r.confirmed) << r.failure;
    EXPECT_TRUE(r.asked.empty()) << "the remote asked for " << ::testing::PrintToString(r.asked) << " again";

    const std::string report = call.finish();
    EXPECT_EQ(jsonString(report, "result"), "ok") << report;
    EXPECT_EQ(jsonNumber(report, "ppr_sent"), 0) << report;
    const auto received = readTiff(call.dir.path("rx.tif"));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(containsPage(received[0].image, page, 0)) << describeDifference(received[0].image, page);
}

} // namespace
