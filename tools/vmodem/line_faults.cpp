/*
 * Watches the remote's T.30 frames to decide when the DTE's high-speed data arrives garbled and
 * when a departing remote sends DCN. remoteFrame notes a DCS just heard, so the next
 * transmitStarts counts a training check, and an RTN, which arms the DCN. pass then garbles the
 * stuffed bytes in place, and dteListens starts a V.21 DCN that remoteAudio plays out until its
 * sample budget is spent. newCall resets all of this and frees any DCN transmitter still running.
 */
#include "line_faults.h"

#include "modem_host.h"

extern "C" {
#include <spandsp.h>
}

namespace vmodem {

namespace {

constexpr char kDle = 0x10;
// V.21 at 300 bit/s: a second of flags (T.30's preamble), the frame, and a little after it.
constexpr int kPreambleFlags = 38;
constexpr int kDcnSamples = kSampleRate * 3 / 2;

} // namespace

// Several codes share a rate: for example, 72, 73 and 74 all give 7200.
int rateOfModulation(int code)
{
    switch (code) {
    case 24: return 2400;
    case 48: return 4800;
    case 72:
    case 73:
    case 74: return 7200;
    case 96:
    case 97:
    case 98: return 9600;
    case 121:
    case 122: return 12000;
    case 145:
    case 146: return 14400;
    default: return 0;
    }
}

LineFaults::~LineFaults()
{
    stopDcn();
}

void LineFaults::newCall()
{
    stopDcn();
    dcsHeard_ = false;
    trainings_ = 0;
    garbling_ = false;
    afterDle_ = false;
    dcn_ = Dcn::Off;
}

void LineFaults::remoteFrame(bool incoming, int fcf)
{
    if (incoming) {
        // Any later incoming frame clears the flag, so only a DCS heard just before a transmission
        // makes it a training check.
        dcsHeard_ = fcf == T30_DCS;
        if (dcn_ == Dcn::Armed)
            dcn_ = Dcn::WaitListener; // the next command after the RTN
    } else if (fcf == T30_RTN && b_.dcnAfterRtn && dcn_ == Dcn::Off) {
        dcn_ = Dcn::Armed;
    }
}

bool LineFaults::transmitStarts(int modulation)
{
    const bool training = dcsHeard_;
    dcsHeard_ = false;
    if (training)
        ++trainings_;
    const int rate = rateOfModulation(modulation);
    // Every transmission above trainMax is garbled, and one training check: with failTraining 2,
    // the first check passes and the second is garbled.
    garbling_ = (b_.trainMax > 0 && rate > b_.trainMax) || (training && trainings_ == b_.failTraining);
    afterDle_ = false;
    return training;
}

void LineFaults::pass(char* bytes, std::size_t n)
{
    if (!garbling_)
        return;
    for (std::size_t i = 0; i < n; ++i) {
        if (afterDle_) {
            afterDle_ = false;
            continue; // DLE DLE or the closing DLE ETX
        }
        if (bytes[i] == kDle) {
            afterDle_ = true;
            continue;
        }
        // Bits flipped by the line; never into a DLE, which would change the framing.
        char garbled = static_cast<char>(bytes[i] ^ 0x55);
        // XOR with 0x55 turns 0x45 into 0x10, so that one value becomes 0xFF instead.
        bytes[i] = garbled == kDle ? static_cast<char>(0xFF) : garbled;
    }
}

void LineFaults::dteListens()
{
    if (dcn_ == Dcn::WaitListener)
        startDcn();
}

void LineFaults::startDcn()
{
    hdlc_ = hdlc_tx_init(nullptr, FALSE, 2, FALSE, nullptr, nullptr);
    fsk_ =
        fsk_tx_init(nullptr, &preset_fsk_specs[FSK_V21CH2], reinterpret_cast<get_bit_func_t>(hdlc_tx_get_bit), hdlc_);
    hdlc_tx_flags(hdlc_, kPreambleFlags);
    // Address, a control field marking the final frame, and DCN.
    const std::uint8_t dcn[] = {0xFF, 0x13, T30_DCN};
    hdlc_tx_frame(hdlc_, dcn, sizeof dcn);
    // 1.5 s is 12000 samples, which covers 38 flags and the three-octet frame at 300 bit/s with
    // time to spare.
    dcnSamplesLeft_ = kDcnSamples;
    dcn_ = Dcn::Sending;
}

void LineFaults::stopDcn()
{
    if (fsk_)
        fsk_tx_free(fsk_);
    if (hdlc_)
        hdlc_tx_free(hdlc_);
    fsk_ = nullptr;
    hdlc_ = nullptr;
}

bool LineFaults::remoteAudio(std::int16_t* amp, int samples)
{
    if (dcn_ != Dcn::Sending)
        return false;
    const int n = fsk_tx(fsk_, amp, samples);
    // Samples that fsk_tx did not fill, including all of them on a negative return, are zeroed, so
    // the line is silent after the frame.
    for (int i = n < 0 ? 0 : n; i < samples; ++i)
        amp[i] = 0;
    dcnSamplesLeft_ -= samples;
    // Once the budget is spent, the transmitters are freed and dcnSent becomes true.
    if (dcnSamplesLeft_ <= 0) {
        stopDcn();
        dcn_ = Dcn::Sent;
    }
    return true;
}

} // namespace vmodem
