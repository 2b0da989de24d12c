// Session start and stop, the notifications to the component's window, and header expansion.

#include "base/dispatchtypes.h"
#include "base/triggerkinds.h"
#include "fax/engine/awabsfax.h"
#include "fax/engine/awfax.h"
#include "fax/messages/adexcept.h"

#include <cstring>
#include <ctime>
#include <string>

namespace {

// Returns the session data behind the record; every function here relies on fax->Data being set.
TFaxData& D(TFaxRec* fax)
{
    return *fax->Data;
}

// The window gets the record's address as lParam, so it can tell which session a message concerns.
std::intptr_t sessionParam(TFaxRec* fax)
{
    return reinterpret_cast<std::intptr_t>(fax);
}

// Returns nullopt when no notify window is set; otherwise it returns whatever the window's Send
// returns within limitMs. Only afNextFax reads the reply; the other callers drop it.
std::optional<std::intptr_t> sendToWindow(TFaxRec* fax, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam,
                                          int limitMs)
{
    TFaxWindow* window = D(fax).NotifyWindow;
    if (!window)
        return std::nullopt;
    return window->Send(msg, wParam, lParam, limitMs);
}

// Adds the session's triggers: timeout, status and the two output-buffer triggers, then the delay
// and wake triggers of the scheduled output; false when one is refused.
bool addTriggers(TFaxData& d)
{
    TFaxLink& port = *d.ComPort;
    d.TimeoutTrigger = port.AddTimerTrigger();
    d.StatusTrigger = port.AddTimerTrigger();
    d.OutBuffFreeTrigger = port.AddStatusTrigger(stOutBuffFree);
    d.OutBuffUsedTrigger = port.AddStatusTrigger(stOutBuffUsed);
    d.DelayTrigger = port.AddTimerTrigger();
    d.WakeTrigger = port.AddTimerTrigger();
    // A negative handle means the port refused a trigger. Handles added before it stay positive,
    // so the afSignalFinish that afStartFax then calls removes them through afStopFax.
    for (int handle : {d.TimeoutTrigger, d.StatusTrigger, d.OutBuffFreeTrigger, d.OutBuffUsedTrigger, d.DelayTrigger,
                       d.WakeTrigger.load()})
        if (handle < 0)
            return false;
    return true;
}

} // namespace

// Only codes 4801 to 4843 get ErrorMsg text; any other code gives an empty string. The text is cut
// to size - 1 and always ends with a NUL. For example, size 5 with text "No carrier" gives "No c".
void afStatusMsg(char* buffer, std::size_t size, int code)
{
    if (!buffer || size == 0)
        return;
    std::string text = code >= 4801 && code <= 4843 ? ErrorMsg(static_cast<std::int16_t>(code)) : std::string();
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Order matters: all old triggers go before the new ones are added. startProc runs before the
// trigger handler is registered, so no trigger event can reach the handler while the modem is
// being readied.
int afStartFax(TFaxRec* fax, TStartProc startProc, TFaxTriggerProc triggerProc)
{
    TFaxData& d = D(fax);
    TFaxLink& port = *d.ComPort;
    d.HandlerRegistered = false;
    d.TriggerProc = triggerProc;
    d.CancelRequested = false;
    port.RemoveAllTriggers();
    port.ChangeLengthTrigger(1);
    if (!addTriggers(d)) {
        afReportError(fax, ecNoMoreTriggers);
        afSignalFinish(fax);
        return ecNoMoreTriggers;
    }
    port.SetDataPointer(fax, 2);
    if (startProc)
        startProc(fax);
    // The start procedure reports failure only through ErrorCode, which afReportError sets. The
    // handler is registered and the status timer armed only when ErrorCode is still zero.
    if (d.ErrorCode == 0) {
        port.RegisterProcTriggerHandler(triggerProc);
        d.HandlerRegistered = true;
        port.SetTimerTrigger(d.StatusTrigger, 2, true);
    } else {
        afFaxStatus(fax, false, true);
        afSignalFinish(fax);
    }
    // Returns ecOK even when the start procedure failed; that failure reaches the window as the
    // finish message instead.
    return ecOK;
}

int afStopFax(TFaxRec* fax)
{
    TFaxData& d = D(fax);
    TFaxLink& port = *d.ComPort;
    // The exchange reads and clears the wake handle in one step, so it is removed at most once.
    int wake = d.WakeTrigger.exchange(0);
    if (wake > 0)
        port.RemoveTrigger(wake);
    for (int* handle :
         {&d.TimeoutTrigger, &d.StatusTrigger, &d.OutBuffFreeTrigger, &d.OutBuffUsedTrigger, &d.DelayTrigger}) {
        // Every handle is zeroed after removal, so a second afStopFax removes nothing.
        if (*handle > 0)
            port.RemoveTrigger(*handle);
        *handle = 0;
    }
    if (d.HandlerRegistered) {
        port.DeregisterProcTriggerHandler(d.TriggerProc);
        d.HandlerRegistered = false;
    }
    d.SessionActive = false;
    return ecOK;
}

// Stops the session before posting, so no trigger fires after the window hears of the finish. Post
// does not wait. wParam keeps only the low 16 bits of ErrorCode, so -5 arrives as 0xFFFB.
int afSignalFinish(TFaxRec* fax)
{
    TFaxData& d = D(fax);
    afStopFax(fax);
    if (d.ComPort && d.ComPort->DLoggingOn()) {
        std::string text = "ErrorCode:" + std::to_string(d.ErrorCode);
        d.ComPort->AddDispatchEntry(dtFax, dstStatus, 0, text.data(), text.size());
    }
    if (d.NotifyWindow)
        d.NotifyWindow->Post(FaxMsgFinish, static_cast<std::uint16_t>(d.ErrorCode), sessionParam(fax));
    return ecOK;
}

// A window that does not answer in time has no further fax for us.
bool afNextFax(TFaxRec* fax)
{
    auto reply = sendToWindow(fax, FaxMsgNextFax, 0, sessionParam(fax), FaxNextFaxTimeoutMs);
    return reply && *reply != 0;
}

void afFaxStatus(TFaxRec* fax, bool starting, bool ending)
{
    // Bit 0 means starting and bit 1 means ending; the failed start in afStartFax sends 2.
    std::uintptr_t flags = (starting ? 1 : 0) | (ending ? 2 : 0);
    sendToWindow(fax, FaxMsgStatus, flags, sessionParam(fax), FaxSendTimeoutMs);
}

void afLogFax(TFaxRec* fax, TFaxLogCode code)
{
    sendToWindow(fax, FaxMsgLog, code, sessionParam(fax), FaxSendTimeoutMs);
}

void afReportError(TFaxRec* fax, int code)
{
    // ErrorCode is set before the window hears of it. The code is sign-extended into wParam, and
    // lParam is 0 here, unlike the other messages.
    D(fax).ErrorCode = code;
    sendToWindow(fax, FaxMsgError, static_cast<std::uintptr_t>(static_cast<std::intptr_t>(code)), 0, FaxSendTimeoutMs);
}

namespace {

// The date and time come from the session's link: without one (no port yet) they stay empty.
std::string localTimeText(TFaxRec* fax, const char* format)
{
    if (!D(fax).ComPort)
        return {};
    const std::tm tm = D(fax).ComPort->LocalTime();
    char buf[64];
    // strftime returns 0 when the text does not fit in 64 bytes, and that gives an empty value.
    std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

std::string tokenValue(TFaxRec* fax, char letter)
{
    const TFaxData& d = D(fax);
    // Token letters are matched without regard to case, so "$p" works like "$P".
    switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'D': return localTimeText(fax, "%x");
    case 'T': return localTimeText(fax, "%X");
    case 'I': return d.StationID.str();
    case 'F': return d.SenderName.str();
    case 'R': return d.RecipientName.str();
    case 'S': return d.Title.str();
    // With a cover, the cover counts as page 1 and the document pages move up one: CurrentPage 2
    // shows "3".
    case 'P':
        if (d.CoverCount == 0)
            return std::to_string(d.CurrentPage);
        return d.SendingCover ? std::string("1") : std::to_string(d.CurrentPage + 1);
    case 'N': return std::to_string(d.PageCount + d.CoverCount);
    case '$': return "$";
    // An unknown letter inserts nothing.
    default: return {};
    }
}

} // namespace

// Inserted text is never scanned again, so a value holding "$" appears as it stands and the
// expansion always ends; "$$" and the tokens work as documented.
std::string afConvertHeaderString(TFaxRec* fax, std::string_view templ)
{
    templ = templ.substr(0, std::min<std::size_t>(templ.size(), 255));
    std::string out;
    std::size_t i = 0;
    while (i < templ.size()) {
        std::size_t dollar = templ.find('$', i);
        if (dollar == std::string_view::npos) {
            out.append(templ.substr(i));
            break;
        }
        out.append(templ.substr(i, dollar - i));
        // A token runs from '$' to the next blank, and only the letter after '$' counts. So "$Pxyz
        // of $N" gives "2 of 5", and "$P/$N" gives just "2".
        std::size_t end = templ.find(' ', dollar);
        if (end == std::string_view::npos)
            end = templ.size();
        // A '$' at the end, or one followed by a blank, inserts nothing.
        char letter = dollar + 1 < end ? templ[dollar + 1] : '\0';
        if (letter != '\0')
            out.append(tokenValue(fax, letter));
        i = end;
    }
    if (out.size() > 255)
        out.resize(255);
    return out;
}
