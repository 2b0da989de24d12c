// The Class 1 transmit states: the engine runs T.30 itself through the modem's +FTH/+FRH/+FTM
// commands and HDLC frames.

#include "fax/engine/awfax_class1.h"
#include "fax/engine/awfax_pages.h"
#include "fax/engine/awfax_parse.h"

#include <algorithm>

namespace {

constexpr std::int32_t kRates[7] = {0, 2400, 4800, 7200, 9600, 12000, 14400};
constexpr const char* kTrainCodes[7] = {"24", "24", "48", "72", "96", "121", "145"};
constexpr const char* kPageCodes[7] = {"24", "24", "48", "72", "96", "122", "146"};

// Frames we send.
constexpr std::uint8_t kAddress = 0xFF;
constexpr std::uint8_t kControlMore = 0x03;
constexpr std::uint8_t kControlFinal = 0x13;
constexpr std::uint8_t fcfTSI = 0x43, fcfDCS = 0x83, fcfMPS = 0x4F, fcfEOM = 0x8F, fcfEOP = 0x2F, fcfDCN = 0xFB;
// Frames we receive, compared with the X bit cleared.
constexpr std::uint8_t fcfCSI = 0x40, fcfTSIin = 0x42, fcfFTT = 0x44, fcfRTN = 0x4C, fcfDIS = 0x80, fcfCFR = 0x84,
                       fcfMCF = 0x8C, fcfRTP = 0xCC, fcfDCNin = 0xFA;

bool is(const TC12Telvane& T, std::string_view text)
{
    return contains(T.CData->Response.str(), text);
}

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

void setSpeed(TC12Telvane& T, int index)
{
    TC12AbsData& c = *T.CData;
    c.SpeedIndex = static_cast<std::uint16_t>(index);
    c.SessionBPS = kRates[index];
    c.MinBytesPerLine = MinBytesFor(c.ScanCode, c.SessionFine, c.SessionBPS);
}

int negotiate(TC12Telvane& T, std::string_view fif)
{
    TC12AbsData& c = *T.CData;
    DisOffer offer = ParseDis(fif);
    c.RemoteSpeeds = offer.Speeds;
    int index = 1;
    for (int i = 6; i >= 1; --i)
        if (c.ModemSpeeds[i] && c.RemoteSpeeds[i] && kRates[i] <= c.MaxFaxBPS) {
            index = i;
            break;
        }
    c.SessionFine = c.ResChar == '1';
    c.SessionWide = (c.PageHeader.PageFlags & apfWide) != 0;
    c.SessionECM = false;
    c.RemoteFine = offer.Fine;
    c.RemoteWide = offer.Wide;
    c.ScanCode = static_cast<std::uint8_t>(offer.ScanCode);
    setSpeed(T, index);
    if ((!c.RemoteFine && (c.PageHeader.PageFlags & apfFine)) || (!c.RemoteWide && (c.PageHeader.PageFlags & apfWide)))
        return ecFaxBadMachine;
    T.Data->FaxProgress = fpSessionParams;
    c.ForceStatus = true;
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

} // namespace

int ProcessFrame(TC12Telvane& T)
{
    TC12AbsData& c = *T.CData;
    HdlcFrame frame = ParseHdlcFrame(c.Response);
    if (!frame.Valid) {
        StartReplyWait(&T);
        return ecOK;
    }
    c.FinalFrame = frame.Final;
    c.LastFCF = frame.FCF;
    int result = ecOK;
    switch (frame.FCF & 0xFE) {
    case fcfCSI:
    case fcfTSIin: storeRemoteID(T, frame.FIF); break;
    case fcfFTT: result = 1; break;
    case fcfDIS: result = negotiate(T, frame.FIF); break;
    case fcfCFR: c.CFRReceived = true; break;
    case fcfDCNin: result = ecCancelRequested; break;
    default: break; // NSF, MCF, RTP, RTN ...: recorded in LastFCF only
    }
    if (result >= 0)
        StartReplyWait(&T);
    return result;
}

bool StepDownSpeed(TC12Telvane& T)
{
    TC12AbsData& c = *T.CData;
    int i = c.SpeedIndex - 1;
    while (i > 0 && !(c.ModemSpeeds[i] && c.RemoteSpeeds[i]))
        --i;
    if (i <= 0)
        return false;
    setSpeed(T, i);
    return true;
}

void step::tf1Init1(TC12Telvane& T, const TFaxEvent&)
{
    if (is(T, "OK"))
        SetState(T, ::tfDial);
    else
        AbortWith(T, ecFaxInitError);
}

void step::tf1Connect(TC12Telvane& T, const TFaxEvent&)
{
    TC12AbsData& c = *T.CData;
    if (is(T, "CONNECT")) {
        StartReplyWait(&T);
    } else if (is(T, "OK")) {
        if (c.FinalFrame) {
            frameCommandAfterPause(T, "AT+FTH=3");
            c.FinalFrame = false;
            SetState(T, ::tf1SendTSI);
        } else {
            PutFrameCommand(&T, "AT+FRH=3");
        }
    } else if (is(T, "BUSY") || is(T, "ANSWER")) {
        HandleBusy(T);
    } else if (is(T, "VOICE") || is(T, "VCON")) {
        AbortWith(T, ecFaxVoiceCall);
    } else if (is(T, "NO DIAL")) {
        AbortWith(T, ecFaxNoDialTone);
    } else if (is(T, "RRIER")) {
        AbortWith(T, ecFaxNoCarrier);
    } else {
        StartReplyWait(&T);
    }
}

void step::tf1SendTSI(TC12Telvane& T, const TFaxEvent&)
{
    if (!is(T, "CONNECT"))
        return StartReplyWait(&T);
    sendFrame(T, kControlMore, fcfTSI, BuildTsiFif(T.Data->StationID));
    StartReplyWait(&T);
    SetState(T, ::tf1TSIResponse);
}

void step::tf1TSIResponse(TC12Telvane& T, const TFaxEvent&)
{
    if (!is(T, "CONNECT"))
        return StartReplyWait(&T);
    TC12AbsData& c = *T.CData;
    auto dcs =
        BuildDcsFif(c.SpeedIndex, c.ResChar == '1', c.ScanCode, c.SessionFine, (c.PageHeader.PageFlags & apfWide) != 0);
    c.TrainModulation = kTrainCodes[c.SpeedIndex];
    sendFrame(T, kControlFinal, fcfDCS, std::string_view(reinterpret_cast<const char*>(dcs.data()), dcs.size()));
    StartReplyWait(&T);
    SetState(T, ::tf1DCSResponse);
}

void step::tf1DCSResponse(TC12Telvane& T, const TFaxEvent&)
{
    if (!is(T, "OK") && !is(T, "CONNECT"))
        return StartReplyWait(&T);
    PutFrameCommand(&T, "AT+FTM=" + T.CData->TrainModulation.str());
    SetState(T, ::tf1TrainStart);
}

void step::tf1TrainStart(TC12Telvane& T, const TFaxEvent&)
{
    if (!is(T, "CONNECT") && !is(T, "OK"))
        return StartReplyWait(&T);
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

void step::tf1TrainFinish(TC12Telvane& T, const TFaxEvent&)
{
    if (!is(T, "OK"))
        return;
    if (T.Data->FaxOptions & fopSoftwareFlow)
        WireSchedule(&T, 0, {0, TWireItem::Kind::SWFlowOff, {}, 0});
    frameCommandAfterPause(T, "AT+FRH=3");
    T.CData->CFRReceived = false;
    SetState(T, ::tf1WaitCFR);
}

void step::tf1WaitCFR(TC12Telvane& T, const TFaxEvent&)
{
    TC12AbsData& c = *T.CData;
    if (!is(T, "OK"))
        return StartReplyWait(&T);
    if (!c.FinalFrame) {
        PutFrameCommand(&T, "AT+FRH=3");
    } else if (c.CFRReceived) {
        frameCommandAfterPause(T, std::string("AT+FTM=") + kPageCodes[c.SpeedIndex]);
        c.FinalFrame = false;
        SetState(T, ::tf1WaitPageConnect);
    } else {
        frameCommandAfterPause(T, "AT+FTH=3");
        SetState(T, ::tf1TSIResponse);
    }
}

void step::tf1WaitPageConnect(TC12Telvane& T, const TFaxEvent&)
{
    if (!is(T, "CONNECT"))
        return StartReplyWait(&T);
    SetTimeout(T, 18);
    SetState(T, ::tfWaitXon);
}

void step::tf1PageEnd(TC12Telvane& T, const TFaxEvent&)
{
    if (!is(T, "OK"))
        return StartReplyWait(&T);
    T.CData->PostPageTries = 0;
    T.Data->FaxProgress = fpSendPageStatus;
    SetState(T, ::tf1PrepareEOP);
}

void step::tf1PrepareEOP(TC12Telvane& T, const TFaxEvent&)
{
    if (++T.CData->PostPageTries > 3) {
        T.CData->ForceStatus = true;
        AbortWith(T, ecTimeout);
        return;
    }
    WireSchedule(&T, PreEOPDelay, {});
    PutFrameCommand(&T, "AT+FTH=3");
    SetState(T, ::tf1SendEOP);
}

void step::tf1SendEOP(TC12Telvane& T, const TFaxEvent&)
{
    if (!is(T, "CONNECT"))
        return StartReplyWait(&T);
    TC12AbsData& c = *T.CData;
    sendFrame(T, kControlFinal, !c.MorePages ? fcfEOP : T.FastPage ? fcfMPS : fcfEOM);
    StartReplyWait(&T);
    SetState(T, ::tf1WaitMPS);
}

void step::tf1WaitMPS(TC12Telvane& T, const TFaxEvent&)
{
    if (!is(T, "OK"))
        return StartReplyWait(&T);
    frameCommandAfterPause(T, "AT+FRH=3");
    SetTimeout(T, 54);
    T.ConnectSeen = false;
    SetState(T, ::tf1WaitMCF);
}

void step::tf1WaitEOP(TC12Telvane& T, const TFaxEvent&)
{
    if (!is(T, "OK"))
        return StartReplyWait(&T);
    frameCommandAfterPause(T, "AT+FRH=3");
    T.CData->ReplyTimer.Start(T.Data->NowMs, 54);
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
    PutFrameCommand(&T, "AT+FTH=3");
    SetState(T, ::tf1TSIResponse);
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
    if (fcf == fcfMCF && c.MorePages && T.FastPage) {
        PutFrameCommand(&T, "AT+FTM=" + c.TrainModulation.str());
        SetState(T, ::tf1WaitPageConnect);
    } else if (fcf == fcfMCF && c.MorePages) {
        if (c.FinalFrame) {
            PutFrameCommand(&T, "AT+FTH=3");
            SetState(T, ::tf1TSIResponse);
        } else {
            SetState(T, ::tf1Connect);
        }
    } else if (fcf == fcfMCF || fcf == fcfRTP) {
        PutFrameCommand(&T, "AT+FTH=3");
        SetState(T, c.MorePages ? ::tf1TSIResponse : ::tf1SendDCN);
    } else if (fcf == fcfRTN) {
        resendAfterRtn(T);
    }
}

} // namespace

void step::tf1WaitMCF(TC12Telvane& T, const TFaxEvent&)
{
    if (is(T, "CONNECT")) {
        T.ConnectSeen = true;
        StartReplyWait(&T);
    } else if (is(T, "ERROR")) {
        SetState(T, ::tf1PrepareEOP);
    } else if (is(T, "OK")) {
        afterPostPageAnswer(T);
        if (T.State == ::tf1WaitMCF && !T.CData->FinalFrame)
            PutFrameCommand(&T, "AT+FRH=3");
    } else {
        StartReplyWait(&T);
    }
}

void step::tf1SendDCN(TC12Telvane& T, const TFaxEvent&)
{
    if (!is(T, "CONNECT"))
        return StartReplyWait(&T);
    sendFrame(T, kControlFinal, fcfDCN);
    StartReplyWait(&T);
    SetState(T, ::tf1Hangup);
}

void step::tf1Hangup(TC12Telvane& T, const TFaxEvent&)
{
    if (!is(T, "OK"))
        return StartReplyWait(&T);
    PutFaxCommand(&T, "ATH");
    SetTimeout(T, 26);
    SetState(T, ::tf1WaitHangup);
}

void step::tf1WaitHangup(TC12Telvane& T, const TFaxEvent&)
{
    if (is(T, "OK"))
        SetState(T, ::tfClose);
    else
        StartReplyWait(&T);
}
