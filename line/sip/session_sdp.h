#pragma once

#include "line/sip/t38_sdp.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The SDP of a fax call (RFC 4566, offer and answer as RFC 3264 says): our audio offer, the far
// end's audio answer, and its offers inside the call (a switch to T.38, or a session refresh).
namespace sipline {

enum class Codec : std::uint8_t { pcmu = 0, pcma = 8 }; // the static RTP payload types

// One `m=` section as the far end wrote it. Reading never throws; what cannot be read is left
// out or empty, and a port that is not a number reads as 0 (a refused stream).
struct MediaLine {
    std::string kind; // audio, image, ...
    unsigned port = 0;
    std::string proto; // RTP/AVP, udptl, ...
    std::vector<std::string> formats;
    std::string address;    // the section's c= address, else the session's; may be empty
    std::string attributes; // the section's a= lines as written, for the T.38 reader
};
std::vector<MediaLine> readMedia(std::string_view sdp);

// Where the far end's audio goes, from its answer.
struct AudioAnswer {
    std::string address;
    unsigned port = 0;
    Codec codec = Codec::pcmu;
};
// The first audio stream (RTP/AVP, port not 0, a c= address) carrying PCMU or PCMA, with the
// first of the two it lists (an answer's preference); nothing when there is none.
std::optional<AudioAnswer> findAudio(const std::vector<MediaLine>& media);

// Where the far end's T.38 goes, and its attributes.
struct T38Offer {
    std::string address;
    unsigned port = 0;
    t38::Params params;
};
std::optional<T38Offer> findT38(const std::vector<MediaLine>& media);

// What an offer inside the call asks of us.
enum class OfferKind : std::uint8_t {
    refresh,     // the media as they are (a session-timer refresh, a hold of nothing): answer the same
    toT38,       // a switch from audio to T.38
    unsupported, // anything else: refused with 488, the call goes on as it was
};
OfferKind classifyOffer(const std::vector<MediaLine>& offer, bool inT38);

// The o= line's fixed parts: one session id per call; the version rises with each change.
struct Origin {
    std::string address; // our address as the far end reaches it (IPv4 or IPv6 text)
    std::uint64_t sessionId = 0;
    std::uint64_t version = 0;
};

// Our offer: PCMU and PCMA (the preferred one first) on `rtpPort`, 20 ms packets.
std::string writeAudioOffer(const Origin& origin, unsigned rtpPort, Codec preferred);
// Our answer to a T.38 offer: its T.38 stream taken on `udptlPort` with `params`, every other
// stream refused with port 0 (an answer keeps the offer's streams in their order).
std::string writeT38Answer(const Origin& origin, const std::vector<MediaLine>& offer, unsigned udptlPort,
                           const t38::Params& params);

} // namespace sipline
