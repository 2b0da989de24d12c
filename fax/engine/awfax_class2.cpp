// The Class 2 and Class 2.0 transmit states. The modem runs T.30 itself; these states configure
// it, read its "+F" reports and tell it at each page end whether another page follows.
//
// Every line state takes the completed line out of Response first, so that a line it ignores
// is never joined to the next one. States are written ::tf... because the steps bear their names.

#include "fax/engine/awfax_class2.h"

#include "fax/engine/awfax_class2reports.h"
#include "fax/engine/awfax_pages.h"
#include "fax/engine/awfax_parse.h"

#include <string>

namespace {

// The Class 2 "AT+FDT" may wait for the remote's training: about 30 s.
constexpr std::int64_t kPageCommandTicks = 546;
// Class 2 waits this long for the modem's XON before it sends anyway.
constexpr std::int64_t kXonWaitTicks = 18;
// Pause before "AT+FDT" between two pages of one call.
constexpr std::int64_t kNextPagePauseMs = 5 * 55;
// Output free before the page header may be written.
constexpr std::uint32_t kHeaderRoom = 4096;

bool class20(const TC12Telvane& T)
{
    return T.Data->ClassInUse == ctClass2_0;
}

const Class2Prefixes& names(const TC12Telvane& T)
{
    return class20(T) ? kClass20Prefixes : kClass2Prefixes;
}

// A Class 2 state reads lines; ERROR and the hangup report end the fax, as does anything
// Unexpected takes (a cancel, a time limit).
bool readsLine(TC12Telvane& T, const TFaxEvent& E)
{
    if (E.Kind == FaxInput::Line && !FatalLine(T, E))
        return true;
    Unexpected(T, E);
    return false;
}

std::string takeLine(TC12Telvane& T)
{
    std::string line = T.CData->Response.str();
    T.CData->Response.clear();
    return line;
}

void applyParams(TC12AbsData& c, std::string_view line)
{
    const Class2Params p = parseClass2Params(StripPrefix(line));
    c.SessionBPS = p.bitRate;
    c.SessionFine = c.RemoteFine = p.fine;
    c.SessionWide = c.RemoteWide = p.wide;
    c.SessionECM = p.ecm;
    c.ScanCode = static_cast<std::uint8_t>(p.scanCode);
    c.MinBytesPerLine = MinBytesFor(p.scanCode, p.fine, p.bitRate);
}

// Sends `command` on an OK, else ends the fax as a modem that cannot be set up.
void initStep(TC12Telvane& T, const TFaxEvent& E, const std::string& command, SendStates next)
{
    if (!readsLine(T, E))
        return;
    if (classifyClass2Line(takeLine(T), names(T)) != Class2Report::Ok) {
        AbortWith(T, ecFaxInitError);
        return;
    }
    PutFaxCommand(&T, command);
    SetState(T, next);
}

// The session settings the modem offers: resolution, highest rate, width, any length, MH data,
// error correction as asked, no file transfer, no minimum scan time.
std::string capabilitiesCommand(const TC12Telvane& T, bool ecm)
{
    const TC12AbsData& c = *T.CData;
    std::string command = c.ClassStrings[4].str() + "=";
    command += c.ResChar == '1' ? '1' : '0';
    command += ',';
    command += class2BitRateCode(c.MaxFaxBPS);
    command += (c.PageHeader.PageFlags & apfWide) ? ",1" : ",0";
    command += ",2,0,";
    command += ecm ? '1' : '0';
    command += ",0,0";
    return command;
}

void sendPageCommand(TC12Telvane& T)
{
    PutFaxCommand(&T, "AT+FDT");
    SetTimeout(T, kPageCommandTicks);
    T.CData->ReplyTimer.Start(T.Data->NowMs, kPageCommandTicks);
}

// A hangup report at a page end. Code 0 after the last page is the normal end of the call;
// any other code, or any hangup while pages remain, means the remote never took the fax, which
// must not end as a fax sent.
void pageEndHangup(TC12Telvane& T, std::string_view line)
{
    TC12AbsData& c = *T.CData;
    c.HangupCode = static_cast<std::int16_t>(ParseHangupCode(line));
    if (c.HangupCode != 0 || c.MorePages) {
        c.ForceStatus = true;
        AbortWith(T, ecFaxBadModemResult);
        return;
    }
    StartReplyWait(&T);
}

// A page status report: the remote's answer to the page just sent.
void pageStatus(TC12Telvane& T, std::string_view line)
{
    TFaxData& d = *T.Data;
    T.CData->ForceStatus = true;
    switch (parsePageStatus(line)) {
    case PageStatus::Good:
        d.FaxProgress = fpPageOK;
        StartReplyWait(&T);
        return;
    case PageStatus::Rejected:
        d.FaxProgress = fpPageError;
        SetState(T, ::tf2WaitPageOK);
        StartReplyWait(&T);
        return;
    case PageStatus::Interrupt: AbortWith(T, ecCancelRequested); return;
    case PageStatus::Invalid: AbortWith(T, ecFaxPageError); return;
    }
}

void pageAccepted(TC12Telvane& T)
{
    SetState(T, ParamsChange(*T.CData) ? ::tf2SendNewParams : ::tf2NextPage);
}

// The page to send again after a rejection. The page end has already moved the file on to the
// next page when one follows, so the rejected fax page is the one before it. After a rejected
// cover that is followed by fax pages the cover's name is gone and page 1 follows.
int rewindToRejectedPage(TC12Telvane& T)
{
    TFaxData& d = *T.Data;
    if (T.CData->MorePages && d.CurrentPage > 1)
        --d.CurrentPage;
    return ReadPageForSending(T, d.CurrentPage);
}

} // namespace

void step::tf2Init1(TC12Telvane& T, const TFaxEvent& E)
{
    const TC12AbsData& c = *T.CData;
    // Quotes and control characters never reach the command line, whoever set the ID.
    const std::string command = c.ClassStrings[5].str() + "=\"" + SafeStationID(T.Data->StationID) + "\"";
    initStep(T, E, command, class20(T) ? ::tf2Init1A : ::tf2Init2);
}

void step::tf2Init1A(TC12Telvane& T, const TFaxEvent& E)
{
    initStep(T, E, "AT+FLO=2", ::tf2Init1B);
}

void step::tf2Init1B(TC12Telvane& T, const TFaxEvent& E)
{
    initStep(T, E, "AT+FNR=1,1,1,0", ::tf2Init2);
}

void step::tf2Init2(TC12Telvane& T, const TFaxEvent& E)
{
    initStep(T, E, capabilitiesCommand(T, T.CData->ECMChar == '1'), ::tf2Init3);
}

void step::tf2Init3(TC12Telvane& T, const TFaxEvent& E)
{
    // Error correction is used where the modem has it: a modem that refuses it is set up without.
    const std::string withoutEcm = capabilitiesCommand(T, false);
    if (E.Is("ERROR") && T.CData->LastCommand != withoutEcm) {
        takeLine(T);
        PutFaxCommand(&T, withoutEcm);
        return;
    }
    if (!readsLine(T, E))
        return;
    if (classifyClass2Line(takeLine(T), names(T)) != Class2Report::Ok) {
        AbortWith(T, ecFaxInitError);
        return;
    }
    SetState(T, ::tfDial);
}

void step::tf2Connect(TC12Telvane& T, const TFaxEvent& E)
{
    if (!readsLine(T, E))
        return;
    const std::string line = takeLine(T);
    if (contains(line, names(T).connect)) {
        StartReplyWait(&T);
        SetState(T, ::tf2GetParams);
    } else if (contains(line, "BUSY") || contains(line, "ANSWER")) {
        HandleBusy(T, contains(line, "ANSWER") ? ecNoAnswer : ecFaxBusy);
        if (T.State == ::tfAbort)
            T.CData->ForceStatus = true;
    } else if (contains(line, "VOICE") || contains(line, "VCON")) {
        AbortWith(T, ecFaxVoiceCall);
    } else if (contains(line, "NO DIAL")) {
        AbortWith(T, ecFaxNoDialTone);
    } else {
        StartReplyWait(&T);
    }
}

namespace {

// The remote's capabilities are its maxima, not the session's values: those the status shows
// once +FDCS (+FCS) fixes them.
void remoteCapabilities(TC12Telvane& T, std::string_view line)
{
    TC12AbsData& c = *T.CData;
    const Class2Params p = parseClass2Params(StripPrefix(line));
    c.RemoteFine = p.fine;
    c.RemoteWide = p.wide;
    c.ScanCode = static_cast<std::uint8_t>(p.scanCode);
    c.MinBytesPerLine = MinBytesFor(p.scanCode, p.fine, p.bitRate);
    const std::uint8_t flags = c.PageHeader.PageFlags;
    if (((flags & apfWide) && !c.RemoteWide) || ((flags & apfFine) && !c.RemoteFine)) {
        AbortWith(T, ecFaxBadMachine);
        return;
    }
    StartReplyWait(&T);
}

void modemWantsPage(TC12Telvane& T)
{
    if (class20(T)) {
        SetOutFree(T, kHeaderRoom);
        SetTimeout(T, T.CData->TransmitWait);
        SetState(T, ::tfWaitFreeHeader);
    } else {
        SetTimeout(T, kXonWaitTicks);
        SetState(T, ::tfWaitXon);
    }
}

} // namespace

void step::tf2GetParams(TC12Telvane& T, const TFaxEvent& E)
{
    if (!readsLine(T, E))
        return;
    const std::string line = takeLine(T);
    TC12AbsData& c = *T.CData;
    switch (classifyClass2Line(line, names(T))) {
    case Class2Report::RemoteCaps: return remoteCapabilities(T, line);
    case Class2Report::RemoteId:
        T.Data->RemoteID = CleanRemoteID(StripPrefix(line));
        T.Data->FaxProgress = fpGotRemoteID;
        c.ForceStatus = true;
        return StartReplyWait(&T);
    case Class2Report::SessionParams:
        applyParams(c, line);
        T.Data->FaxProgress = fpSessionParams;
        c.ForceStatus = true;
        return StartReplyWait(&T);
    case Class2Report::Ok: return sendPageCommand(T);
    case Class2Report::Connect: return modemWantsPage(T);
    case Class2Report::FaxConnect:
    case Class2Report::PageStatus:
    case Class2Report::Hangup:
    case Class2Report::Error:
    case Class2Report::Other: return StartReplyWait(&T);
    }
}

void step::tf2SendEOP(TC12Telvane& T, const TFaxEvent& E)
{
    if (E.Kind != FaxInput::Step)
        return Unexpected(T, E);
    TC12AbsData& c = *T.CData;
    c.Response.clear();
    SetTimeout(T, c.TransmitWait);
    T.Data->FaxProgress = fpSendPageStatus;
    c.ForceStatus = true;
    SetState(T, class20(T) ? ::tf20CheckPage : ::tf2WaitFPTS);
}

void step::tf2WaitFPTS(TC12Telvane& T, const TFaxEvent& E)
{
    if (!readsLine(T, E))
        return;
    TC12AbsData& c = *T.CData;
    if (classifyClass2Line(takeLine(T), names(T)) != Class2Report::Ok) {
        AbortWith(T, ecFaxSessionError);
        return;
    }
    PutFaxCommand(&T, std::string("AT+FET=") + postPageDigit(c.MorePages, ParamsChange(c)));
    SetTimeout(T, c.TransmitWait);
    SetState(T, ::tf2WaitFET);
}

namespace {

// The modem's answer after a page, as both Class 2 and Class 2.0 take it.
void pageEndReply(TC12Telvane& T, Class2Report report, const std::string& line)
{
    switch (report) {
    case Class2Report::Ok: return pageAccepted(T);
    case Class2Report::Hangup: return pageEndHangup(T, line);
    case Class2Report::PageStatus: return pageStatus(T, line);
    case Class2Report::RemoteCaps:
    case Class2Report::SessionParams:
    case Class2Report::RemoteId:
        // Some modems repeat the negotiation reports around a page end.
        return StartReplyWait(&T);
    case Class2Report::Connect:
    case Class2Report::FaxConnect:
    case Class2Report::Error:
    case Class2Report::Other: T.CData->ForceStatus = true; return AbortWith(T, ecFaxPageError);
    }
}

} // namespace

void step::tf2WaitFET(TC12Telvane& T, const TFaxEvent& E)
{
    // The hangup report is the page end's answer here; ERROR still ends the fax.
    if (E.Kind != FaxInput::Line || E.Is("ERROR"))
        return Unexpected(T, E);
    const std::string line = takeLine(T);
    pageEndReply(T, classifyClass2Line(line, names(T)), line);
}

void step::tf20CheckPage(TC12Telvane& T, const TFaxEvent& E)
{
    // ERROR and the hangup report both answer a Class 2.0 page end.
    if (E.Kind != FaxInput::Line)
        return Unexpected(T, E);
    const std::string line = takeLine(T);
    const Class2Report report = classifyClass2Line(line, names(T));
    if (report == Class2Report::Error) {
        // A Class 2.0 modem answers a page the remote did not confirm with ERROR; the page
        // status query tells the rest and the page goes again (or the session ends).
        T.Data->FaxProgress = fpPageError;
        T.CData->ForceStatus = true;
        PutFaxCommand(&T, "AT+FPS?");
        return SetState(T, ::tf2WaitPageOK);
    }
    if (report == Class2Report::Ok) {
        T.Data->FaxProgress = fpPageOK;
        T.CData->ForceStatus = true;
    }
    pageEndReply(T, report, line);
}

namespace {

void retryPage(TC12Telvane& T)
{
    TFaxData& d = *T.Data;
    if (++T.RetryCount > T.MaxRetries) {
        // The session ends at once, straight on the port.
        PutChars(&T, "AT+FKS\r", 0);
        T.CData->ForceStatus = true;
        AbortWith(T, ecFaxSessionError);
        return;
    }
    PutFaxCommand(&T, "AT+FDT");
    if (!d.FaxFileName.empty()) {
        const int rc = rewindToRejectedPage(T);
        if (rc != 0) {
            AbortWith(T, rc);
            return;
        }
    } else {
        FreeCoverReader(T); // a cover-only fax: the cover is opened afresh
    }
    SetState(T, ::tf2GetParams);
}

} // namespace

void step::tf2WaitPageOK(TC12Telvane& T, const TFaxEvent& E)
{
    if (!readsLine(T, E))
        return;
    switch (classifyClass2Line(takeLine(T), names(T))) {
    case Class2Report::Ok: return retryPage(T);
    case Class2Report::PageStatus:
        // The answer to the page status query, before its OK.
        return StartReplyWait(&T);
    case Class2Report::Connect:
    case Class2Report::FaxConnect:
    case Class2Report::RemoteCaps:
    case Class2Report::SessionParams:
    case Class2Report::RemoteId:
    case Class2Report::Hangup:
    case Class2Report::Error:
    case Class2Report::Other: return AbortWith(T, ecFaxSessionError);
    }
}

void step::tf2SendNewParams(TC12Telvane& T, const TFaxEvent& E)
{
    if (E.Kind != FaxInput::Step)
        return Unexpected(T, E);
    const TC12AbsData& c = *T.CData;
    if (!c.MorePages) {
        SetState(T, ::tfClose);
        return;
    }
    const char* command = class20(T) ? "AT+FIS=" : "AT+FDIS=";
    PutFaxCommand(&T, std::string(command) + (c.ResChar == '1' ? '1' : '0'));
    SetState(T, ::tf2GetParams);
}

void step::tf2NextPage(TC12Telvane& T, const TFaxEvent& E)
{
    if (E.Kind != FaxInput::Step)
        return Unexpected(T, E);
    if (!T.CData->MorePages) {
        SetState(T, ::tfClose);
        return;
    }
    PutChars(&T, {}, kNextPagePauseMs);
    PutFaxCommand(&T, "AT+FDT");
    SetState(T, ::tf2GetParams);
}
