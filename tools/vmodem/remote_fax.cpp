/*
 * Decides what the simulated remote does at each point of a call, from the run's RemoteBehaviour.
 * It settles the result of each dial attempt, how long that result takes to show, the words that
 * name it in the report, whether a page is accepted, refused or followed by a hangup, and the
 * Class 2 capability string. The dial and refusal counters live in the object and are never reset,
 * so `busy` and `rejectTimes` count over the object's whole life.
 */
#include "remote_fax.h"

#include <cctype>

namespace vmodem {

namespace {

// A dial string counts as a number when it holds a digit, '*' or '#'; letters and commas alone do
// not.
bool hasDigits(const std::string& dial)
{
    for (char c : dial)
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '*' || c == '#')
            return true;
    return false;
}

} // namespace

DialOutcome RemoteFax::dial(const std::string& dialString)
{
    if (!hasDigits(dialString))
        return DialOutcome::NoNumber;
    // Only dials that hold a number are counted. With busy=2, the first two numbered dials get
    // BUSY and the third answers, and a bare ATD uses up no busy attempt. noDialtone wins over
    // every later outcome but still consumes an attempt.
    ++dials_;
    if (b_.noDialtone)
        return DialOutcome::NoDialtone;
    if (dials_ <= b_.busy)
        return DialOutcome::Busy;
    if (b_.noAnswer)
        return DialOutcome::NoAnswer;
    if (b_.voice)
        return DialOutcome::Voice;
    return DialOutcome::Answer;
}

double RemoteFax::secondsUntilResult(DialOutcome o)
{
    switch (o) {
    case DialOutcome::Answer: return 4.0; // dialling and two rings
    case DialOutcome::Busy: return 3.0;
    case DialOutcome::NoAnswer: return 15.0; // rings until the modem gives up
    case DialOutcome::Voice: return 5.0;
    case DialOutcome::NoDialtone: return 2.0;
    case DialOutcome::NoNumber: return 2.0; // off hook, no carrier appears
    }
    // Reached only for a value outside the enumeration.
    return 2.0;
}

const char* RemoteFax::keyword(DialOutcome o)
{
    switch (o) {
    case DialOutcome::Answer: return "ok";
    case DialOutcome::Busy: return "busy";
    case DialOutcome::NoAnswer: return "no-answer";
    case DialOutcome::Voice: return "voice";
    case DialOutcome::NoDialtone: return "no-dialtone";
    case DialOutcome::NoNumber: return "no-number";
    }
    return "?";
}

const char* RemoteFax::reason(DialOutcome o)
{
    switch (o) {
    case DialOutcome::Answer: return "the remote answered";
    case DialOutcome::Busy: return "the line was busy";
    case DialOutcome::NoAnswer: return "nobody answered";
    case DialOutcome::Voice: return "a person answered";
    case DialOutcome::NoDialtone: return "there was no dial tone";
    case DialOutcome::NoNumber: return "the dial command held no number";
    }
    return "?";
}

PageVerdict RemoteFax::judgePage(int page)
{
    // hangupAfterPage is checked first, so when both options name the same page the remote hangs
    // up instead of refusing. With rejectPage=2 and rejectTimes=2, page 2 is refused twice and
    // accepted at its third post-page message.
    if (b_.hangupAfterPage == page)
        return PageVerdict::HangUp;
    if (b_.rejectPage == page && rejectsGiven_ < b_.rejectTimes) {
        ++rejectsGiven_;
        return PageVerdict::Reject;
    }
    return PageVerdict::Accept;
}

std::string RemoteFax::capabilityReport() const
{
    // 1-D and (unless withheld) 2-D coding, no error correction, no file transfer, 0 ms scan time.
    return std::string(b_.fine ? "1" : "0") + "," + std::to_string(rateCode()) + "," + (b_.wide ? "1" : "0") + ",2,"
           + (b_.mr ? "1" : "0") + ",0,0,0";
}

int rateForCode(int code)
{
    // The code is clamped to 0..5 first, so -1 gives 2400 and 7 gives 14400; code 3 gives
    // 3*2400+2400 = 9600.
    return (code < 0 ? 0 : code > 5 ? 5 : code) * 2400 + 2400;
}

} // namespace vmodem
