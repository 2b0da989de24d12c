// The Class 1 transmit states: the engine runs T.30 itself through the modem's +FTH/+FRH/+FTM
// commands and HDLC frames.

#include "fax/engine/awfax_class1.h"

#include "fax/engine/awfax_coding.h"
#include "fax/engine/awfax_pages.h"
#include "fax/engine/awfax_parse.h"

#include <algorithm>
#include <string>

namespace {

// Frames we send.
constexpr std::uint8_t kAddress = 0xFF;
constexpr std::uint8_t kControlMore = 0x03;
constexpr std::uint8_t kControlFinal = 0x13;
constexpr std::uint8_t fcfTSI = 0x43, fcfDCS = 0x83, fcfMPS = 0x4F, fcfEOM = 0x8F, fcfEOP = 0x2F, fcfDCN = 0xFB;
// Frames we receive, compared with the X bit cleared.
constexpr std::uint8_t fcfCSI = 0x40, fcfTSIin = 0x42, fcfFTT = 0x44, fcfRTN = 0x4C, fcfDIS = 0x80, fcfCFR = 0x84,
                       fcfMCF = 0x8C, fcfRTP = 0xCC, fcfDCNin = 0xFA;
// The time limit after the post-page message (T4).
constexpr std::int64_t kPostPageAnswerTicks = kT4Ticks;

// A frame (DLE doubled, DLE ETX at its end) after FrameWait.
void sendFrame(TC12Telvane& T, std::uint8_t control, std::uint8_t fcf, std::string_view fif = {})
{
    std::string frame{static_cast<char>(kAddress), static_cast<char>(control), static_cast<char>(fcf)};
    for (char ch : fif) {
        frame.push_back(ch);
        if (ch == kDLE)
            frame.push_back(kDLE);
    }
    frame.push_back(kDLE);
    frame.push_back(kETX);
    PutChars(&T, frame, FrameWait);
}

// "After a pause": ExtraCommandDelay, then the frame command after PreFaxDelay.
void frameCommandAfterPause(TC12Telvane& T, std::string_view command)
{
    WireSchedule(&T, ExtraCommandDelay, {});
    PutFrameCommand(&T, command);
}

const Class1Rate& rateInUse(const TC12AbsData& c)
{
    return kClass1Rates[std::min(c.RateChoice, kClass1RateCount - 1)];
}

std::string modulationCommand(std::uint8_t code)
{
    return "AT+FTM=" + std::to_string(code);
}

// A rate both ends share within the session's maximum.
bool usable(const TC12AbsData& c, std::size_t i)
{
    const Class1Rate& r = kClass1Rates[i];
    return c.RemoteRates[i] && ModemHasRate(c.ModemCodes, r) && r.Bps <= c.MaxFaxBPS;
}

// The first usable rate from `from` on in step-down order; kClass1RateCount when none.
std::size_t firstUsable(const TC12AbsData& c, std::size_t from)
{
    while (from < kClass1RateCount && !usable(c, from))
        ++from;
    return from;
}

void useRate(TC12AbsData& c, std::size_t i)
{
    c.RateChoice = i;
    c.SpeedIndex = static_cast<std::uint16_t>(SpeedIndexOf(kClass1Rates[i].Bps));
    c.TrainTries = 0;
}

// The DCS fixes the session's values: they are what the status shows, from here on.
void fixSessionParams(TC12AbsData& c)
{
    c.SessionBPS = rateInUse(c).Bps;
    c.SessionFine = c.ResChar == '1';
    c.SessionWide = (c.PageHeader.PageFlags & apfWide) != 0;
    // Inside ECM frames no line needs a minimum scan time.
    c.MinBytesPerLine = c.SessionECM ? 0 : MinBytesFor(c.ScanCode, c.SessionFine, c.SessionBPS);
    c.TrainModulation = std::to_string(rateInUse(c).TrainCode);
}

int negotiate(TC12Telvane& T, std::string_view fif)
{
    TC12AbsData& c = *T.CData;
    DisOffer offer = ParseDis(fif);
    c.RemoteRates = offer.Rates;
    c.RemoteSpeeds = offer.Speeds;
    c.RemoteFine = offer.Fine;
    c.RemoteWide = offer.Wide;
    c.RemoteTwoD = offer.TwoD;
    c.ScanCode = static_cast<std::uint8_t>(offer.ScanCode);
    const SessionCoding coding = ChooseSessionCoding(c.CodingChoice, c.ECMChar == '1', offer, c.LineRecords);
    c.SessionCoding = coding.Coding;
    c.SessionECM = coding.Ecm;
    if ((!c.RemoteFine && (c.PageHeader.PageFlags & apfFine)) || (!c.RemoteWide && (c.PageHeader.PageFlags & apfWide)))
        return ecFaxBadMachine;
    // A DIS later in the call (our DCS went unheard) keeps a rate already stepped down to.
    std::size_t first = firstUsable(c, T.State == ::tf1Connect ? 0 : c.RateChoice);
    if (first == kClass1RateCount)
        return ecFaxBadMachine;
    if (first != c.RateChoice || T.State == ::tf1Connect)
        useRate(c, first);
    return ecOK;
}

void storeRemoteID(TC12Telvane& T, std::string_view fif)
{
    std::string id(fif.substr(0, std::min<std::size_t>(fif.size(), 20)));
    std::reverse(id.begin(), id.end());
    // The ID is shown and logged: control characters become blanks.
    for (char& ch : id)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
            ch = ' ';
    T.Data->RemoteID = id;
    T.Data->FaxProgress = fpGotRemoteID;
    T.CData->ForceStatus = true;
}

// T.30 retrains from the DCS, with the TSI that went before it, then the TCF.
void trainAgain(TC12Telvane& T)
{
    frameCommandAfterPause(T, "AT+FTH=3");
    SetState(T, ::tf1SendTSI);
}

// The same training once more, unless it went out kT4Tries times at this rate already.
void repeatTraining(TC12Telvane& T, int code)
{
    if (T.CData->TrainTries >= kT4Tries) {
        AbortWith(T, code);
        return;
    }
    trainAgain(T);
}

// The answering fax's DIS must come within T1 of its signal: no reply wait may run past it.
void limitToT1(TC12Telvane& T)
{
    TC12AbsData& c = *T.CData;
    std::int64_t left = c.T1EndMs - T.Data->NowMs;
    if (c.T1EndMs != 0 && left < std::int64_t{c.ReplyWait} * 55)
        SetTimeout(T, std::max<std::int64_t>(1, left / 55));
}

// A response has begun (the modem's CONNECT): it must end within T2.
void responseBegun(TC12Telvane& T)
{
    NextLine(&T);
    SetTimeout(T, kT2Ticks);
}

} // namespace

void FrameReceived(TC12Telvane& T, const TFaxEvent& E)
{
    TC12AbsData& c = *T.CData;
    const HdlcFrame frame = E.Frame();
    if (!frame.Valid)
        return NextLine(&T);
    c.FinalFrame = frame.Final;
    c.LastFCF = frame.FCF;
    c.LastFif = frame.FIF;
    int result = ecOK;
    switch (frame.FCF & 0xFE) {
    case fcfCSI:
    case fcfTSIin: storeRemoteID(T, frame.FIF); break;
    case fcfDIS: result = negotiate(T, frame.FIF); break;
    case fcfCFR: c.CFRReceived = true; break;
    case fcfDCNin: result = kRemoteDisconnected; break;
    default: break; // NSF, FTT, MCF, RTN, RTP ...: in LastFCF for the state that waits for them
    }
    if (result < 0)
        return AbortWith(T, result);
    NextLine(&T);
}

bool StepDownSpeed(TC12Telvane& T)
{
    TC12AbsData& c = *T.CData;
    std::size_t next = firstUsable(c, c.RateChoice + 1);
    if (next == kClass1RateCount)
        return false;
    useRate(c, next);
    return true;
}

namespace {

// The time limit of tf1WaitCFR passed: the training is repeated, or the fax ends.
void TrainingUnanswered(TC12Telvane& T)
{
    // A blank makes the modem give up the frame reception.
    PutChars(&T, " ", 0);
    repeatTraining(T, ecTimeout);
}

} // namespace

void step::tf1Init1(TC12Telvane& T, const TFaxEvent& E)
{
    if (E.Is("OK")) {
        T.CData->T1EndMs = 0;
        SetState(T, ::tfDial);
    } else if (E.Kind != FaxInput::Line || FatalLine(T, E)) {
        Unexpected(T, E);
    } else {
        AbortWith(T, ecFaxInitError);
    }
}

void step::tf1Connect(TC12Telvane& T, const TFaxEvent& E)
{
    TC12AbsData& c = *T.CData;
    if (E.Kind == FaxInput::Timeout) {
        AbortWith(T, ecNoAnswer);
    } else if (E.Is("CONNECT")) {
        StartReplyWait(&T);
        if (c.T1EndMs == 0)
            c.T1EndMs = T.Data->NowMs + kT1Ms;
        limitToT1(T);
    } else if (E.Is("OK")) {
        if (c.FinalFrame) {
            frameCommandAfterPause(T, "AT+FTH=3");
            c.FinalFrame = false;
            c.T1EndMs = 0;
            SetState(T, ::tf1SendTSI);
        } else {
            PutFrameCommand(&T, "AT+FRH=3");
            limitToT1(T);
        }
    } else if (E.Is("ERROR")) {
        if (c.T1EndMs == 0)
            return AbortWith(T, ecFaxBadModemResult); // the modem refused the dial command
        // A frame spoilt on the line: the answering fax repeats its DIS.
        PutFrameCommand(&T, "AT+FRH=3");
        limitToT1(T);
    } else if (E.Is("BUSY") || E.Is("ANSWER")) {
        HandleBusy(T, E.Is("ANSWER") ? ecNoAnswer : ecFaxBusy);
    } else if (E.Is("VOICE") || E.Is("VCON")) {
        AbortWith(T, ecFaxVoiceCall);
    } else if (E.Is("NO DIAL")) {
        AbortWith(T, ecFaxNoDialTone);
    } else if (E.Is("RRIER")) {
        AbortWith(T, ecFaxNoCarrier);
    } else {
        Unexpected(T, E);
    }
}

void step::tf1SendTSI(TC12Telvane& T, const TFaxEvent& E)
{
    if (!E.Is("CONNECT"))
        return Unexpected(T, E);
    sendFrame(T, kControlMore, fcfTSI, BuildTsiFif(T.Data->StationID));
    StartReplyWait(&T);
    SetState(T, ::tf1TSIResponse);
}

void step::tf1TSIResponse(TC12Telvane& T, const TFaxEvent& E)
{
    if (!E.Is("CONNECT"))
        return Unexpected(T, E);
    TC12AbsData& c = *T.CData;
    fixSessionParams(c);
    ++c.TrainTries;
    auto dcs =
        BuildDcsFif(rateInUse(c).DcsField, c.ResChar == '1', c.ScanCode, c.SessionFine, c.SessionWide, DcsOfSession(c));
    sendFrame(T, kControlFinal, fcfDCS, std::string_view(reinterpret_cast<const char*>(dcs.data()), dcs.size()));
    StartReplyWait(&T);
    SetState(T, ::tf1DCSResponse);
}

void step::tf1DCSResponse(TC12Telvane& T, const TFaxEvent& E)
{
    if (!E.Is("OK") && !E.Is("CONNECT"))
        return Unexpected(T, E);
    PutFrameCommand(&T, "AT+FTM=" + T.CData->TrainModulation.str());
    SetState(T, ::tf1TrainStart);
}

void step::tf1TrainStart(TC12Telvane& T, const TFaxEvent& E)
{
    if (!E.Is("CONNECT") && !E.Is("OK"))
        return Unexpected(T, E);
    if (T.Data->FaxOptions & fopSoftwareFlow)
        WireSchedule(&T, 0, {0, TWireItem::Kind::SWFlowOn, {}, 0});
    std::size_t zeros = std::min<std::size_t>(static_cast<std::size_t>(T.CData->SessionBPS / 100 * 18), SendBufferSize);
    std::string tcf(zeros, '\0');
    tcf.push_back(kDLE);
    tcf.push_back(kETX);
    PutChars(&T, tcf, 0);
    StartReplyWait(&T);
    SetState(T, ::tf1TrainFinish);
}

void step::tf1TrainFinish(TC12Telvane& T, const TFaxEvent& E)
{
    if (!E.Is("OK"))
        return Unexpected(T, E);
    if (T.Data->FaxOptions & fopSoftwareFlow)
        WireSchedule(&T, 0, {0, TWireItem::Kind::SWFlowOff, {}, 0});
    frameCommandAfterPause(T, "AT+FRH=3");
    SetTimeout(T, kT4Ticks);
    T.CData->CFRReceived = false;
    SetState(T, ::tf1WaitCFR);
}

namespace {

// CFR: the training holds. Image data now goes with the short train (V.17), and the values the
// DCS fixed are the session's.
void trained(TC12Telvane& T)
{
    TC12AbsData& c = *T.CData;
    c.TrainTries = 0;
    T.Data->FaxProgress = fpSessionParams;
    c.ForceStatus = true;
    c.FinalFrame = false;
    if (c.SessionECM)
        return StartEcmPage(T);
    frameCommandAfterPause(T, modulationCommand(rateInUse(c).PageCode));
    SetState(T, ::tf1WaitPageConnect);
}

} // namespace

void step::tf1WaitCFR(TC12Telvane& T, const TFaxEvent& E)
{
    TC12AbsData& c = *T.CData;
    if (E.Kind == FaxInput::Timeout)
        return TrainingUnanswered(T);
    if (E.Is("CONNECT"))
        return responseBegun(T);
    if (E.Is("ERROR"))
        return repeatTraining(T, ecFaxTrainError); // the answer was spoilt on the line
    if (!E.Is("OK"))
        return Unexpected(T, E);
    if (!c.FinalFrame) {
        PutFrameCommand(&T, "AT+FRH=3");
        SetTimeout(T, kT2Ticks);
    } else if (c.CFRReceived) {
        trained(T);
    } else if ((c.LastFCF & 0xFE) == fcfFTT) {
        c.FinalFrame = false;
        if (!StepDownSpeed(T))
            return AbortWith(T, ecFaxTrainError);
        trainAgain(T);
    } else {
        // Any other answer (a DIS again): the DCS went unheard.
        c.FinalFrame = false;
        repeatTraining(T, ecFaxTrainError);
    }
}

void step::tf1WaitPageConnect(TC12Telvane& T, const TFaxEvent& E)
{
    if (!E.Is("CONNECT"))
        return Unexpected(T, E);
    // A Class 1 modem sends no XON after CONNECT: the image data follows at once, as the
    // receiver's training expects, instead of a second of waiting per page.
    SetOutFree(T, kPageHeaderRoom);
    SetTimeout(T, T.CData->TransmitWait);
    SetState(T, ::tfWaitFreeHeader);
}

void step::tf1PageEnd(TC12Telvane& T, const TFaxEvent& E)
{
    if (!E.Is("OK"))
        return Unexpected(T, E);
    T.CData->PostPageTries = 0;
    T.Data->FaxProgress = fpSendPageStatus;
    SetState(T, ::tf1PreparePostPage);
}

void step::tf1PreparePostPage(TC12Telvane& T, const TFaxEvent& E)
{
    if (E.Kind != FaxInput::Step)
        return Unexpected(T, E);
    if (++T.CData->PostPageTries > kT4Tries) {
        T.CData->ForceStatus = true;
        AbortWith(T, ecTimeout);
        return;
    }
    // An ECM command follows its partial page after T.30's short silence; our own pause, not the
    // post-page message's longer one.
    WireSchedule(&T, T.CData->SessionECM ? ExtraCommandDelay : PreEOPDelay, {});
    PutFrameCommand(&T, "AT+FTH=3");
    SetState(T, ::tf1SendPostPage);
}

void step::tf1SendPostPage(TC12Telvane& T, const TFaxEvent& E)
{
    // An ERROR here is not fatal: the post-page message is tried again at the time limit.
    if (E.Is("ERROR"))
        return NextLine(&T);
    if (!E.Is("CONNECT"))
        return Unexpected(T, E);
    TC12AbsData& c = *T.CData;
    if (c.SessionECM)
        SendEcmCommand(T);
    else
        sendFrame(T, kControlFinal, PostPageFcf(T));
    StartReplyWait(&T);
    SetState(T, ::tf1PostPageSent);
}

void step::tf1PostPageSent(TC12Telvane& T, const TFaxEvent& E)
{
    if (!E.Is("OK"))
        return Unexpected(T, E);
    frameCommandAfterPause(T, "AT+FRH=3");
    SetTimeout(T, kPostPageAnswerTicks);
    T.ConnectSeen = false;
    SetState(T, ::tf1WaitMCF);
}

namespace {

// The remote did not receive the page well: train again (a step lower when there is one) and
// send the same page again, up to MaxRetries times; never go on as if it had arrived.
void resendAfterRtn(TC12Telvane& T)
{
    T.Data->FaxProgress = fpPageError;
    T.CData->ForceStatus = true;
    if (++T.RetryCount > T.MaxRetries) {
        AbortWith(T, ecFaxSessionError);
        return;
    }
    int rc = RewindToSentPage(T);
    if (rc != 0) {
        AbortWith(T, rc);
        return;
    }
    StepDownSpeed(T);
    T.CData->TrainTries = 0;
    trainAgain(T);
}

// The receiver's answer to a post-page message has arrived (its frame is in LastFCF).
void afterPostPageAnswer(TC12Telvane& T)
{
    TC12AbsData& c = *T.CData;
    std::uint8_t fcf = c.LastFCF & 0xFE;
    if (fcf == fcfMCF || fcf == fcfRTP) {
        T.Data->FaxProgress = fpPageOK;
        c.ForceStatus = true;
    }
    if (fcf == fcfMCF && c.MorePages && T.FastPage && c.SessionECM) {
        StartEcmPage(T);
    } else if (fcf == fcfMCF && c.MorePages && T.FastPage) {
        // Still trained: the next page goes with the short train.
        PutFrameCommand(&T, modulationCommand(rateInUse(c).PageCode));
        SetState(T, ::tf1WaitPageConnect);
    } else if (fcf == fcfMCF && c.MorePages) {
        if (c.FinalFrame) {
            trainAgain(T);
        } else {
            // The receiver's next frames (its DIS) follow: listen for them.
            PutFrameCommand(&T, "AT+FRH=3");
            SetState(T, ::tf1Connect);
        }
    } else if (fcf == fcfMCF || fcf == fcfRTP) {
        if (c.MorePages) {
            trainAgain(T);
        } else {
            PutFrameCommand(&T, "AT+FTH=3");
            SetState(T, ::tf1SendDCN);
        }
    } else if (fcf == fcfRTN) {
        resendAfterRtn(T);
    }
}

} // namespace

void step::tf1WaitMCF(TC12Telvane& T, const TFaxEvent& E)
{
    if (E.Is("OK") && T.CData->SessionECM) {
        if (T.CData->FinalFrame)
            return EcmAnswer(T);
        PutFrameCommand(&T, "AT+FRH=3"); // more frames follow
        return;
    }
    if (E.Kind == FaxInput::Timeout) {
        // A blank makes the modem give up the frame reception.
        PutChars(&T, " ", 0);
        SetState(T, ::tf1PreparePostPage);
    } else if (E.Is("CONNECT")) {
        T.ConnectSeen = true;
        responseBegun(T);
    } else if (E.Is("ERROR")) {
        SetState(T, ::tf1PreparePostPage);
    } else if (E.Is("OK")) {
        afterPostPageAnswer(T);
        if (T.State == ::tf1WaitMCF && !T.CData->FinalFrame)
            PutFrameCommand(&T, "AT+FRH=3");
    } else {
        Unexpected(T, E);
    }
}

void step::tf1SendDCN(TC12Telvane& T, const TFaxEvent& E)
{
    if (!E.Is("CONNECT"))
        return Unexpected(T, E);
    sendFrame(T, kControlFinal, fcfDCN);
    StartReplyWait(&T);
    SetState(T, ::tf1Hangup);
}

void step::tf1Hangup(TC12Telvane& T, const TFaxEvent& E)
{
    if (!E.Is("OK"))
        return Unexpected(T, E);
    PutFaxCommand(&T, "ATH");
    SetTimeout(T, kHangupReplyTicks);
    SetState(T, ::tf1WaitHangup);
}

void step::tf1WaitHangup(TC12Telvane& T, const TFaxEvent& E)
{
    if (E.Kind == FaxInput::Timeout) {
        HangUp(&T);
        SetState(T, ::tfClose);
    } else if (E.Is("OK")) {
        // A page the remote kept with frames missing (after EOR) is not a fax sent well.
        if (T.CData->Ecm.PagesWithErrors > 0)
            AbortWith(T, ecFaxPageError);
        else
            SetState(T, ::tfClose);
    } else {
        Unexpected(T, E);
    }
}

void SendHdlcFrame(TC12Telvane& T, bool final, std::uint8_t fcf, std::string_view fif)
{
    sendFrame(T, final ? kControlFinal : kControlMore, fcf, fif);
}

std::uint8_t PostPageFcf(const TC12Telvane& T)
{
    return !T.CData->MorePages ? fcfEOP : T.FastPage ? fcfMPS : fcfEOM;
}

const Class1Rate& RateInUse(const TC12AbsData& c)
{
    return rateInUse(c);
}

void AfterPageConfirmed(TC12Telvane& T)
{
    T.CData->LastFCF = fcfMCF;
    afterPostPageAnswer(T);
}

DcsCoding DcsOfSession(const TC12AbsData& c)
{
    DcsCoding d;
    d.TwoD = c.SessionCoding == TLineCoding::MR;
    d.Ecm = c.SessionECM;
    d.Frame64 = c.Ecm.FrameSize == 64;
    d.T6 = c.SessionCoding == TLineCoding::MMR;
    return d;
}

void EcmUnavailable(TC12Telvane& T)
{
    TC12AbsData& c = *T.CData;
    // This modem cannot send frames at the page rate: no ECM on it from here on.
    c.ECMChar = '0';
    DisOffer offer;
    offer.TwoD = c.RemoteTwoD;
    c.SessionCoding = ChooseSessionCoding(c.CodingChoice, false, offer, c.LineRecords).Coding;
    c.SessionECM = false;
    c.DataMode = false;
    if (const int rc = RewindToSentPage(T); rc != 0)
        return AbortWith(T, rc);
    c.TrainTries = 0;
    trainAgain(T);
}
