/*
 * Reads SDP bodies into one MediaLine per m= section and writes the two bodies this side sends.
 * readMedia is the only parser here: findAudio, findT38 and classifyOffer all work on its output,
 * so a section's address, formats and raw a= lines must be filled in there. Our audio offer and
 * the T.38 answer both begin with the same v=/o=/s=/c=/t= block built from an Origin, whose
 * version the caller raises with each change.
 */
#include "line/sip/session_sdp.h"

#include <algorithm>
#include <charconv>

namespace sipline {

namespace {

// The next line of `text` (CRLF or LF), which is consumed.
std::string_view nextLine(std::string_view& text)
{
    // With no LF the whole rest is the line and text is emptied, so a body without a final newline
    // still yields its last line.
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const auto start = text.find_first_not_of(" \t");
        if (start == std::string_view::npos)
            break;
        text.remove_prefix(start);
        // Clamped to the size because remove_prefix needs a real length when the last word has no
        // blank after it.
        const auto end = std::min(text.find_first_of(" \t"), text.size());
        out.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return out;
}

bool sameText(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

unsigned portOf(std::string_view text)
{
    text = text.substr(0, text.find('/')); // "PORT/COUNT": the first port
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Anything but digits up to the end, or a port above 65535, reads as 0: "9000/2" gives 9000,
    // while "70000" and "x9" give 0.
    return ec == std::errc{} && end == text.data() + text.size() && value <= 65535 ? value : 0;
}

// "c=IN IP4 ADDRESS[/TTL]": the address; empty for anything else.
std::string connectionAddress(std::string_view value)
{
    const auto w = words(value);
    if (w.size() < 3 || !sameText(w[0], "IN") || !(sameText(w[1], "IP4") || sameText(w[1], "IP6")))
        return {};
    // A /TTL suffix is dropped; fewer than three words or another network type gives an empty
    // address.
    return std::string(w[2].substr(0, w[2].find('/')));
}

bool isT38(const MediaLine& line)
{
    return line.port != 0 && sameText(line.kind, "image") && sameText(line.proto, "udptl")
           && std::any_of(line.formats.begin(), line.formats.end(),
                          [](const std::string& f) { return sameText(f, "t38"); });
}

bool isAudio(const MediaLine& line)
{
    return line.port != 0 && sameText(line.kind, "audio");
}

std::string originLines(const Origin& origin)
{
    const char* family = origin.address.find(':') != std::string::npos ? "IP6" : "IP4";
    return "v=0\r\no=- " + std::to_string(origin.sessionId) + " " + std::to_string(origin.version) + " IN " + family
           + " " + origin.address + "\r\ns=-\r\nc=IN " + family + " " + origin.address + "\r\nt=0 0\r\n";
}

} // namespace

std::vector<MediaLine> readMedia(std::string_view sdp)
{
    std::vector<MediaLine> media;
    std::string sessionAddress;
    bool ownAddress = false;
    while (!sdp.empty()) {
        const std::string_view line = nextLine(sdp);
        if (line.size() < 2 || line[1] != '=')
            continue;
        const std::string_view value = line.substr(2);
        switch (line[0]) {
        case 'm': {
            const auto w = words(value);
            MediaLine entry;
            // A section with fewer than three words is still kept, empty and with port 0, so that
            // positions still match the offer when writeT38Answer answers it.
            if (w.size() >= 3) {
                entry.kind = w[0];
                entry.port = portOf(w[1]);
                entry.proto = w[2];
                entry.formats.assign(w.begin() + 3, w.end());
            }
            entry.address = sessionAddress;
            ownAddress = false;
            media.push_back(std::move(entry));
            break;
        }
        case 'c':
            // A c= before the first m= sets the session address; within a section only the first
            // c= counts, and later ones are ignored.
            if (media.empty())
                sessionAddress = connectionAddress(value);
            else if (!ownAddress) {
                media.back().address = connectionAddress(value);
                ownAddress = true;
            }
            break;
        case 'a':
            if (!media.empty())
                media.back().attributes.append("a=").append(value).append("\r\n");
            break;
        default: break;
        }
    }
    return media;
}

std::optional<AudioAnswer> findAudio(const std::vector<MediaLine>& media)
{
    for (const MediaLine& line : media) {
        if (!isAudio(line) || !sameText(line.proto, "RTP/AVP") || line.address.empty())
            continue;
        // The first of 0 or 8 in the section's listed order wins, so "RTP/AVP 18 8 0" gives PCMA;
        // other payload types are passed over, and a section with neither moves the search on.
        for (const std::string& format : line.formats) {
            if (format == "0")
                return AudioAnswer{line.address, line.port, Codec::pcmu};
            if (format == "8")
                return AudioAnswer{line.address, line.port, Codec::pcma};
        }
    }
    return std::nullopt;
}

std::optional<T38Offer> findT38(const std::vector<MediaLine>& media)
{
    const auto found = std::find_if(media.begin(), media.end(), isT38);
    if (found == media.end() || found->address.empty())
        return std::nullopt;
    return T38Offer{found->address, found->port, t38::parseAttributes(found->attributes)};
}

OfferKind classifyOffer(const std::vector<MediaLine>& offer, bool inT38)
{
    const auto active = std::count_if(offer.begin(), offer.end(), [](const MediaLine& l) { return l.port != 0; });
    const bool t38 = findT38(offer).has_value();
    // Inside T.38, only a body of exactly one section, that section an active T.38 stream, is a
    // refresh; adding audio back, or anything else, is unsupported.
    if (inT38)
        return t38 && active == 1 && offer.size() == 1 ? OfferKind::refresh : OfferKind::unsupported;
    // During audio, any active T.38 section with an address means a switch, even beside another
    // section, for example audio on port 0 plus image on port 5000.
    if (t38)
        return OfferKind::toT38;
    const bool audio = offer.size() == 1 && isAudio(offer.front()) && findAudio(offer).has_value();
    return audio ? OfferKind::refresh : OfferKind::unsupported;
}

std::string writeAudioOffer(const Origin& origin, unsigned rtpPort, Codec preferred)
{
    const bool pcmuFirst = preferred == Codec::pcmu;
    // Example with PCMU preferred and port 4000: "m=audio 4000 RTP/AVP 0 8", then the rtpmap lines
    // in the same order.
    return originLines(origin) + "m=audio " + std::to_string(rtpPort) + " RTP/AVP " + (pcmuFirst ? "0 8" : "8 0")
           + "\r\n"
           + (pcmuFirst ? "a=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
                        : "a=rtpmap:8 PCMA/8000\r\na=rtpmap:0 PCMU/8000\r\n")
           + "a=ptime:20\r\na=sendrecv\r\n";
}

std::string writeT38Answer(const Origin& origin, const std::vector<MediaLine>& offer, unsigned udptlPort,
                           const t38::Params& params)
{
    std::string out = originLines(origin);
    bool answered = false;
    for (const MediaLine& line : offer) {
        // Only the first T.38 section is taken; any later one is refused like the rest.
        if (!answered && isT38(line)) {
            out += t38::writeMedia(udptlPort, params);
            answered = true;
            continue;
        }
        out += "m=" + (line.kind.empty() ? std::string("audio") : line.kind) + " 0 "
               + (line.proto.empty() ? std::string("RTP/AVP") : line.proto);
        for (const std::string& format : line.formats)
            out += " " + format;
        // An m= line needs at least one format, so a refused section read without formats gets
        // "0".
        if (line.formats.empty())
            out += " 0";
        out += "\r\n";
    }
    return out;
}

} // namespace sipline
