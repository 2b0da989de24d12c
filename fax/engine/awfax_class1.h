#pragma once

// The Class 1 transmit states and the HDLC frames they exchange.

#include "fax/engine/awfax.h"

// T.30's timers (5.4.3.2) in 55 ms ticks. T1: once the answering fax's signal has begun, its DIS
// must come within T1. T4: the response to a command must begin within T4; a command left
// unanswered is repeated, kT4Tries times in all. T2: a response that has begun (the modem's
// CONNECT) must end within T2.
constexpr std::int64_t MsToTicks(std::int64_t ms)
{
    return ms / 55;
}
inline constexpr std::int64_t kT1Ms = 35000;
inline constexpr std::int64_t kT2Ticks = MsToTicks(6000);
inline constexpr std::int64_t kT4Ticks = MsToTicks(3000);
inline constexpr int kT4Tries = 3;
// T5: how long a receiver may stay not ready (RNR) before the sender gives up.
inline constexpr std::int64_t kT5Ms = 60000;
// Our own wait for the OK to "ATH".
inline constexpr std::int64_t kHangupReplyTicks = 26;
// Output free before the page header may be written.
inline constexpr std::uint32_t kPageHeaderRoom = 4096;

// The state steps carry their state's name, in their own namespace (the names are the enum's).
namespace step {
void tf1Init1(TC12Telvane& T, const TFaxEvent& E);
void tf1Connect(TC12Telvane& T, const TFaxEvent& E);
void tf1SendTSI(TC12Telvane& T, const TFaxEvent& E);
void tf1TSIResponse(TC12Telvane& T, const TFaxEvent& E);
void tf1DCSResponse(TC12Telvane& T, const TFaxEvent& E);
void tf1TrainStart(TC12Telvane& T, const TFaxEvent& E);
void tf1TrainFinish(TC12Telvane& T, const TFaxEvent& E);
void tf1WaitCFR(TC12Telvane& T, const TFaxEvent& E);
void tf1WaitPageConnect(TC12Telvane& T, const TFaxEvent& E);
void tf1PageEnd(TC12Telvane& T, const TFaxEvent& E);
void tf1PreparePostPage(TC12Telvane& T, const TFaxEvent& E);
void tf1SendPostPage(TC12Telvane& T, const TFaxEvent& E);
void tf1PostPageSent(TC12Telvane& T, const TFaxEvent& E);
void tf1WaitMCF(TC12Telvane& T, const TFaxEvent& E);
void tf1SendDCN(TC12Telvane& T, const TFaxEvent& E);
void tf1Hangup(TC12Telvane& T, const TFaxEvent& E);
void tf1WaitHangup(TC12Telvane& T, const TFaxEvent& E);
} // namespace step

// A received frame: taken in by its FCF (the remote's ID, its DIS, CFR); what it answers is
// decided on the modem's OK that follows. A DCN from the remote, or a DIS that cannot take the
// page, ends the fax at once.
void FrameReceived(TC12Telvane& T, const TFaxEvent& E);
// Moves to the next rate below the one in use that both ends share: false when none is left.
bool StepDownSpeed(TC12Telvane& T);
// Shared with the ECM states.
void SendHdlcFrame(TC12Telvane& T, bool final, std::uint8_t fcf, std::string_view fif = {});
// MPS, EOM or EOP (with the X bit), for the page just sent.
std::uint8_t PostPageFcf(const TC12Telvane& T);
const Class1Rate& RateInUse(const TC12AbsData& c);
// The remote confirmed the page (MCF, or ERR after EOR): the next page, or the call's end.
void AfterPageConfirmed(TC12Telvane& T);
// The DCS's coding bits for the session.
DcsCoding DcsOfSession(const TC12AbsData& c);

// The ECM states (awfax_ecm.cpp). A page's coded data goes in partial pages of numbered frames.
// Codes the next page into memory, then sends its partial pages.
void StartEcmPage(TC12Telvane& T);
// The ECM command of the post-page exchange (PPS, EOR, CTC or RR), in tf1SendPostPage.
void SendEcmCommand(TC12Telvane& T);
// The modem refused to send frames at the page rate: the page goes again without ECM, after a
// DCS that says so.
void EcmUnavailable(TC12Telvane& T);
// The receiver's answer to it (MCF, PPR, RNR, CTR, ERR), on the modem's OK.
void EcmAnswer(TC12Telvane& T);
namespace step {
void tf1EcmSendBlock(TC12Telvane& T, const TFaxEvent& E);
void tf1EcmSendFrames(TC12Telvane& T, const TFaxEvent& E);
void tf1EcmFramesSent(TC12Telvane& T, const TFaxEvent& E);
} // namespace step

// The code a DCN from the remote ends the fax with: the remote ended the session, which is
// neither our user's cancel nor a fault of ours.
inline constexpr int kRemoteDisconnected = ecFaxSessionError;
