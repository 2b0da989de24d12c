/*
 * Turns a SIP final status and its reason phrase into a CallEnd: a fixed table maps known statuses
 * to a CallEndKind, anything unlisted falls back to failed, and the text for people joins the
 * kind's sentence with the status and a cleaned reason. kindName gives the short log names of the
 * same kinds.
 */
#include "line/sip/call_end.h"

#include <algorithm>

namespace sipline {

namespace {

struct StatusKind {
    int status;
    CallEndKind kind;
};
// RFC 3261 section 21; 401 and 407 reach here only once our credentials are spent.
constexpr StatusKind kStatusKinds[] = {
    {486, CallEndKind::busy},           {600, CallEndKind::busy},           {480, CallEndKind::noAnswer},
    {408, CallEndKind::noAnswer},       {404, CallEndKind::badNumber},      {484, CallEndKind::badNumber},
    {604, CallEndKind::badNumber},      {403, CallEndKind::refusedAccount}, {401, CallEndKind::refusedAccount},
    {407, CallEndKind::refusedAccount}, {488, CallEndKind::refusedMedia},   {606, CallEndKind::refusedMedia},
    {487, CallEndKind::cancelled},
};

// The return after the switch covers a value outside the listed enumerators, which the uint8_t
// underlying type can hold.
std::string_view describe(CallEndKind kind)
{
    switch (kind) {
    case CallEndKind::hungUp: return "the call ended";
    case CallEndKind::cancelled: return "the call was cancelled";
    case CallEndKind::busy: return "the number is busy";
    case CallEndKind::noAnswer: return "no answer";
    case CallEndKind::badNumber: return "the number does not exist";
    case CallEndKind::refusedAccount: return "the SIP server refused the account";
    case CallEndKind::refusedMedia: return "the far end refused the media";
    case CallEndKind::failed: return "the call failed";
    }
    return "the call failed";
}

// The reason phrase comes from the network: keep printable ASCII only, and not too much of it.
std::string printable(std::string_view text)
{
    constexpr std::size_t kLongest = 80;
    std::string out;
    // The text is cut to 80 characters first, then each control character or byte outside
    // printable ASCII becomes '?', so "Busy\tHere" reads "Busy?Here".
    for (const char c : text.substr(0, kLongest))
        out += (c >= ' ' && c <= '~') ? c : '?';
    return out;
}

} // namespace

CallEnd endFromResponse(int status, std::string_view reason)
{
    CallEnd end;
    end.status = status;
    end.reason = printable(reason);
    const auto* found = std::find_if(std::begin(kStatusKinds), std::end(kStatusKinds),
                                     [status](const StatusKind& entry) { return entry.status == status; });
    // Statuses missing from the table, such as 500 or 503, end as failed.
    end.kind = found != std::end(kStatusKinds) ? found->kind : CallEndKind::failed;
    // Example: 486 with "Busy Here" gives "the number is busy (SIP 486 Busy Here)".
    end.text = std::string(describe(end.kind)) + " (SIP " + std::to_string(status) + " " + end.reason + ")";
    return end;
}

std::string_view kindName(CallEndKind kind)
{
    switch (kind) {
    case CallEndKind::hungUp: return "hung-up";
    case CallEndKind::cancelled: return "cancelled";
    case CallEndKind::busy: return "busy";
    case CallEndKind::noAnswer: return "no-answer";
    case CallEndKind::badNumber: return "bad-number";
    case CallEndKind::refusedAccount: return "refused-account";
    case CallEndKind::refusedMedia: return "refused-media";
    case CallEndKind::failed: return "failed";
    }
    return "failed";
}

} // namespace sipline
