// HDLC framing for frames sent at a high-speed modulation (AT+FTH=<mod>, as ECM pages go),
// which spandsp's T.31 refuses: the bridge runs that modulation as a bit stream (AT+FTM=<mod>)
// and does the DCE's framing here: flags, zero-bit insertion and the frame check sequence.
#pragma once

#include <string>

struct hdlc_tx_state_s;

namespace vmodem {

class HdlcBitStream
{
public:
    HdlcBitStream();
    ~HdlcBitStream();
    HdlcBitStream(const HdlcBitStream&) = delete;
    HdlcBitStream& operator=(const HdlcBitStream&) = delete;

    // A new transmission, opened by `preambleFlags` flag octets.
    void start(int preambleFlags);
    // The line octets of one frame (address to FIF, without FCS), least significant bit first as
    // T.31 sends a bit stream; `spoil` gives it a wrong FCS, as line noise would.
    std::string frame(const std::string& octets, bool spoil);
    // `count` octets of flags between frames, continuing the bit stream.
    std::string flags(int count);

    void frameSent() { frameSent_ = true; } // called by the HDLC transmitter

private:
    std::string pull(int octets);

    hdlc_tx_state_s* tx_ = nullptr;
    bool frameSent_ = false;
};

// A frame as the DTE sent it, without T.31's DLE stuffing and the closing DLE ETX.
std::string dteUnstuffed(const std::string& stuffed);

} // namespace vmodem
