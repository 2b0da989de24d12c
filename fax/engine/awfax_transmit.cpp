// The transmit machine: the handler, the one switch over the states, and the states common to
// every class.

#include "base/dispatchtypes.h"
#include "base/triggerkinds.h"
#include "fax/engine/awfax.h"
#include "fax/engine/awfax_class1.h"
#include "fax/engine/awfax_class2.h"
#include "fax/engine/awfax_pages.h"
#include "fax/engine/awfax_parse.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// Writes a dispatch entry only while logging is on: its subtype is the current state offset from
// DispatchSubTypeFirstFaxState, and its value is the output buffer's fill. fFaxTransmitEvent calls
// it with empty text on every pass, so each step is logged even when no state change is.
void logState(TC12Telvane& T, std::string_view text)
{
    if (port(T).DLoggingOn())
        port(T).AddDispatchEntry(dtFax, DispatchSubTypeFirstFaxState + T.State,
                                 static_cast<std::uint32_t>(port(T).OutBuffUsed()), text.data(), text.size());
}

} // namespace

// Setting the current state again does nothing, not even a log entry.
void SetState(TC12Telvane& T, SendStates next)
{
    if (T.State == next)
        return;
    // From tfWaitXon on, the modem is taking page data, so stAbort must close it with DLE ETX
    // before hanging up.
    if (next == tfWaitXon || next == tfWaitFreeHeader)
        T.CData->DataMode = true;
    // The text is built before the assignment so that it names the old state. The entry is logged
    // after it, so its subtype is the new state.
    std::string text = std::string(sendStateName(T.State)) + " -> " + std::string(sendStateName(next));
    T.State = next;
    logState(T, text);
}

void AbortWith(TC12Telvane& T, int code)
{
    // The error is recorded first, so stAbort's ending and its status report see it.
    afReportError(&T, code);
    SetState(T, tfAbort);
}

void SetTimeout(TC12Telvane& T, std::int64_t ticks)
{
    // The session has one timeout trigger; each call moves its single deadline.
    port(T).SetTimerTrigger(T.Data->TimeoutTrigger, ticks, true);
}
void SetOutFree(TC12Telvane& T, std::uint32_t level)
{
    port(T).SetStatusTrigger(T.Data->OutBuffFreeTrigger, level, true);
}

void fRequestCancel(TFaxRec* fax)
{
    TFaxData& d = *fax->Data;
    // A cancel counts only while a session runs or fPrepareFaxTransmit is polling. Otherwise it is
    // dropped.
    if (!d.SessionActive && !d.Preparing)
        return;
    d.CancelRequested = true;
    // The flag is set first. The zero-delay timer then wakes the dispatch, and classify turns the
    // flag into a Cancel event. With no wake trigger (handle 0 or less), the flag waits for the
    // next event.
    if (int wake = d.WakeTrigger.load(); wake > 0)
        d.ComPort->SetTimerTriggerMs(wake, 0);
}

namespace {

// ---------------------------------------------------------------------------------------------
// Common states.

// States that go on at once take no input; a cancel or a failed device meets them too.
bool takesStep(TC12Telvane& T, const TFaxEvent& E)
{
    if (E.Kind == FaxInput::Step)
        return true;
    Unexpected(T, E);
    return false;
}

void stGetEntry(TC12Telvane& T, const TFaxEvent& E)
{
    if (!takesStep(T, E))
        return;
    TFaxData& d = *T.Data;
    TC12AbsData& c = *T.CData;
    // InGetEntry stays true while afNextFax runs. A nested event that finds the machine at
    // tfGetEntry in that time returns at once instead of taking the next entry again.
    T.InGetEntry = true;
    // No further entry: the run ends successfully.
    if (!afNextFax(&T)) {
        SetState(T, tfCompleteOK);
        return;
    }
    afLogFax(&T, lfaxTransmitStart);
    d.ConnectCount = 0;
    d.SendingCover = false;
    c.CoverIsApf = false;
    c.DataMode = false;
    d.PageCount = 0;
    d.CoverCount = 0;
    T.RetryCount = 0;
    c.HangupCode = 0;
    d.ErrorCode = 0;
    c.PostPageTries = 0;
    d.DataCount = 0;
    d.CurrentPage = 1;
    d.PageLength = 0;
    c.LinePage = {};
    d.RemoteID.clear();
    // The ECM state is reset for each entry, but its frame size is kept.
    const std::size_t frameSize = c.Ecm.FrameSize;
    c.Ecm = TEcmSend{};
    c.Ecm.FrameSize = frameSize;
    c.SessionCoding = TLineCoding::MH;
    c.SessionECM = false;
    c.LineRecords = true;
    // A fax file is opened and gives the page count. A cover file alone is also accepted; an entry
    // with neither aborts with ecNoFilename.
    if (!d.FaxFileName.empty()) {
        int rc = OpenFaxFile(T, d.FaxFileName);
        if (rc != 0) {
            AbortWith(T, rc);
            return;
        }
        d.PageCount = c.ApfHeader.NumPages;
        c.LineRecords = AllPagesHaveLineRecords(T);
    } else if (d.CoverFile.empty()) {
        AbortWith(T, ecNoFilename);
        return;
    }
    SetState(T, tfInit);
    // Software flow control is off while the modem is set up. stWaitFreeHeader schedules it on
    // again.
    if (d.FaxOptions & fopSoftwareFlow)
        port(T).SWFlowDisable();
}

bool coverIsApf(const TFaxData& d)
{
    // The test is case-insensitive and matches ".ext" anywhere in the name. For example,
    // "cover.apf" with extension "APF" becomes "COVER.APF", which contains ".APF", so the result
    // is true.
    std::string name = d.CoverFile.str(), ext = "." + d.FaxFileExt.str();
    auto up = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        return s;
    };
    return up(name).find(up(ext)) != std::string::npos;
}

void stInit(TC12Telvane& T, const TFaxEvent& E)
{
    if (!takesStep(T, E))
        return;
    TFaxData& d = *T.Data;
    TC12AbsData& c = *T.CData;
    std::string id = d.StationID.str();
    std::transform(id.begin(), id.end(), id.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    d.StationID = id;
    if (!d.CoverFile.empty()) {
        d.CoverCount = 1;
        d.SendingCover = true;
        c.CoverIsApf = coverIsApf(d);
    }
    // A cover-only entry takes its resolution from the cover. Otherwise the current page is read
    // ahead so that its resolution is known before the call.
    int rc = d.FaxFileName.empty() ? ResolutionOfCover(T) : ReadPageForSending(T, d.CurrentPage);
    if (rc != 0) {
        AbortWith(T, rc);
        return;
    }
    d.FaxProgress = fpInitModem;
    c.ForceStatus = true;
    // ClassStrings[0] is sent first; the class-specific init states follow.
    PutFaxCommand(&T, c.ClassStrings[0]);
    SetState(T, d.ClassInUse == ctClass1 ? tf1Init1 : tf2Init1);
}

void stDial(TC12Telvane& T, const TFaxEvent& E)
{
    if (!takesStep(T, E))
        return;
    TFaxData& d = *T.Data;
    TC12AbsData& c = *T.CData;
    fSetToneDial(&T, c.ToneDial);
    std::string command = "ATD";
    // A manual transmit sends a bare "ATD" with no number.
    if (!d.ManualTransmit) {
        // Only dial characters reach the command line, whoever stored the number.
        if (c.DialChar == 'T' || c.DialChar == 'P')
            command.push_back(c.DialChar);
        // With DialChar 'T', prefix "9," and number "(12) 34", this gives "ATDT9,1234".
        command += DialableText(c.DialPrefix) + DialableText(d.PhoneNum);
    }
    PutFaxCommand(&T, command);
    // The trigger and the reply timer both get DialWait.
    SetTimeout(T, c.DialWait);
    c.ReplyTimer.Start(d.NowMs, c.DialWait);
    d.FaxProgress = d.ManualTransmit ? fpConnecting : fpDialing;
    c.ForceStatus = true;
    SetState(T, d.ClassInUse == ctClass1 ? tf1Connect : tf2Connect);
    // ManualTransmit is cleared, so a redial from tfRetryWait dials the stored number.
    d.ManualTransmit = false;
}

// The wait to redial ends at its time limit, or at once when the modem says anything.
void stRetryWait(TC12Telvane& T, const TFaxEvent& E)
{
    if (E.Kind != FaxInput::Timeout && E.Kind != FaxInput::Data)
        return Unexpected(T, E);
    SetState(T, tfInit);
}

void stWaitXon(TC12Telvane& T, const TFaxEvent& E)
{
    bool done = E.Kind == FaxInput::Timeout;
    char ch;
    // One character is read per event. Only XON ends the wait; any other character is dropped and
    // the wait goes on. A timeout proceeds without XON.
    if (E.Kind == FaxInput::Data && port(T).CharReady() && port(T).GetChar(ch) == 0)
        done = ch == kXON;
    else if (!done)
        return Unexpected(T, E);
    if (!done)
        return;
    // The header waits until the output buffer has 4096 bytes free, under the TransmitWait limit.
    SetOutFree(T, 4096);
    SetTimeout(T, T.CData->TransmitWait);
    SetState(T, tfWaitFreeHeader);
}

void stWaitFreeHeader(TC12Telvane& T, const TFaxEvent& E)
{
    if (E.Kind != FaxInput::OutputRoom)
        return Unexpected(T, E);
    T.Data->FaxProgress = fpSendPage;
    SetState(T, tfSendPageHeader);
    if (T.Data->FaxOptions & fopSoftwareFlow)
        WireSchedule(&T, 0, {0, TWireItem::Kind::SWFlowOn, {}, 0});
}

void stClose(TC12Telvane& T, const TFaxEvent& E)
{
    if (!takesStep(T, E))
        return;
    TFaxData& d = *T.Data;
    // The state goes back to tfGetEntry, which takes the next entry or completes the run.
    FreeCoverReader(T);
    CloseFaxFile(T);
    T.RetryCount = 0;
    d.SendingCover = false;
    d.FaxProgress = fpFinished;
    T.CData->ForceStatus = true;
    afLogFax(&T, lfaxTransmitOk);
    SetState(T, tfGetEntry);
    SwitchBaud(&T, false);
}

void endRun(TC12Telvane& T)
{
    // Clearing InitSent makes the next fPrepareFaxTransmit send the init strings again.
    T.CData->InitSent = false;
    SetState(T, tfDone);
    T.Data->FinishPending = true;
    // A hang-up that cannot get out (a modem that stopped reading) holds the finish up this long.
    SetTimeout(T, T.CData->ReplyWait);
    // This finishes at once only if nothing is queued. Otherwise a later event finishes it once
    // the wire empties.
    FinishWhenIdle(T);
}

void stCompleteOK(TC12Telvane& T, const TFaxEvent& E)
{
    if (takesStep(T, E))
        endRun(T);
}

// Takes any event: the abort is under way.
void stAbort(TC12Telvane& T, const TFaxEvent& E)
{
    TFaxData& d = *T.Data;
    // A cancel arriving in this state still marks the abort as a cancel, which ends the whole run
    // below.
    if (E.Kind == FaxInput::Cancel)
        T.CancelAbort = true;
    CloseFaxFile(T);
    FreeCoverReader(T);
    afLogFax(&T, lfaxTransmitFail);
    // What was still scheduled belongs to the failed call.
    WireClear(&T);
    // A device that is gone takes no hang-up, and serves no further recipient either.
    const bool lineGone = port(T).LineError() != 0;
    if (T.CData->DataMode && !lineGone)
        PutChars(&T, std::string{kDLE, kETX}, 0);
    T.CData->DataMode = false;
    if (!lineGone)
        HangUp(&T);
    // The run ends on exit-on-error or abort-on-no-connect options, a cancel, a dead device, or a
    // refused setup command. Otherwise the next entry is tried.
    if ((d.FaxOptions & (fopExitOnError | fopAbortNoConnect)) || T.CancelAbort || lineGone || !d.SetupRefused.empty()) {
        d.FaxProgress = fpCancel;
        endRun(T);
    } else {
        SetState(T, tfGetEntry);
    }
    SwitchBaud(&T, false);
}

void stNothing(TC12Telvane&, const TFaxEvent&) {}

} // namespace

// The finish waits for the hang-up still scheduled on the wire, so that the component never
// closes the port under it.
void FinishWhenIdle(TC12Telvane& T)
{
    // FinishPending is cleared before signalling, so the finish is reported only once.
    if (!T.Data->FinishPending || !T.CData->Wire.empty())
        return;
    T.Data->FinishPending = false;
    afFaxStatus(&T, false, true);
    afSignalFinish(&T);
}

namespace {

// The states that set the modem up for a call, before it dials.
bool setupState(SendStates s)
{
    // These are the states before tfDial; an ERROR in one of them is recorded as a refused setup
    // command.
    return s == tf1Init1 || s == tf2Init1 || s == tf2Init1A || s == tf2Init1B || s == tf2Init2 || s == tf2Init3;
}

} // namespace

bool FatalLine(const TC12Telvane& T, const TFaxEvent& E)
{
    // ClassStrings[13] is an extra fatal reply for the class in use. When it is empty, only
    // "ERROR" counts.
    const TClass2Str& marker = T.CData->ClassStrings[13];
    return E.Is("ERROR") || (!marker.empty() && E.Is(marker));
}

void Unexpected(TC12Telvane& T, const TFaxEvent& E)
{
    TFaxData& d = *T.Data;
    TC12AbsData& c = *T.CData;
    // Any state's unexpected event comes here. A cancel, a device error or a timeout aborts, a
    // frame goes to FrameReceived, and other lines go to NextLine.
    switch (E.Kind) {
    case FaxInput::Cancel:
        d.FaxProgress = fpCancel;
        d.ErrorCode = ecCancelRequested;
        T.CancelAbort = true;
        SetState(T, tfAbort);
        afFaxStatus(&T, false, false);
        return;
    case FaxInput::PortError: return AbortWith(T, port(T).LineError());
    case FaxInput::Timeout: return AbortWith(T, ecTimeout);
    case FaxInput::Frame: return FrameReceived(T, E);
    case FaxInput::Line:
        if (E.Is("ERROR")) {
            // A refused setup command would be refused again at the next try: the run ends, saying why.
            if (setupState(T.State))
                d.SetupRefused = E.Text + " to " + c.LastCommand;
            return AbortWith(T, ecFaxBadModemResult);
        }
        if (FatalLine(T, E)) {
            // The report's code is kept, for example "+FHNG: 50" gives 50, or 0 when there is
            // none.
            c.HangupCode = static_cast<std::int16_t>(ParseHangupCode(E.Text));
            return AbortWith(T, ecFaxBadModemResult);
        }
        return NextLine(&T);
    case FaxInput::Step:
    case FaxInput::Data:
    case FaxInput::OutputRoom:
    case FaxInput::OutputDrained: return;
    }
}

void HandleBusy(TC12Telvane& T, int reason)
{
    TFaxData& d = *T.Data;
    d.RedialReason = reason;
    ++d.ConnectCount;
    // ConnectAttempts 0 means redial without limit. With 3, the first two failures redial; the
    // third reaches the limit and gives up.
    if (d.ConnectAttempts == 0 || d.ConnectCount < d.ConnectAttempts) {
        d.FaxProgress = fpBusyWait;
        T.CData->ForceStatus = true;
        SetTimeout(T, d.RetryWait);
        SetState(T, tfRetryWait);
        return;
    }
    afFaxStatus(&T, false, false);
    if (d.FaxOptions & fopAbortNoConnect) {
        AbortWith(T, reason);
        return;
    }
    // Without fopAbortNoConnect, only this entry fails: the error is reported and logged, and the
    // next entry is taken.
    CloseFaxFile(T);
    afReportError(&T, reason);
    afLogFax(&T, lfaxTransmitFail);
    d.FaxProgress = fpInitModem;
    SetState(T, tfGetEntry);
}

namespace {

// The event a trigger brings, classified once; false for a trigger that is not the session's.
// `statusTimer`: the status timer fired (a report, not an input).
bool classify(TC12Telvane& T, unsigned msg, int handle, TFaxEvent& E, bool& statusTimer)
{
    TFaxData& d = *T.Data;
    statusTimer = false;
    // A failed device outranks a cancel: its code says more about what happened.
    if (msg == ttLineError || port(T).LineError() != 0)
        E.Kind = FaxInput::PortError;
    else if (msg == FaxMsgCancel || d.CancelRequested.exchange(false))
        E.Kind = FaxInput::Cancel;
    else if (msg == ttAvail || handle == 0)
        E.Kind = FaxInput::Data;
    else if (handle == d.TimeoutTrigger)
        E.Kind = FaxInput::Timeout;
    else if (handle == d.OutBuffFreeTrigger)
        E.Kind = FaxInput::OutputRoom;
    else if (handle == d.OutBuffUsedTrigger)
        E.Kind = FaxInput::OutputDrained;
    else if (handle == d.StatusTrigger)
        statusTimer = true;
    else
        return false;
    return true;
}

// The status report, at the status timer or when a step asked for it.
void reportStatus(TC12Telvane& T, bool statusTimer)
{
    TFaxData& d = *T.Data;
    if (!statusTimer && !T.CData->ForceStatus)
        return;
    T.CData->ForceStatus = false;
    afFaxStatus(&T, false, false);
    // The status timer is re-armed after every report, whether the timer or a step asked for it,
    // so reports keep coming at StatusInterval.
    port(T).SetTimerTrigger(d.StatusTrigger, d.StatusInterval * 1675 / 92, true);
}

// A state that reads lines takes received characters as a line or a frame, once complete.
bool completeInput(TC12Telvane& T, TFaxEvent& E)
{
    if (E.Kind != FaxInput::Data || SendStateAfter[T.State] != StepAfter::Line)
        return true;
    // CollectResponse answers Step while the line or frame is not complete yet. The event is then
    // dropped until more characters arrive.
    E.Kind = CollectResponse(&T);
    E.Text = T.CData->Response.str();
    return E.Kind != FaxInput::Step;
}

// The one switch: every state, no default, so that a new state without its step does not build.
void runStep(TC12Telvane& T, const TFaxEvent& E)
{
    switch (T.State) {
    case tfNone: return stNothing(T, E);
    case tfGetEntry: return stGetEntry(T, E);
    case tfInit: return stInit(T, E);
    case tf1Init1: return step::tf1Init1(T, E);
    case tf2Init1: return step::tf2Init1(T, E);
    case tf2Init1A: return step::tf2Init1A(T, E);
    case tf2Init1B: return step::tf2Init1B(T, E);
    case tf2Init2: return step::tf2Init2(T, E);
    case tf2Init3: return step::tf2Init3(T, E);
    case tfDial: return stDial(T, E);
    case tfRetryWait: return stRetryWait(T, E);
    case tf1Connect: return step::tf1Connect(T, E);
    case tf1SendTSI: return step::tf1SendTSI(T, E);
    case tf1TSIResponse: return step::tf1TSIResponse(T, E);
    case tf1DCSResponse: return step::tf1DCSResponse(T, E);
    case tf1TrainStart: return step::tf1TrainStart(T, E);
    case tf1TrainFinish: return step::tf1TrainFinish(T, E);
    case tf1WaitCFR: return step::tf1WaitCFR(T, E);
    case tf1WaitPageConnect: return step::tf1WaitPageConnect(T, E);
    case tf2Connect: return step::tf2Connect(T, E);
    case tf2GetParams: return step::tf2GetParams(T, E);
    case tfWaitXon: return stWaitXon(T, E);
    case tfWaitFreeHeader: return stWaitFreeHeader(T, E);
    case tfSendPageHeader: return step::tfSendPageHeader(T, E);
    case tfOpenCover: return step::tfOpenCover(T, E);
    case tfSendCover: return step::tfSendCover(T, E);
    case tfPrepPage: return step::tfPrepPage(T, E);
    case tfSendPage: return step::tfSendPage(T, E);
    case tfDrainPage: return step::tfDrainPage(T, E);
    case tf1PageEnd: return step::tf1PageEnd(T, E);
    case tf1PreparePostPage: return step::tf1PreparePostPage(T, E);
    case tf1SendPostPage: return step::tf1SendPostPage(T, E);
    case tf1PostPageSent: return step::tf1PostPageSent(T, E);
    case tf1WaitMCF: return step::tf1WaitMCF(T, E);
    case tf1SendDCN: return step::tf1SendDCN(T, E);
    case tf1Hangup: return step::tf1Hangup(T, E);
    case tf1WaitHangup: return step::tf1WaitHangup(T, E);
    case tf2SendEOP: return step::tf2SendEOP(T, E);
    case tf2WaitFPTS: return step::tf2WaitFPTS(T, E);
    case tf2WaitFET: return step::tf2WaitFET(T, E);
    case tf2WaitPageOK: return step::tf2WaitPageOK(T, E);
    case tf2SendNewParams: return step::tf2SendNewParams(T, E);
    case tf2NextPage: return step::tf2NextPage(T, E);
    case tf20CheckPage: return step::tf20CheckPage(T, E);
    case tfClose: return stClose(T, E);
    case tfCompleteOK: return stCompleteOK(T, E);
    case tfAbort: return stAbort(T, E);
    case tfDone: return stNothing(T, E);
    case tf1EcmSendBlock: return step::tf1EcmSendBlock(T, E);
    case tf1EcmSendFrames: return step::tf1EcmSendFrames(T, E);
    case tf1EcmFramesSent: return step::tf1EcmFramesSent(T, E);
    }
}

} // namespace

void fFaxTransmitEvent(TFaxRec* fax, unsigned msg, int handle, std::int64_t nowMs)
{
    TC12Telvane& T = Tx(fax);
    TFaxData& d = *T.Data;
    d.NowMs = nowMs;
    // Due output goes out first, so a step never runs ahead of what was scheduled before it. A
    // wire that has emptied can then let a pending finish go.
    WireRun(fax);
    FinishWhenIdle(T);
    TFaxEvent E;
    bool statusTimer = false;
    if (!classify(T, msg, handle, E, statusTimer))
        return;
    // After endRun, a cancel, a device error or the ReplyWait timeout drops the queued hang-up and
    // finishes without it.
    if (T.State == tfDone && d.FinishPending
        && (E.Kind == FaxInput::Cancel || E.Kind == FaxInput::PortError || E.Kind == FaxInput::Timeout)) {
        // The hang-up did not get out in time, or the user will not wait for it.
        WireClear(fax);
        FinishWhenIdle(T);
        return;
    }
    // Ended or idle states take no events here; stAbort runs only within the loop below.
    if (T.State == tfAbort || T.State == tfDone || T.State == tfNone)
        return;
    // Steps repeat within one call, for example a line state with more characters buffered or a
    // state that goes on at once, so that no further trigger is needed.
    for (;;) {
        logState(T, {});
        reportStatus(T, statusTimer);
        statusTimer = false;
        if ((T.State == tfGetEntry && T.InGetEntry) || !completeInput(T, E)) {
            T.InGetEntry = false;
            return;
        }
        runStep(T, E);
        T.InGetEntry = false;
        const StepAfter after = SendStateAfter[T.State];
        const bool reads = after == StepAfter::Line || after == StepAfter::Chars;
        // The loop stops at tfDone, at a state that waits for a trigger, or at a reading state
        // with nothing buffered.
        if (T.State == tfDone || after == StepAfter::Wait || (reads && !port(T).CharReady()))
            return;
        E = TFaxEvent{};
        // A cancel that came meanwhile is served before the next step.
        if (d.CancelRequested.exchange(false))
            E.Kind = FaxInput::Cancel;
        else if (reads)
            E.Kind = FaxInput::Data;
    }
}

namespace {

// Why a polled preparation step failed: the device, a cancel, or the modem's answers.
int preparationError(TFaxRec* fax)
{
    // A device error outranks a cancel, which outranks the generic init failure.
    if (const int line = fax->Data->ComPort->LineError(); line != 0)
        return line;
    return fax->Data->CancelRequested ? ecCancelRequested : ecFaxInitError;
}

// Marks the polled preparation, so that a cancel reaches its waits.
struct PreparingScope {
    // Preparing is set for the rest of fPrepareFaxTransmit and cleared on every return path, so
    // fRequestCancel accepts a cancel only while it polls.
    explicit PreparingScope(TFaxData& d) : d_(d) { d_.Preparing = true; }
    ~PreparingScope() { d_.Preparing = false; }
    TFaxData& d_;
};

} // namespace

// Every path returns ecOK; a failed preparation is told through afReportError instead.
// SessionActive is set only when all steps passed.
int fPrepareFaxTransmit(TFaxRec* fax)
{
    TC12Telvane& T = Tx(fax);
    TFaxData& d = *T.Data;
    TC12AbsData& c = *T.CData;
    d.NowMs = port(T).NowMs();
    c.ResChar = ' ';
    int rc = PrepareHeaderConverter(T);
    if (rc != 0) {
        afReportError(fax, rc);
        return ecOK;
    }
    c.ApfHeader = TFaxHeaderRec{};
    T.CancelAbort = false;
    SetState(T, tfGetEntry);
    d.FaxProgress = fpInitModem;
    d.ErrorCode = 0;
    d.SetupRefused.clear();
    d.CancelRequested = false;
    d.FinishPending = false;
    PreparingScope preparing(d);
    d.FaxListNext = d.FaxListHead;
    afFaxStatus(fax, true, false);
    d.DataCount = 0;
    d.CurrentPage = 1;
    d.PageLength = 0;
    c.LinePage = {};
    d.RemoteID.clear();
    d.CoverCount = 0;
    d.FaxFileName.clear();
    d.CoverFile.clear();
    d.PhoneNum.clear();
    d.ConnectCount = 0;
    WireClear(fax);
    // The port starts at 19200 baud with DTR and RTS raised, before any class detection or init
    // command.
    port(T).SetBaud(19200);
    port(T).SetDtr(true);
    port(T).SetRts(true);
    if (d.ClassInUse == ctUnknown)
        d.ClassInUse = ctDetect;
    if (d.ClassInUse == ctDetect && fSetClassType(fax, ctDetect) == ctUnknown) {
        afReportError(fax, preparationError(fax));
        return ecOK;
    }
    // The init strings go out once per run. ModemInit is optional, but DefaultInit is always sent.
    // A refusal's text becomes SetupRefused.
    if (!c.InitSent) {
        c.LastRefusal.clear();
        if ((!c.ModemInit.empty() && !SendCommandWait(fax, c.ModemInit)) || !SendCommandWait(fax, c.DefaultInit)) {
            d.SetupRefused = c.LastRefusal;
            afReportError(fax, preparationError(fax));
            return ecOK;
        }
        c.InitSent = true;
    }
    if (d.ClassInUse == ctClass2 || d.ClassInUse == ctClass2_0) {
        SetClassStrings(fax, d.ClassInUse == ctClass2_0);
        SwitchBaud(fax, true);
    } else {
        QueryClass1Speeds(fax, true);
    }
    // A cancel or a device error during the class queries above still fails the preparation.
    if (port(T).LineError() != 0 || d.CancelRequested) {
        afReportError(fax, preparationError(fax));
        return ecOK;
    }
    d.SessionActive = true;
    return ecOK;
}
