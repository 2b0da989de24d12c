// The simulated fax machine at the far end of the line: how it answers a dial, what it can
// receive, and what it says about each page. Both the Class 1 and the Class 2/2.0 side ask it,
// so a behaviour option means the same thing in every class.
#pragma once

#include <string>

#include "options.h"

namespace vmodem {

enum class DialOutcome { Answer, Busy, NoAnswer, Voice, NoDialtone, NoNumber };

enum class PageVerdict { Accept, Reject, HangUp };

class RemoteFax
{
public:
    explicit RemoteFax(const RemoteBehaviour& b) : b_(b) {}

    // Called once per dial command, in order.
    DialOutcome dial(const std::string& dialString);
    static double secondsUntilResult(DialOutcome o);
    static const char* keyword(DialOutcome o);
    // Why a call with this outcome ended, for the call report ("the line was busy").
    static const char* reason(DialOutcome o);

    // Called when the post-page message for logical page `page` (1-based) arrives.
    PageVerdict judgePage(int page);

    const RemoteBehaviour& behaviour() const { return b_; }

    // Class 2/2.0 view of the remote's DIS: VR,BR,WD,LN,DF,EC,BF,ST.
    std::string capabilityReport() const;
    int rateCode() const { return b_.maxRate / 2400 - 1; } // '0' 2400 ... '5' 14400

private:
    RemoteBehaviour b_;
    int dials_ = 0;
    int rejectsGiven_ = 0;
};

int rateForCode(int code); // 0..5 -> 2400..14400

} // namespace vmodem
