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

void logState(TC12Telvane& T, std::string_view text)
{
    if (port(T).DLoggingOn())
        port(T).AddDispatchEntry(dtFax, DispatchSubTypeFirstFaxState + T.State,
                                 static_cast<std::uint32_t>(port(T).OutBuffUsed()), text.data(), text.size());
}

} // namespace

void SetState(TC12Telvane& T, SendStates next)
{
    if (T.State == next)
        return;
    if (next == tfWaitXon || next == tfWaitFreeHeader)
        T.CData->DataMode = true;
    std::string text = std::string(sendStateName(T.State)) + " -> " + std::string(sendStateName(next));
    T.State = next;
    logState(T, text);
}

void AbortWith(TC12Telvane& T, int code)
{
    afReportError(&T, code);
    SetState(T, tfAbort);
}

void SetTimeout(TC12Telvane& T, std::int64_t ticks)
{
    port(T).SetTimerTrigger(T.Data->TimeoutTrigger, ticks, true);
}
void SetOutFree(TC12Telvane& T, std::uint32_t level)
{
    port(T).SetStatusTrigger(T.Data->OutBuffFreeTrigger, level, true);
}

void fRequestCancel(TFaxRec* fax)
{
    TFaxData& d = *fax->Data;
    if (!d.SessionActive && !d.Preparing)
        return;
    d.CancelRequested = true;
    if (int wake = d.WakeTrigger.load(); wake > 0)
        d.ComPort->SetTimerTriggerMs(wake, 0);
}

namespace {

// ---------------------------------------------------------------------------------------------
// Common states.

void stGetEntry(TC12Telvane& T, const TFaxEvent&)
{
    TFaxData& d = *T.Data;
    TC12AbsData& c = *T.CData;
    T.InGetEntry = true;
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
    d.RemoteID.clear();
    if (!d.FaxFileName.empty()) {
        int rc = OpenFaxFile(T, d.FaxFileName);
        if (rc != 0) {
            AbortWith(T, rc);
            return;
        }
        d.PageCount = c.ApfHeader.NumPages;
    } else if (d.CoverFile.empty()) {
        AbortWith(T, ecNoFilename);
        return;
    }
    SetState(T, tfInit);
    if (d.FaxOptions & fopSoftwareFlow)
        port(T).SWFlowDisable();
}

bool coverIsApf(const TFaxData& d)
{
    std::string name = d.CoverFile.str(), ext = "." + d.FaxFileExt.str();
    auto up = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        return s;
    };
    return up(name).find(up(ext)) != std::string::npos;
}

void stInit(TC12Telvane& T, const TFaxEvent&)
{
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
    int rc = d.FaxFileName.empty() ? ResolutionOfCover(T) : ReadPageForSending(T, d.CurrentPage);
    if (rc != 0) {
        AbortWith(T, rc);
        return;
    }
    d.FaxProgress = fpInitModem;
    c.ForceStatus = true;
    PutFaxCommand(&T, c.ClassStrings[0]);
    SetState(T, d.ClassInUse == ctClass1 ? tf1Init1 : tf2Init1);
}

void stDial(TC12Telvane& T, const TFaxEvent&)
{
    TFaxData& d = *T.Data;
    TC12AbsData& c = *T.CData;
    fSetToneDial(&T, c.ToneDial);
    std::string command = "ATD";
    if (!d.ManualTransmit) {
        // Only dial characters reach the command line, whoever stored the number.
        if (c.DialChar == 'T' || c.DialChar == 'P')
            command.push_back(c.DialChar);
        command += DialableText(c.DialPrefix) + DialableText(d.PhoneNum);
    }
    PutFaxCommand(&T, command);
    SetTimeout(T, c.DialWait);
    c.ReplyTimer.Start(d.NowMs, c.DialWait);
    d.FaxProgress = d.ManualTransmit ? fpConnecting : fpDialing;
    c.ForceStatus = true;
    SetState(T, d.ClassInUse == ctClass1 ? tf1Connect : tf2Connect);
    d.ManualTransmit = false;
}

void stRetryWait(TC12Telvane& T, const TFaxEvent& E)
{
    if (E.Handle != T.Data->StatusTrigger)
        SetState(T, tfInit);
}

void stWaitXon(TC12Telvane& T, const TFaxEvent& E)
{
    bool done = E.Handle == T.Data->TimeoutTrigger;
    char ch;
    if (E.Handle == 0 && port(T).CharReady() && port(T).GetChar(ch) == 0)
        done = ch == kXON;
    if (!done)
        return;
    SetOutFree(T, 4096);
    SetTimeout(T, T.CData->TransmitWait);
    SetState(T, tfWaitFreeHeader);
}

void stWaitFreeHeader(TC12Telvane& T, const TFaxEvent& E)
{
    if (E.Handle == T.Data->OutBuffFreeTrigger) {
        T.Data->FaxProgress = fpSendPage;
        SetState(T, tfSendPageHeader);
        if (T.Data->FaxOptions & fopSoftwareFlow)
            WireSchedule(&T, 0, {0, TWireItem::Kind::SWFlowOn, {}, 0});
    } else if (E.Handle == T.Data->TimeoutTrigger) {
        AbortWith(T, ecTimeout);
    }
}

void stClose(TC12Telvane& T, const TFaxEvent&)
{
    TFaxData& d = *T.Data;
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
    T.CData->InitSent = false;
    SetState(T, tfDone);
    T.Data->FinishPending = true;
    // A hang-up that cannot get out (a modem that stopped reading) holds the finish up this long.
    SetTimeout(T, T.CData->ReplyWait);
    FinishWhenIdle(T);
}

void stCompleteOK(TC12Telvane& T, const TFaxEvent&)
{
    endRun(T);
}

void stAbort(TC12Telvane& T, const TFaxEvent& E)
{
    TFaxData& d = *T.Data;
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
    if ((d.FaxOptions & (fopExitOnError | fopAbortNoConnect)) || E.Msg == FaxMsgCancel || lineGone
        || !d.SetupRefused.empty()) {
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
    if (!T.Data->FinishPending || !T.CData->Wire.empty())
        return;
    T.Data->FinishPending = false;
    afFaxStatus(&T, false, true);
    afSignalFinish(&T);
}

namespace {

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
    case tf1PrepareEOP: return step::tf1PrepareEOP(T, E);
    case tf1SendEOP: return step::tf1SendEOP(T, E);
    case tf1WaitMPS: return step::tf1WaitMPS(T, E);
    case tf1WaitEOP: return step::tf1WaitEOP(T, E);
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
    }
}

bool isSessionTrigger(const TFaxData& d, int handle)
{
    return handle == 0 || handle == d.TimeoutTrigger || handle == d.StatusTrigger || handle == d.OutBuffFreeTrigger
           || handle == d.OutBuffUsedTrigger;
}

void onTimeout(TC12Telvane& T)
{
    switch (T.State) {
    case tf1Connect:
    case tf2Connect: AbortWith(T, ecNoAnswer); return;
    case tf1WaitCFR: TrainingUnanswered(T); return;
    case tf1WaitMCF:
        // A blank makes the modem give up the frame reception.
        PutChars(&T, " ", 0);
        SetState(T, tf1PrepareEOP);
        return;
    case tf1WaitHangup:
        HangUp(&T);
        SetState(T, tfClose);
        return;
    default: AbortWith(T, ecTimeout); return;
    }
}

// Sub-steps 2 and 3 of a handler step; false when the handler is to be left at once.
enum class Pre { Run, Skip, Leave };

Pre beforeStep(TC12Telvane& T, TFaxEvent& E)
{
    TFaxData& d = *T.Data;
    if (E.Msg == ttLineError) {
        AbortWith(T, port(T).LineError());
        return Pre::Run;
    }
    if (E.Msg == FaxMsgCancel) {
        d.FaxProgress = fpCancel;
        d.ErrorCode = ecCancelRequested;
        SetState(T, tfAbort);
        afFaxStatus(&T, false, false);
        return Pre::Run;
    }
    if (E.Handle == d.StatusTrigger || T.CData->ForceStatus) {
        T.CData->ForceStatus = false;
        afFaxStatus(&T, false, false);
        port(T).SetTimerTrigger(d.StatusTrigger, d.StatusInterval * 1675 / 92, true);
        if (E.Handle == d.StatusTrigger)
            return Pre::Skip;
    }
    if (SendStateAfter[T.State] == StepAfter::Line) {
        // A line state acts on a complete line or its time limit, nothing else.
        if (E.Handle == 0 && !CollectResponse(&T))
            return Pre::Leave;
        if (E.Handle == d.TimeoutTrigger)
            onTimeout(T);
        else if (E.Handle != 0)
            return Pre::Skip;
    }
    if (T.State == tfGetEntry && T.InGetEntry)
        return Pre::Leave;
    return Pre::Run;
}

} // namespace

void HandleBusy(TC12Telvane& T, int reason)
{
    TFaxData& d = *T.Data;
    d.RedialReason = reason;
    ++d.ConnectCount;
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
    CloseFaxFile(T);
    afReportError(&T, reason);
    afLogFax(&T, lfaxTransmitFail);
    d.FaxProgress = fpInitModem;
    SetState(T, tfGetEntry);
}

void fFaxTransmitEvent(TFaxRec* fax, unsigned msg, int handle, std::int64_t nowMs)
{
    TC12Telvane& T = Tx(fax);
    TFaxData& d = *T.Data;
    d.NowMs = nowMs;
    WireRun(fax);
    FinishWhenIdle(T);
    if (msg == FaxMsgCancel || d.CancelRequested.exchange(false)) {
        msg = FaxMsgCancel;
        handle = 0;
    } else if (msg == ttAvail) {
        handle = 0;
    }
    // A failed device outranks a cancel: its code says more about what happened.
    if (msg == ttLineError || port(T).LineError() != 0) {
        msg = ttLineError;
        handle = 0;
    }
    if (msg != FaxMsgCancel && msg != ttLineError && !isSessionTrigger(d, handle))
        return;
    if (T.State == tfDone && d.FinishPending
        && (msg == FaxMsgCancel || msg == ttLineError || handle == d.TimeoutTrigger)) {
        // The hang-up did not get out in time, or the user will not wait for it.
        WireClear(fax);
        FinishWhenIdle(T);
        return;
    }
    if (T.State == tfAbort || T.State == tfDone || T.State == tfNone)
        return;
    TFaxEvent E{msg, handle};
    for (;;) {
        logState(T, {});
        Pre pre = beforeStep(T, E);
        if (pre == Pre::Leave) {
            T.InGetEntry = false;
            return;
        }
        if (pre == Pre::Run)
            runStep(T, E);
        T.InGetEntry = false;
        StepAfter after = SendStateAfter[T.State];
        if (after == StepAfter::Wait || (after == StepAfter::Line && !port(T).CharReady()))
            return;
        E = TFaxEvent{0, 0};
        // A cancel that came meanwhile is served before the next step.
        if (d.CancelRequested.exchange(false) && T.State != tfDone)
            E.Msg = FaxMsgCancel;
        else if (T.State == tfDone)
            return;
    }
}

namespace {

// Why a polled preparation step failed: the device, a cancel, or the modem's answers.
int preparationError(TFaxRec* fax)
{
    if (const int line = fax->Data->ComPort->LineError(); line != 0)
        return line;
    return fax->Data->CancelRequested ? ecCancelRequested : ecFaxInitError;
}

// Marks the polled preparation, so that a cancel reaches its waits.
struct PreparingScope {
    explicit PreparingScope(TFaxData& d) : d_(d) { d_.Preparing = true; }
    ~PreparingScope() { d_.Preparing = false; }
    TFaxData& d_;
};

} // namespace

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
    T.State = tfGetEntry;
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
    d.RemoteID.clear();
    d.CoverCount = 0;
    d.FaxFileName.clear();
    d.CoverFile.clear();
    d.PhoneNum.clear();
    d.ConnectCount = 0;
    WireClear(fax);
    port(T).SetBaud(19200);
    port(T).SetDtr(true);
    port(T).SetRts(true);
    if (d.ClassInUse == ctUnknown)
        d.ClassInUse = ctDetect;
    if (d.ClassInUse == ctDetect && fSetClassType(fax, ctDetect) == ctUnknown) {
        afReportError(fax, preparationError(fax));
        return ecOK;
    }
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
    if (port(T).LineError() != 0 || d.CancelRequested) {
        afReportError(fax, preparationError(fax));
        return ecOK;
    }
    d.SessionActive = true;
    return ecOK;
}
