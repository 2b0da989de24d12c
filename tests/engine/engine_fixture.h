#pragma once

// A session record over a scripted modem, and the scripts of a plain Class 1 call.

#include "apf_fixture.h"
#include "scripted_modem.h"

#include "fax/engine/awfax.h"

#include <gtest/gtest.h>

#include <memory>

inline const std::string kOK = Line("OK");
inline const std::string kConnect = Line("CONNECT");

// DIS: 9600 (V.29 and V.27 ter) and 14400, normal resolution, 1728 pixels, scan time 0.
inline const std::string kDis = Hdlc({0xFF, 0x13, 0x80, 0x00, 0x2C, 0x70});
inline const std::string kCsi = Hdlc({0xFF, 0x03, 0x40, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                      ' ',  ' ',  ' ',  ' ', ' ', ' ', ' ', ' ', '3', '2', '1'});
inline std::string FrameReply(std::uint8_t fcf)
{
    return kConnect + Hdlc({0xFF, 0x13, fcf}) + kOK;
}

// The page steps the status reported, each once in a row ("sending 1", "post-page 1",
// "accepted 1", "rejected 1"), checking that no report counted more of a page than its length.
inline std::vector<std::string> PageSteps(const ScriptedModem& m)
{
    std::vector<std::string> steps;
    for (const ScriptedModem::PageReport& r : m.PageReports) {
        EXPECT_TRUE(r.Bytes >= 0 && (r.Length == 0 || r.Bytes <= r.Length))
            << r.Bytes << " bytes of " << r.Length << ", page " << r.Page;
        const char* what = r.Progress == fpSendPage         ? "sending "
                           : r.Progress == fpSendPageStatus ? "post-page "
                           : r.Progress == fpPageOK         ? "accepted "
                           : r.Progress == fpPageError      ? "rejected "
                                                            : nullptr;
        if (!what)
            continue;
        const std::string step = what + std::to_string(r.Page);
        if (steps.empty() || steps.back() != step)
            steps.push_back(step);
    }
    return steps;
}

class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(fInitC12Telvane(fax, Str20("Station"), &modem, &modem), 0);
        file = (dir.Path / "FAX.APF").string();
    }
    void TearDown() override { fDoneC12Telvane(fax); }

    TC12Telvane& T() { return Tx(fax); }

    // A new session on a new modem, for the next row of a table of calls.
    void Restart()
    {
        fDoneC12Telvane(fax);
        modem = ScriptedModem();
        ASSERT_EQ(fInitC12Telvane(fax, Str20("Station"), &modem, &modem), 0);
    }

    // The polled preparation for a Class 1 modem answering "0,1" and 24..96.
    void Class1Prepare()
    {
        modem.Add({
            {"ATE0Q0V1X4S0=0S2=43", kOK},
            {"AT+FCLASS=?", Line("0,1") + kOK},
            {"ATE0Q0V1X4S0=0S2=43", kOK},
            {"AT+FCLASS=1", kOK},
            {"AT+FTM=?", Line("24,48,72,96") + kOK},
        });
    }
    // Class select, dial, and the answering fax's CSI and DIS.
    void Class1Dial(const std::string& number = "5551234", const std::string& dis = kDis)
    {
        modem.Add({
            {"AT+FCLASS=1", kOK},
            {"ATDT" + number, kConnect + kCsi + kOK, 2000},
            {"AT+FRH=3", kConnect + dis + kOK},
        });
    }
    // TSI, DCS, training at 9600 and the CFR.
    void Class1Train(const std::string& dcs = "[FF 13 83 00 06 F8 00]", const std::string& modulation = "96",
                     const std::string& tcf = "[1728 bytes]")
    {
        modem.Add({
            {"AT+FTH=3", kConnect},
            {"[FF 03 43 *", kConnect},
            {dcs, kOK},
            {"AT+FTM=" + modulation, kConnect},
            {tcf, kOK, 1500},
            {"AT+FRH=3", FrameReply(0x84)},
        });
    }
    // One page (page modulation `modulation`), the post-page message `post` and the answer.
    void Class1Page(const std::string& modulation, const std::string& post, std::uint8_t answer = 0x8C)
    {
        modem.Add({
            {"AT+FTM=" + modulation, kConnect},
            {"[*", kOK, 500},
            {"AT+FTH=3", kConnect},
            {post, kOK},
            {"AT+FRH=3", FrameReply(answer), 300},
        });
    }
    // A whole Class 1 call of one page at 9600, from the polled preparation to the release.
    void Class1Call()
    {
        Class1Prepare();
        Class1Dial();
        Class1Train();
        Class1Page("96", "[FF 13 2F]");
        Class1Release();
    }
    void Class1Release()
    {
        modem.Add({
            {"AT+FTH=3", kConnect},
            {"[FF 13 FB]", kOK},
            {"ATH", kOK},
        });
    }

    TempDir dir;
    std::string file;
    ScriptedModem modem;
    TFaxRec* fax = nullptr;
};
