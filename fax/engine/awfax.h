#pragma once

// The modem command layer, the transmit state machine and what the Class 1 and Class 2/2.0
// states share. The states themselves live in awfax_class1.cpp, awfax_class2.cpp and
// awfax_transmit.cpp; one switch (awfax_transmit.cpp) reaches each through one function.

#include "fax/engine/awabsfax.h"
#include "fax/engine/awfax_parse.h"

#include <cstdint>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------------------------
// Modem command layer. Commands go out through the scheduled output: the pause before them is a
// due time, and the reply wait starts at once.

// Puts `text` after `delayMs` (behind anything already scheduled).
int PutChars(TFaxRec* fax, std::string_view text, int delayMs = InterCharDelay);
// PreCommandDelay, the text and CR, then a reply wait.
int PutFaxCommand(TFaxRec* fax, std::string_view command);
// The same after PreFaxDelay (Class 1 modulation and frame commands).
int PutFrameCommand(TFaxRec* fax, std::string_view command);
// Empties Response, resets the matchers, arms TimeoutTrigger and ReplyTimer for ReplyWait.
void StartReplyWait(TFaxRec* fax);
// Empties Response and resets the matchers for the next line, under the time limit already
// running: a line that moves nothing on never extends a wait.
void NextLine(TFaxRec* fax);
// Reads received characters until a line or an HDLC frame completes (then in Response):
// answers FaxInput::Line, FaxInput::Frame, or FaxInput::Step when more characters are needed.
enum class FaxInput : std::uint8_t;
FaxInput CollectResponse(TFaxRec* fax);
// The polled exchange used outside the handler: true on OK (or an information line and a
// second line); Response keeps the information line.
bool SendCommandWait(TFaxRec* fax, std::string_view command);
void DrainInput(TFaxRec* fax);
// Schedules: flush both buffers, drop DTR and RTS, FlushWait, raise them, FlushWait.
void ResetModemLines(TFaxRec* fax);
void SwitchBaud(TFaxRec* fax, bool toNormal);
int fSetInitBaudRate(TFaxRec* fax, std::int32_t initRate, std::int32_t normalRate, bool switchNow);

bool fGetModemClassSupport(TFaxRec* fax, bool& class1, bool& class2, bool& class2_0, bool reset);
ClassType fSetClassType(TFaxRec* fax, ClassType type);
void SetClassStrings(TFaxRec* fax, bool class2_0);
void QueryClass1Speeds(TFaxRec* fax, bool transmit);
bool fGetModemInfo(TFaxRec* fax, char& classChar, std::string& info1, std::string& info2, std::string& info3,
                   bool reset);
void fGetModemFeatures(TFaxRec* fax, std::int32_t& bitRate, char& ecm);
void fSetModemFeatures(TFaxRec* fax, std::int32_t bitRate, char ecm);
// The coding the user allows on the line (Class 1 recodes the APF's MH rows at send time).
void fSetLineCoding(TFaxRec* fax, TLineCoding coding);
TLineCoding fGetLineCoding(TFaxRec* fax);
// ECM frames of 256 or 64 octets of data (any other size is taken as 256).
void fSetEcmFrameSize(TFaxRec* fax, int octets);
// "MH", "MR" or "MMR" (Auto gives "auto"), and back; false for any other text.
std::string_view LineCodingName(TLineCoding coding);
bool ParseLineCoding(std::string_view text, TLineCoding& coding);

// Settings (no modem traffic). Text from outside is made safe for an AT command line here.
void fSetModemInit(TFaxRec* fax, std::string_view text);
void fSetBlindDial(TFaxRec* fax, bool on);
void fSetDetectBusy(TFaxRec* fax, bool on);
void fSetToneDial(TFaxRec* fax, bool on);
void fSetDialPrefix(TFaxRec* fax, std::string_view text);
void fSetDialTime(TFaxRec* fax, std::int32_t ticks);
void fSetMaxRetries(TFaxRec* fax, std::int32_t retries);
void fSetYielding(TFaxRec* fax, std::uint16_t maxSendCount, std::uint16_t bufferMinimum);
void fSetSafeMode(TFaxRec* fax, bool on);
void fSetHeaderText(TFaxRec* fax, std::string_view text);
void fSetEnhTextEnabled(TFaxRec* fax, bool on);
void fSetEnhSmallFont(TFaxRec* fax, const TFont& font);
void fSetEnhStandardFont(TFaxRec* fax, const TFont& font);
void fSetFaxPort(TFaxRec* fax, TFaxLink* port);

// Queries for the status display.
void fGetPageInfoC12(TFaxRec* fax, std::int32_t& pages, std::int32_t& page, std::int32_t& bytesSent,
                     std::int32_t& pageLength);
std::string fGetRemoteID(TFaxRec* fax);
std::string fGetSetupRefused(TFaxRec* fax);
void fGetSessionParams(TFaxRec* fax, std::int32_t& bps, bool& fine, bool& ecm);
// The coding of the page on the line now (MH until a Class 1 DCS chose otherwise).
TLineCoding fGetSessionCoding(TFaxRec* fax);
std::int16_t fGetHangupResult(TFaxRec* fax);

// ---------------------------------------------------------------------------------------------
// The transmit machine.

// The start procedure for afStartFax: readies the modem (polled, on the caller's thread).
int fPrepareFaxTransmit(TFaxRec* fax);
// One trigger event, on the dispatch thread: `msg` is ttAvail, ttTimer, ttStatus or
// FaxMsgCancel, `handle` the trigger that fired, `nowMs` the time of the event.
void fFaxTransmitEvent(TFaxRec* fax, unsigned msg, int handle, std::int64_t nowMs);
// A cancel from any thread: marks the session and wakes its dispatch thread. Never waits.
void fRequestCancel(TFaxRec* fax);

// What a state step sees: every input, classified once by the handler.
enum class FaxInput : std::uint8_t {
    Step,          // nothing came: a state that goes on at once
    Line,          // a complete modem line, in Line
    Frame,         // a complete HDLC frame, in Frame (its verdict, OK or ERROR, follows as a line)
    Data,          // received characters, for a state that reads no lines
    Timeout,       // the state's time limit (TimeoutTrigger)
    OutputRoom,    // the output buffer has room (OutBuffFreeTrigger)
    OutputDrained, // the output buffer ran empty (OutBuffUsedTrigger)
    Cancel,        // the user's cancel
    PortError,     // the device failed or vanished
};

struct TFaxEvent {
    FaxInput Kind = FaxInput::Step;
    std::string Text; // Line: the line; Frame: the frame's bytes, DLE escapes removed
    // A line that contains `text`.
    bool Is(std::string_view text) const { return Kind == FaxInput::Line && contains(Text, text); }
    HdlcFrame Frame() const { return ParseHdlcFrame(Text); }
};

// What a state does with an event it does not list: a cancel or a failed device ends the fax,
// as do a modem's ERROR or hangup report and a time limit; a frame is taken in (a remote's DCN
// ends the fax); anything else is let go.
void Unexpected(TC12Telvane& T, const TFaxEvent& E);
// Whether a line is the modem's ERROR or its hangup report.
bool FatalLine(const TC12Telvane& T, const TFaxEvent& E);

// The one place that changes the state; it writes "old -> new" to the dispatch log.
void SetState(TC12Telvane& T, SendStates next);
// Reports `code` (afReportError) and goes to tfAbort.
void AbortWith(TC12Telvane& T, int code);
void SetTimeout(TC12Telvane& T, std::int64_t ticks);
void SetOutFree(TC12Telvane& T, std::uint32_t level);
// Posts the finish once nothing is left on the wire (the run has ended).
void FinishWhenIdle(TC12Telvane& T);
// Busy or no answer in tf1Connect / tf2Connect.
void HandleBusy(TC12Telvane& T, int reason);
// Page data and fill go out behind scheduled output.
void WirePut(TFaxRec* fax, std::string_view bytes);
// Positions the open fax file at page `page` and reads its page header; 0 or a code.
int afPositionPage(TC12Telvane& T, int page);
// Frees the text cover reader.
void FreeCoverReader(TC12Telvane& T);
// Minimum bytes per line for a scan code, resolution and bit rate.
std::uint16_t MinBytesFor(int scanCode, bool fine, std::int32_t bps);
// Whether the next page's parameters differ from the previous page's.
bool ParamsChange(const TC12AbsData& C);

inline TC12Telvane& Tx(TFaxRec* fax)
{
    return *static_cast<TC12Telvane*>(fax);
}
inline TC12AbsData& Cd(TFaxRec* fax)
{
    return *static_cast<TC12FaxData*>(fax)->CData;
}
// The session's port.
inline TFaxLink& port(TFaxRec* fax)
{
    return *fax->Data->ComPort;
}
inline TFaxLink& port(TC12Telvane& T)
{
    return *T.Data->ComPort;
}

// Scheduled output. `delayMs` counts from the last item already scheduled (or now).
void WireSchedule(TFaxRec* fax, std::int64_t delayMs, TWireItem item);
// Runs every item that is due at Data->NowMs and arms DelayTrigger for the next one.
void WireRun(TFaxRec* fax);
// Whether an AT command still waits on the wire (input until then answers something older).
bool CommandPending(TFaxRec* fax);
// Drops everything scheduled (a hang-up starts afresh).
void WireClear(TFaxRec* fax);
// Hangs up: the escape sequence and "ATH0" with their pauses, then the lines if carrier stays.
void HangUp(TFaxRec* fax);
