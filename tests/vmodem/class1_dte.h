// A scripted Class 1 sender's tools: HDLC frames through T.31 (+FTH/+FRH), and an ECM page sent
// as T.30 Annex A has it, in partial pages, with the frames the receiver asks for sent again.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "vmodem_harness.h"

namespace vmtest {

// Cuts the frame out of "...CONNECT\r\n<frame> DLE ETX\r\nOK\r\n" and removes DLE stuffing.
std::string frameIn(const std::string& text);
// The frame's FCF without the X bit; -1 when it has none.
int fcf(const std::string& frame);
// The octets DLE-stuffed and ended with DLE ETX, as the DTE sends a frame.
std::string hdlc(const std::vector<std::uint8_t>& bytes);
std::string hdlc(std::initializer_list<int> bytes);
// Reads frames with AT+FRH=3 until the final one; `first` is the answer to the command that
// brought the first. Returns the frames seen.
std::vector<std::string> receiveFrames(ScriptedDte& dte, std::string first);

// Dials and reads the remote's first frames; returns them (the last should be the DIS).
std::vector<std::string> dialAndReadDis(ScriptedDte& dte);
// A DIS/DCS bit as T.30 numbers them (from 1, in the FIF).
bool frameBit(const std::string& frame, int n);
// Sends DCS with this FIF (9600 bit/s V.29 in its rate bits), then the training check at 9600;
// returns the FCF of the answer (CFR 0x84 when all went well).
int sendDcsAndTrain(ScriptedDte& dte, const std::vector<std::uint8_t>& dcsFif);
// Sends a final frame at V.21 and returns the answer frame ("" when none came).
std::string commandFrame(ScriptedDte& dte, const std::vector<std::uint8_t>& frame);

// The caller's side of an ECM page at V.29 9600 (T.31 modulation 96), after DCS and training.
class EcmSender
{
public:
    struct Result {
        bool confirmed = false;              // the page ended with MCF
        int pprs = 0;                        // PPRs received
        int ctcs = 0;                        // CTCs sent (each answered CTR)
        int eors = 0;                        // EORs sent (each answered ERR)
        std::vector<std::vector<int>> asked; // frame numbers each PPR asked for, in order
        std::string failure;                 // what went wrong, for the test's message
    };

    // After four PPRs for one partial page the sender continues to correct (CTC), or with
    // `endRetransmission` gives up on the block (EOR).
    EcmSender(ScriptedDte& dte, int frameSize, int framesPerBlock, bool endRetransmission = false)
        : dte_(dte), frameSize_(frameSize), framesPerBlock_(framesPerBlock), endRetransmission_(endRetransmission)
    {}
    // Sends page `pageIndex` (0-based) ending with `postPage` (FCF of MPS, EOP, EOM).
    Result sendPage(const std::vector<std::uint8_t>& data, int pageIndex, int postPage);
    // A slow sender: waits this long after each CONNECT before it sends the next frame.
    void pauseBeforeEachFrame(std::chrono::milliseconds pause) { pause_ = pause; }

private:
    bool sendFrames(const std::vector<std::string>& frames, const std::vector<int>& which, Result& r);
    bool sendBlock(const std::vector<std::string>& frames, int pageIndex, int block, int postCommand, Result& r);

    ScriptedDte& dte_;
    int frameSize_;
    int framesPerBlock_;
    bool endRetransmission_;
    std::chrono::milliseconds pause_{0};
};

} // namespace vmtest
