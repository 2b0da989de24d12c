#include "hdlc_bit_stream.h"

#include <cstdint>

extern "C" {
#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>
}

namespace vmodem {

namespace {

constexpr int kInterFrameFlags = 2;
constexpr char kDle = 0x10;
constexpr char kSub = 0x1a; // T.31: DLE SUB stands for two DLE octets

void underflow(void* user)
{
    static_cast<HdlcBitStream*>(user)->frameSent();
}

} // namespace

HdlcBitStream::HdlcBitStream()
{
    tx_ = hdlc_tx_init(nullptr, FALSE, kInterFrameFlags, FALSE, underflow, this);
}

HdlcBitStream::~HdlcBitStream()
{
    hdlc_tx_free(tx_);
}

void HdlcBitStream::start(int preambleFlags)
{
    hdlc_tx_init(tx_, FALSE, kInterFrameFlags, FALSE, underflow, this);
    hdlc_tx_flags(tx_, preambleFlags);
}

std::string HdlcBitStream::pull(int octets)
{
    std::string out;
    for (int i = 0; i < octets; ++i) {
        // spandsp hands octets for a transmitter that sends the most significant bit first.
        const int octet = hdlc_tx_get_byte(tx_);
        out += static_cast<char>(bit_reverse8(static_cast<std::uint8_t>(octet < 0 ? 0x7e : octet)));
    }
    return out;
}

std::string HdlcBitStream::frame(const std::string& octets, bool spoil)
{
    std::string out;
    frameSent_ = false;
    if (octets.empty() || hdlc_tx_frame(tx_, reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size()) != 0)
        return out; // too long for an HDLC frame: lost, as a DCE would lose it
    if (spoil)
        hdlc_tx_corrupt_frame(tx_);
    // The preamble still due, the frame with zero bits inserted, its FCS, and the closing flag.
    const std::size_t limit = 2 * octets.size() + 4096;
    while (!frameSent_ && out.size() < limit)
        out += pull(1);
    return out;
}

std::string dteUnstuffed(const std::string& stuffed)
{
    std::string out;
    for (std::size_t i = 0; i < stuffed.size(); ++i) {
        if (stuffed[i] != kDle) {
            out += stuffed[i];
            continue;
        }
        const char next = i + 1 < stuffed.size() ? stuffed[++i] : '\0';
        if (next == kDle)
            out += kDle;
        else if (next == kSub)
            out += std::string(2, kDle);
        else
            break; // DLE ETX ends the frame
    }
    return out;
}

std::string HdlcBitStream::flags(int count)
{
    return pull(count);
}

} // namespace vmodem
