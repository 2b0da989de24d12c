// Class 1 calls with error correction (T.30 Annex A) and MR, against a scripted modem: the
// coding negotiated from the DIS, partial pages of numbered frames, PPR with the frames sent
// again, CTC after four PPRs, RNR, and a DCN in the middle.

#include "engine_fixture.h"

#include "fax/engine/awfax_class1.h"
#include "fax/engine/awfax_coding.h"

#include <algorithm>

namespace {

// DIS: 9600 and below, normal resolution, 1728 pixels; its third byte says more bytes follow,
// the fourth carries ECM (bit 27) and T.6 (bit 31).
std::string disWith(std::uint8_t byte1, std::uint8_t byte3)
{
    return Hdlc({0xFF, 0x13, 0x80, 0x00, byte1, 0xF0, byte3});
}
const std::string kDisEcm = disWith(0x2C, 0x04);

// A page of `lines` white lines stored as line records, with its end-of-page record.
std::string recordLines(int lines)
{
    std::string out;
    for (int i = 0; i < lines; ++i)
        out += std::string("\x06\x00", 2) + kWhiteLine;
    const std::string rtc("\x00\x08\x80\x00\x08\x80\x00\x08\x80", 9);
    return out + std::string(1, static_cast<char>(rtc.size())) + std::string(1, '\0') + rtc;
}

// The ECM page of a call without a header: the 8 blank top lines and the page's lines in MH,
// then RTC.
std::size_t ecmMhBytes(int lines)
{
    return static_cast<std::size_t>(PhysicalTopMargin + lines) * kWhiteLine.size() + 9;
}

// A frame as the script shows it: its bytes when short, else their count.
std::string frameToken(std::size_t dataBytes)
{
    if (dataBytes + 4 <= 32)
        return "[FF 03 06 *";
    return "[" + std::to_string(dataBytes + 4) + " bytes]";
}

std::string ppsToken(const std::string& post, int page, int block, int frames)
{
    char text[64];
    std::snprintf(text, sizeof text, "[FF 13 BF %s %02X %02X %02X]", post.c_str(), page, block, frames - 1);
    return text;
}

std::string pprReply(std::initializer_list<int> frames)
{
    std::vector<std::uint8_t> bytes{0xFF, 0x13, 0xBC};
    std::vector<std::uint8_t> map(32, 0);
    for (int f : frames)
        map[static_cast<std::size_t>(f / 8)] |= static_cast<std::uint8_t>(1 << (f % 8));
    bytes.insert(bytes.end(), map.begin(), map.end());
    return kConnect + Hdlc(bytes) + kOK;
}

class EcmCall : public EngineTest
{
protected:
    // A call of one page of `lines` white lines, ECM with 64-octet frames and MH inside it.
    void start(int lines, const std::string& dcs = "[FF 13 83 00 06 F8 0C]", int pages = 1)
    {
        WriteApf(file, std::vector<ApfPage>(static_cast<std::size_t>(pages), {apfLengthPrefixed, recordLines(lines)}));
        modem.Recipients = {{"5551234", file, ""}};
        fSetModemFeatures(fax, 9600, '1');
        fSetLineCoding(fax, TLineCoding::MH);
        fSetEcmFrameSize(fax, 64);
        fSetHeaderText(fax, "");
        Class1Prepare();
        Class1Dial("5551234", kDisEcm);
        Class1Train(dcs);
    }
    // One burst at `code`: the frames (by their data sizes), then the three RCPs.
    void burst(const std::vector<std::size_t>& frames, const std::string& code = "96")
    {
        modem.Add({{"AT+FTH=" + code, kConnect}});
        for (std::size_t size : frames)
            modem.Add({{frameToken(size), kConnect}});
        modem.Add({{"[FF 03 86]", kConnect}, {"[FF 03 86]", kConnect}, {"[FF 13 86]", kOK, 300}});
    }
    void command(const std::string& token, const std::string& answer)
    {
        modem.Add({{"AT+FTH=3", kConnect}, {token, kOK}, {"AT+FRH=3", answer, 300}});
    }
    // The frame numbers of the frames sent, in order.
    std::vector<int> frameNumbers() const
    {
        std::vector<int> out;
        for (const std::string& block : modem.DataBlocks)
            if (block.size() > 4 && static_cast<std::uint8_t>(block[2]) == 0x06)
                out.push_back(static_cast<std::uint8_t>(block[3]));
        return out;
    }
};

} // namespace

// What the DIS offers and the user allows chooses the coding; the DCS says it.
TEST(EcmNegotiation, CodingFromTheOfferAndTheChoice)
{
    struct Row {
        const char* name;
        TLineCoding choice;
        bool wantEcm;
        std::uint8_t byte1, byte3; // DIS bytes: 2-D in byte 1 (0x80), ECM 0x04 and T.6 0x40 in byte 3
        TLineCoding coding;
        bool ecm;
        const char* dcsTail; // DCS bytes 1 and 3
    };
    const Row rows[] = {
        {"auto, all offered", TLineCoding::Auto, true, 0xAC, 0x44, TLineCoding::MMR, true, "06 44"},
        {"auto, no ECM wish", TLineCoding::Auto, false, 0xAC, 0x44, TLineCoding::MR, false, "86 00"},
        {"auto, no T.6", TLineCoding::Auto, true, 0xAC, 0x04, TLineCoding::MR, true, "86 04"},
        {"auto, MH only", TLineCoding::Auto, true, 0x2C, 0x00, TLineCoding::MH, false, "06 00"},
        {"T.6 without ECM is no T.6", TLineCoding::Auto, true, 0xAC, 0x40, TLineCoding::MR, false, "86 00"},
        {"mr asked, MMR offered", TLineCoding::MR, true, 0xAC, 0x44, TLineCoding::MR, true, "86 04"},
        {"mmr asked, no 2-D at all", TLineCoding::MMR, true, 0x2C, 0x00, TLineCoding::MH, false, "06 00"},
        {"mh asked", TLineCoding::MH, true, 0xAC, 0x44, TLineCoding::MH, true, "06 04"},
        {"mh, no ECM: the plain call", TLineCoding::MH, false, 0xAC, 0x44, TLineCoding::MH, false, "06 00"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string fif{'\x00', static_cast<char>(r.byte1), '\xF0', static_cast<char>(r.byte3)};
        const SessionCoding s = ChooseSessionCoding(r.choice, r.wantEcm, ParseDis(fif), true);
        EXPECT_EQ(s.Coding, r.coding);
        EXPECT_EQ(s.Ecm, r.ecm);
        DcsCoding d{s.Coding == TLineCoding::MR, s.Ecm, false, s.Coding == TLineCoding::MMR};
        const auto dcs = BuildDcsFif(0x04, false, 0, false, false, d);
        char tail[8];
        std::snprintf(tail, sizeof tail, "%02X %02X", dcs[1], dcs[3]);
        EXPECT_EQ(std::string(tail), r.dcsTail);
    }
    // Pages kept as one coded stream can only go as they are.
    const std::string all{'\x00', '\xAC', '\xF0', '\x44'};
    EXPECT_EQ(ChooseSessionCoding(TLineCoding::Auto, true, ParseDis(all), false).Coding, TLineCoding::MH);
}

// One partial page: every frame numbered from 0, the last one short, PPS-EOP counting them.
TEST_F(EcmCall, OnePartialPage)
{
    start(20);
    burst({64, 64, ecmMhBytes(20) - 128});
    command(ppsToken("2F", 0, 0, 3), FrameReply(0x8C));
    Class1Release();
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, 0);
    EXPECT_EQ(modem.RowsLeft(), 0u);
    EXPECT_EQ(frameNumbers(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(modem.Params(FaxMsgLog).back(), lfaxTransmitOk);
}

// A page of more than 256 frames: PPS-NULL closes the first partial page, PPS-EOP the second.
TEST_F(EcmCall, SeveralPartialPages)
{
    const int lines = 3000;
    const std::size_t total = ecmMhBytes(lines);
    start(lines);
    burst(std::vector<std::size_t>(256, 64));
    command(ppsToken("00", 0, 0, 256), FrameReply(0x8C));
    const std::size_t left = total - 256 * 64;
    std::vector<std::size_t> second(left / 64, 64);
    if (left % 64)
        second.push_back(left % 64);
    burst(second);
    command(ppsToken("2F", 0, 1, static_cast<int>(second.size())), FrameReply(0x8C));
    Class1Release();
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, 0);
    EXPECT_EQ(modem.RowsLeft(), 0u);
}

// Three pages: each is coded into memory before its frames go. The status stays with the page
// whose frames are on the line until the receiver's MCF, counts none of it while it is coded,
// and gives its coded size as its length.
TEST_F(EcmCall, TheStatusFollowsTheFramesOnTheLine)
{
    start(20, "[FF 13 83 00 06 F8 0C]", 3);
    for (int page = 0; page < 3; ++page) {
        burst({64, 64, ecmMhBytes(20) - 128});
        command(ppsToken(page < 2 ? "4F" : "2F", page, 0, 3), FrameReply(0x8C));
    }
    Class1Release();
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, 0);
    EXPECT_EQ(PageSteps(modem),
              (std::vector<std::string>{"sending 1", "post-page 1", "accepted 1", "sending 2", "post-page 2",
                                        "accepted 2", "sending 3", "post-page 3", "accepted 3"}));
    std::vector<std::int32_t> firstCounts;
    for (const ScriptedModem::PageReport& r : modem.PageReports) {
        if (r.Length == 0)
            continue;
        EXPECT_EQ(r.Length, static_cast<std::int32_t>(ecmMhBytes(20))) << "page " << r.Page;
        if (static_cast<std::size_t>(r.Page) > firstCounts.size())
            firstCounts.push_back(r.Bytes);
    }
    EXPECT_EQ(firstCounts, (std::vector<std::int32_t>{0, 0, 0}));
}

// PPR names frames 0 and 2: only those go again, then the same PPS.
TEST_F(EcmCall, PprSendsTheNamedFramesAgain)
{
    start(20);
    burst({64, 64, ecmMhBytes(20) - 128});
    command(ppsToken("2F", 0, 0, 3), pprReply({0, 2}));
    burst({64, ecmMhBytes(20) - 128});
    command(ppsToken("2F", 0, 0, 3), FrameReply(0x8C));
    Class1Release();
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, 0);
    EXPECT_EQ(frameNumbers(), (std::vector<int>{0, 1, 2, 0, 2}));
}

// Four PPRs for one partial page: CTC with the next rate down (bits 1-16 of a DCS for 7200),
// CTR, and the frame goes again after a long training at that rate.
TEST_F(EcmCall, FourPprsContinueToCorrectALowerRate)
{
    modem = ScriptedModem();
    Restart();
    start(20);
    burst({64, 64, ecmMhBytes(20) - 128});
    for (int i = 0; i < 4; ++i) {
        command(ppsToken("2F", 0, 0, 3), pprReply({1}));
        if (i < 3)
            burst({64});
    }
    command("[FF 13 13 00 0E]", FrameReply(0xC4));
    burst({64}, "72");
    command(ppsToken("2F", 0, 0, 3), FrameReply(0x8C));
    Class1Release();
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, 0);
    EXPECT_EQ(Cd(fax).SessionBPS, 7200);
}

// RNR: the receiver is asked again (RR) until it answers.
TEST_F(EcmCall, ReceiverNotReadyIsAskedAgain)
{
    start(20);
    burst({64, 64, ecmMhBytes(20) - 128});
    command(ppsToken("2F", 0, 0, 3), FrameReply(0xEC));
    command("[FF 13 6F]", FrameReply(0xEC));
    command("[FF 13 6F]", FrameReply(0x8C));
    Class1Release();
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, 0);
}

// A DCN in answer to the PPS ends the call as the remote's disconnect.
TEST_F(EcmCall, DcnDuringEcmEndsTheCall)
{
    start(20);
    burst({64, 64, ecmMhBytes(20) - 128});
    command(ppsToken("2F", 0, 0, 3), FrameReply(0xFA));
    modem.Add({{"ATH0", kOK}});
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, kRemoteDisconnected);
    EXPECT_EQ(modem.Params(FaxMsgLog).back(), lfaxTransmitFail);
}

// MR on the line: the DCS says 2-D, and the page's rows go as MR records (tag bits 1, 0, 1 ...
// at normal resolution, K = 2).
TEST_F(EngineTest, Class1MrCodesThePageAgain)
{
    WriteApf(file, {{apfLengthPrefixed, recordLines(4)}});
    modem.Recipients = {{"5551234", file, ""}};
    fSetLineCoding(fax, TLineCoding::MR);
    fSetHeaderText(fax, "");
    Class1Prepare();
    Class1Dial("5551234", Hdlc({0xFF, 0x13, 0x80, 0x00, 0xAC, 0x70}));
    Class1Train("[FF 13 83 00 86 F8 00]");
    Class1Page("96", "[FF 13 2F]");
    Class1Release();
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, 0);
    EXPECT_EQ(Cd(fax).SessionCoding, TLineCoding::MR);
    // 12 white lines (8 blank, 4 of the page) as MR records, K = 2: a one-dimensional record
    // (EOL, tag 1, the white run of 1728) then a two-dimensional one (EOL, tag 0, V0); the fill
    // that keeps the modem's buffer up goes between records; RTC's EOLs carry tag 1.
    const std::string pair = std::string("\x00\xC0\xB2\x59\x01", 5) + std::string("\x00\x40\x01", 3);
    std::string rtc;
    for (int i = 0; i < 6; ++i)
        rtc += std::string("\x00\xC0", 2);
    EXPECT_EQ(modem.DataBlocks[3], pair + pair + pair + pair + std::string(DefBufferMinimum, '\0') + pair + pair + rtc);
}

// A modem that cannot send frames at the page rate refuses the burst: the page goes again
// without ECM, after a training whose DCS says so.
TEST_F(EcmCall, AModemWithoutHighSpeedFramesSendsWithoutEcm)
{
    start(20);
    modem.Add({{"AT+FTH=96", Line("ERROR")}});
    Class1Train("[FF 13 83 00 06 F8 00]");
    Class1Page("96", "[FF 13 2F]");
    Class1Release();
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, 0);
    EXPECT_EQ(modem.RowsLeft(), 0u);
    EXPECT_FALSE(Cd(fax).SessionECM);
    EXPECT_EQ(Cd(fax).SessionCoding, TLineCoding::MH);
}
