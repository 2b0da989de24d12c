#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace t38 {

// T38FaxRateManagement: who makes the training check (TCF) on the far side.
enum class RateManagement : std::uint8_t { transferredTcf, localTcf };
// T38FaxUdpEC: the error recovery of UDPTL datagrams.
enum class UdpEc : std::uint8_t { none, redundancy, fec };

// The T.38 attributes of one `m=image PORT udptl t38` media description (ITU-T T.38 Annex D,
// RFC 3362; the names as RFC 4612 registers them). What is missing or odd keeps these defaults.
struct Params {
    int version = 0;        // T38FaxVersion (absent: version 0)
    int maxBitRate = 14400; // T38MaxBitRate
    bool fillBitRemoval = false;
    bool transcodingMmr = false;
    bool transcodingJbig = false;
    RateManagement rateManagement = RateManagement::transferredTcf;
    std::optional<std::size_t> maxBuffer{};   // T38FaxMaxBuffer: octets the sender's buffer holds
    std::optional<std::size_t> maxDatagram{}; // T38FaxMaxDatagram: the largest UDPTL datagram taken
    UdpEc udpEc = UdpEc::redundancy;

    bool operator==(const Params&) const = default;
};

// What we offer and answer from: version 0 (later versions add V.34, which our modem does not
// have, and are less widely understood), 14400 bit/s, no transcoding, transferred TCF, redundancy,
// a buffer of 1800 octets and datagrams of up to 400 octets (the receiver takes any size; 400
// leaves the far end room for its redundancy and stays far below a path's MTU).
Params localParams();

// The media description's port and attributes.
struct Media {
    unsigned port = 0;
    Params params;
};

// Applies one attribute (`a=NAME` or `a=NAME:VALUE`, without the "a="). Names are compared
// without regard to case; a boolean present with no value is true, with 0 or false false.
// Returns false (and changes nothing) for an attribute that is not one of T.38's.
bool applyAttribute(std::string_view attribute, Params& params);

// The attributes of the `a=` lines of `lines` (CRLF or LF), up to the next `m=` line.
Params parseAttributes(std::string_view lines);

// The first T.38 media description (`m=image PORT udptl t38`, PORT not 0) of a whole SDP body,
// with its attributes; nothing when there is none. Never throws; any text gives an answer.
std::optional<Media> findMedia(std::string_view sdp);

// Our answer to an offer, from what we can do (`local`): the lower version and bit rate, the
// offer's rate management, transcoding only where both can, our own buffer and datagram sizes,
// and redundancy for redundancy or FEC (we receive both, we send redundancy).
Params answer(const Params& offer, const Params& local);

// What the UDPTL layer and the T.38 core use once offer and answer are done.
struct Session {
    int version = 0;
    RateManagement rateManagement = RateManagement::transferredTcf;
    std::size_t sendMaxDatagram = 0;         // our datagrams' limit (the far end's T38FaxMaxDatagram)
    std::optional<std::size_t> farMaxBuffer; // the far end's T38FaxMaxBuffer
    int sendRedundancy = 0;                  // secondaries per datagram
};

// The datagram size assumed when the far end states none: room for a 14400 bit/s primary of
// 40 ms with three secondaries, below any path's MTU.
inline constexpr std::size_t kAssumedMaxDatagram = 400;
// Secondaries sent with each datagram (T38FaxUdpEC:t38UDPRedundancy).
inline constexpr int kSendRedundancy = 3;

// The session from our attributes and the far end's (its offer or its answer).
Session agree(const Params& ours, const Params& theirs);

// Our attributes as `a=` lines, each ended with CRLF, in the order T.38 Annex D lists them;
// a boolean appears (bare) only when true.
std::string writeAttributes(const Params& params);
// The media line and our attributes.
std::string writeMedia(unsigned port, const Params& params);

} // namespace t38
