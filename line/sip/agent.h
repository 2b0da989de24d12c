#pragma once

#include "line/sip/account.h"
#include "line/sip/call_end.h"
#include "line/sip/session_sdp.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sipline {

using CallId = std::uint32_t;

// One outgoing call: the number (dialled as sip:NUMBER@HOST[:PORT]) and our audio stream.
struct CallRequest {
    std::string number;
    unsigned rtpPort = 0;      // our RTP socket's port, already bound by the caller
    Codec codec = Codec::pcmu; // offered first; PCMA or PCMU is offered too
};

// The answer to the far end's switch to T.38: accept on our bound UDPTL port, or refuse (488).
struct T38Decision {
    bool accept = false;
    unsigned udptlPort = 0;
};

// What the agent reports. Every function runs on the SIP thread: it must return quickly and
// must not call back into the agent's stack; hand the work to your own thread. Any may be empty.
struct AgentEvents {
    // Registration done (`ok`), or refused or failed (`why`); only with Account::registerFirst.
    std::function<void(bool ok, const CallEnd& why)> registered;
    // The far end sent a provisional answer (180, 183 ...): the call is ringing and can be
    // cancelled. Once per call.
    std::function<void(CallId)> ringing;
    // The far end answered; this is where its audio goes. Early media is never reported.
    std::function<void(CallId, const AudioAnswer&)> answered;
    // The far end re-INVITEs to T.38. No function: refused. Accepting answers with our T.38
    // attributes (t38::answer of the offer and t38::localParams) on the given port.
    std::function<T38Decision(CallId, const T38Offer&)> t38Offered;
    // The call is over: once per call, last of its events (also after hangUp()).
    std::function<void(CallId, const CallEnd&)> ended;
};

// A SIP account's user agent: its own thread runs the SIP stack's loop; calls go out from it.
// Every public function may be called from any thread and returns at once (commands travel
// through the stack's message queue); nothing here waits on the network. The password is used
// for digest answers only and is never logged. Errors of the account (a transport that cannot be
// opened, a refused registration) end each call with CallEndKind::failed or refusedAccount.
class Agent
{
public:
    Agent(Account account, AgentEvents events);
    // Ends every call (BYE after the answer, CANCEL before), unregisters, and waits for the
    // SIP thread (a few seconds at most, for those requests to be answered).
    ~Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    // Starts a call; returns its id, or 0 for a number a SIP URI may not carry (no event follows).
    CallId call(CallRequest request);
    // Ends the call: CANCEL before the answer (ended: cancelled), BYE after it (ended: hungUp).
    // An id that is gone is ignored.
    void hangUp(CallId id);

    class Stack; // the SIP thread's side

private:
    std::unique_ptr<Stack> stack_;
};

} // namespace sipline
