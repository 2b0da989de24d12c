// What a Class 1 call meets beyond a well-behaved remote on a clean line: a line that does not
// hold the faster rates (what is sent faster arrives garbled, so the remote's training check
// fails and it answers FTT, as T.30 has it), a training check that fails once, and a remote
// that gives up after its RTN and answers the sender's next command with DCN.
#pragma once

#include <cstddef>
#include <cstdint>

#include "options.h"

struct hdlc_tx_state_s;
struct fsk_tx_state_s;

namespace vmodem {

class LineFaults
{
public:
    explicit LineFaults(const RemoteBehaviour& b) : b_(b) {}
    ~LineFaults();
    LineFaults(const LineFaults&) = delete;
    LineFaults& operator=(const LineFaults&) = delete;

    void newCall();
    // Frames the remote heard (incoming) or sent; FCF without the X bit.
    void remoteFrame(bool incoming, int fcf);
    // The DTE starts sending at a T.31 modulation (+FTM): a training check when the remote last
    // heard a DCS (then true).
    bool transmitStarts(int modulation);
    // Page or training data on its way to the remote, DLE-stuffed as the DTE sent it: garbled in
    // place when the line cannot carry it. The DLE escapes stay the modem's own.
    void pass(char* bytes, std::size_t n);

    // The remote gave up: it no longer listens, and sends its DCN once the DTE listens (+FRH).
    bool remoteLeft() const { return dcn_ != Dcn::Off && dcn_ != Dcn::Armed; }
    void dteListens();
    // The departing remote's line audio while its DCN goes out; false when it has none.
    bool remoteAudio(std::int16_t* amp, int samples);
    // The DCN has gone out and the remote is off the line.
    bool dcnSent() const { return dcn_ == Dcn::Sent; }

private:
    enum class Dcn { Off, Armed, WaitListener, Sending, Sent };
    void startDcn();
    void stopDcn();

    const RemoteBehaviour& b_;
    bool dcsHeard_ = false;
    int trainings_ = 0;
    bool garbling_ = false;
    bool afterDle_ = false;
    Dcn dcn_ = Dcn::Off;
    hdlc_tx_state_s* hdlc_ = nullptr;
    fsk_tx_state_s* fsk_ = nullptr;
    int dcnSamplesLeft_ = 0;
};

// The bit rate of a T.31 modulation code (+FTM, +FRM), 0 for an unknown code.
int rateOfModulation(int code);

} // namespace vmodem
