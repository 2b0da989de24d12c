/*
 * Reads, negotiates and writes the T.38 attributes of an SDP image section. Parsing goes line by
 * line: findMedia finds the first active m=image udptl t38 line and hands the text after it to
 * parseAttributes, which feeds each a= line to applyAttribute until the next m=. answer builds our
 * reply Params from an offer and localParams, agree turns our Params and the far end's into the
 * Session the UDPTL layer uses, and writeMedia and writeAttributes write our side.
 */
#include "line/sip/t38_sdp.h"

#include <algorithm>
#include <charconv>

namespace t38 {

namespace {

// The attributes as T.38 Annex D lists them.
enum class Name : std::uint8_t {
    version,
    maxBitRate,
    fillBitRemoval,
    transcodingMmr,
    transcodingJbig,
    rateManagement,
    maxBuffer,
    maxDatagram,
    udpEc,
    vendorInfo,
};
struct NameEntry {
    std::string_view text;
    Name name;
};
// Looked up case-insensitively by applyAttribute; an attribute not listed here makes it return
// false.
constexpr NameEntry kNames[] = {
    {"T38FaxVersion", Name::version},
    {"T38MaxBitRate", Name::maxBitRate},
    {"T38FaxFillBitRemoval", Name::fillBitRemoval},
    {"T38FaxTranscodingMMR", Name::transcodingMmr},
    {"T38FaxTranscodingJBIG", Name::transcodingJbig},
    {"T38FaxRateManagement", Name::rateManagement},
    {"T38FaxMaxBuffer", Name::maxBuffer},
    {"T38FaxMaxDatagram", Name::maxDatagram},
    {"T38FaxUdpEC", Name::udpEc},
    {"T38VendorInfo", Name::vendorInfo},
};

// Sizes above what a UDP datagram can hold say nothing more.
constexpr std::size_t kLargestSize = 65535;
constexpr int kLargestVersion = 255;

bool sameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::string_view trim(std::string_view text)
{
    // CR and LF count as blanks, so CRLF line ends and stray newlines vanish.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A decimal number of digits only; nothing for anything else or an overflow.
std::optional<std::uint64_t> number(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes no sign or blanks, so "+5", " 5" and "5x" all give nothing, as does a value
    // past the uint64 range.
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Present is true (RFC 3362: inclusion means true); some far ends write :1 or :0.
bool flag(std::optional<std::string_view> value)
{
    // A bare attribute with no value is true; only "0", "false" or "no", in any case, make it
    // false, so "1" or "yes" is true.
    return !value || !(*value == "0" || sameText(*value, "false") || sameText(*value, "no"));
}

std::optional<std::size_t> size(std::optional<std::string_view> value)
{
    const auto n = value ? number(*value) : std::nullopt;
    // 0 or an unreadable value reads as not stated; larger values are capped, so "100000" gives
    // 65535.
    if (!n || *n == 0)
        return std::nullopt;
    return static_cast<std::size_t>(std::min<std::uint64_t>(*n, kLargestSize));
}

// The next line of `text` (without its end), and the rest after it.
std::string_view nextLine(std::string_view& text)
{
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Trimmed, so an indented "a=" or "m=" line still matches starts_with in the callers.
    return trim(line);
}

// The blank-separated words of a line.
template <std::size_t N>
std::size_t words(std::string_view line, std::string_view (&out)[N])
{
    std::size_t count = 0;
    // Fills at most N words and ignores the rest of the line; the returned count tells callers
    // whether enough were present.
    while (count < N) {
        line = trim(line);
        if (line.empty())
            break;
        const std::size_t end = line.find_first_of(" \t");
        out[count++] = line.substr(0, end);
        line = end == std::string_view::npos ? std::string_view{} : line.substr(end);
    }
    return count;
}

} // namespace

Params localParams()
{
    // Only the two sizes differ from the Params defaults; every other field keeps its default.
    return Params{.maxBuffer = 1800, .maxDatagram = 400};
}

bool applyAttribute(std::string_view attribute, Params& params)
{
    attribute = trim(attribute);
    const std::size_t colon = attribute.find(':');
    const std::string_view nameText = trim(attribute.substr(0, colon));
    std::optional<std::string_view> value;
    // A name without a colon leaves value empty (nullopt), which the flags read as true and the
    // numbers as not stated.
    if (colon != std::string_view::npos)
        value = trim(attribute.substr(colon + 1));
    const auto entry = std::find_if(std::begin(kNames), std::end(kNames),
                                    [&](const NameEntry& e) { return sameText(e.text, nameText); });
    if (entry == std::end(kNames))
        return false;
    switch (entry->name) {
    case Name::version: {
        const auto n = value ? number(*value) : std::nullopt;
        // An absent or unreadable value gives version 0; "300" gives 255.
        params.version = n ? static_cast<int>(std::min<std::uint64_t>(*n, kLargestVersion)) : 0;
        break;
    }
    case Name::maxBitRate: {
        // 0 or nonsense: the far end did not say; keep the common ceiling.
        const auto n = value ? number(*value) : std::nullopt;
        params.maxBitRate = n && *n > 0 && *n <= 1000000 ? static_cast<int>(*n) : Params{}.maxBitRate;
        break;
    }
    case Name::fillBitRemoval: params.fillBitRemoval = flag(value); break;
    case Name::transcodingMmr: params.transcodingMmr = flag(value); break;
    case Name::transcodingJbig: params.transcodingJbig = flag(value); break;
    case Name::rateManagement:
        // Any value but localTCF, or no value, gives transferredTCF.
        params.rateManagement =
            value && sameText(*value, "localTCF") ? RateManagement::localTcf : RateManagement::transferredTcf;
        break;
    case Name::maxBuffer: params.maxBuffer = size(value); break;
    case Name::maxDatagram: params.maxDatagram = size(value); break;
    case Name::udpEc:
        // Unknown or missing values fall back to redundancy.
        if (value && sameText(*value, "t38UDPFEC"))
            params.udpEc = UdpEc::fec;
        else if (value && sameText(*value, "t38UDPNoEC"))
            params.udpEc = UdpEc::none;
        else
            params.udpEc = UdpEc::redundancy;
        break;
    // Recognised, so the function still returns true, though no field changes.
    case Name::vendorInfo: break; // nothing we act on
    }
    return true;
}

Params parseAttributes(std::string_view lines)
{
    Params params;
    while (!lines.empty()) {
        const std::string_view line = nextLine(lines);
        // Stops at the next media section so that attributes of a later stream do not leak into
        // this one.
        if (line.starts_with("m="))
            break;
        if (line.starts_with("a="))
            applyAttribute(line.substr(2), params);
    }
    return params;
}

std::optional<Media> findMedia(std::string_view sdp)
{
    while (!sdp.empty()) {
        const std::string_view line = nextLine(sdp);
        if (!line.starts_with("m="))
            continue;
        std::string_view w[4];
        if (words(line.substr(2), w) < 4 || !sameText(w[0], "image") || !sameText(w[2], "udptl")
            || !sameText(w[3], "t38"))
            continue;
        // "PORT/COUNT" is allowed by SDP; the first port is the one.
        const auto port = number(w[1].substr(0, w[1].find('/')));
        if (!port || *port == 0 || *port > 65535)
            continue; // a refused or unusable stream
        // The text left in sdp starts right after this m= line, so parseAttributes reads only this
        // section's attributes.
        return Media{static_cast<unsigned>(*port), parseAttributes(sdp)};
    }
    return std::nullopt;
}

Params answer(const Params& offer, const Params& local)
{
    // Starting from local keeps our maxBuffer and maxDatagram, which the offer never overrides.
    // Example: an offer of version 3 at 9600 bit/s against local version 0 at 14400 gives version
    // 0 at 9600.
    Params out = local;
    out.version = std::min(offer.version, local.version);
    out.maxBitRate = std::min(offer.maxBitRate, local.maxBitRate);
    out.fillBitRemoval = offer.fillBitRemoval && local.fillBitRemoval;
    out.transcodingMmr = offer.transcodingMmr && local.transcodingMmr;
    out.transcodingJbig = offer.transcodingJbig && local.transcodingJbig;
    out.rateManagement = offer.rateManagement;
    // FEC and redundancy both answer as redundancy; only an offer of none keeps none.
    out.udpEc = offer.udpEc == UdpEc::none ? UdpEc::none : UdpEc::redundancy;
    return out;
}

Session agree(const Params& ours, const Params& theirs)
{
    Session session;
    session.version = std::min(ours.version, theirs.version);
    // The answer repeats the offer's; when we answered, theirs is the offer we repeated.
    session.rateManagement = theirs.rateManagement;
    // With no T38FaxMaxDatagram from the far end, we send datagrams of at most 400 octets.
    session.sendMaxDatagram = theirs.maxDatagram.value_or(kAssumedMaxDatagram);
    session.farMaxBuffer = theirs.maxBuffer;
    // Either side saying none drops sending to zero secondaries; otherwise three go with each
    // datagram.
    const bool noEc = theirs.udpEc == UdpEc::none || ours.udpEc == UdpEc::none;
    session.sendRedundancy = noEc ? 0 : kSendRedundancy;
    return session;
}

std::string writeAttributes(const Params& params)
{
    std::string out;
    const auto line = [&](std::string_view name, std::string_view value) {
        out += "a=";
        out += name;
        // An empty value writes a bare name, which is how true booleans appear.
        if (!value.empty()) {
            out += ':';
            out += value;
        }
        out += "\r\n";
    };
    // Version, bit rate, rate management and error correction are always written; the two sizes
    // only when set.
    line("T38FaxVersion", std::to_string(params.version));
    line("T38MaxBitRate", std::to_string(params.maxBitRate));
    if (params.fillBitRemoval)
        line("T38FaxFillBitRemoval", {});
    if (params.transcodingMmr)
        line("T38FaxTranscodingMMR", {});
    if (params.transcodingJbig)
        line("T38FaxTranscodingJBIG", {});
    line("T38FaxRateManagement", params.rateManagement == RateManagement::localTcf ? "localTCF" : "transferredTCF");
    if (params.maxBuffer)
        line("T38FaxMaxBuffer", std::to_string(*params.maxBuffer));
    if (params.maxDatagram)
        line("T38FaxMaxDatagram", std::to_string(*params.maxDatagram));
    switch (params.udpEc) {
    case UdpEc::none: line("T38FaxUdpEC", "t38UDPNoEC"); break;
    case UdpEc::redundancy: line("T38FaxUdpEC", "t38UDPRedundancy"); break;
    case UdpEc::fec: line("T38FaxUdpEC", "t38UDPFEC"); break;
    }
    return out;
}

std::string writeMedia(unsigned port, const Params& params)
{
    // With port 6000 this starts "m=image 6000 udptl t38" on its own CRLF line, followed by the
    // attribute lines.
    return "m=image " + std::to_string(port) + " udptl t38\r\n" + writeAttributes(params);
}

} // namespace t38
