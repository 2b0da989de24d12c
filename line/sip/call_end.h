#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sipline {

// How a call ended, in the kinds the fax path tells apart (it maps them onto its own codes).
enum class CallEndKind : std::uint8_t {
    hungUp,         // answered, and ended by us or by the far end's BYE
    cancelled,      // our CANCEL before the answer
    busy,           // 486, 600
    noAnswer,       // 480, 408
    badNumber,      // 404, 484, 604
    refusedAccount, // 403; 401/407 after our credentials, or with none to give
    refusedMedia,   // 488, 606, or an answer without audio we can send
    failed,         // anything else: `text` names the status and its reason phrase
};

struct CallEnd {
    CallEndKind kind = CallEndKind::failed;
    int status = 0;     // the SIP status code that ended the call; 0 when none did
    std::string reason; // its reason phrase as the far end wrote it
    std::string text;   // one line for people: what happened, with the status where there is one
};

// The end of a call that a final response of 300 or above (`status`, `reason`) refused.
CallEnd endFromResponse(int status, std::string_view reason);

// A short name of the kind, for logs and tests ("busy", "no-answer", ...).
std::string_view kindName(CallEndKind kind);

} // namespace sipline
