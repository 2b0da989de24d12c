// The modem command layer: writing commands, collecting replies (asynchronously in the handler,
// polled outside it), class detection, and the Class 1 speed query.

#include "fax/engine/awfax.h"
#include "fax/engine/awfax_class1.h"
#include "fax/engine/awfax_parse.h"

#include <algorithm>

namespace {

int putCommand(TFaxRec* fax, std::string_view command, int delayMs)
{
    Cd(fax).LastCommand = command;
    std::string text(command);
    text.push_back(kCR);
    WireSchedule(fax, delayMs, TWireItem{0, TWireItem::Kind::Bytes, std::move(text), 0, true});
    StartReplyWait(fax);
    return ecOK;
}

// Polled read of one line: CR ends a non-empty line, control characters are ignored, at most
// 128 characters are kept (a further one drops the oldest).
bool readLine(TFaxRec* fax, std::string& line)
{
    if (CommandPending(fax)) {
        DrainInput(fax);
        return false;
    }
    char c;
    while (port(fax).CharReady() && port(fax).GetChar(c) == 0) {
        if (c == kCR) {
            if (!line.empty())
                return true;
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20)
            continue;
        if (line.size() >= ResponseMax)
            line.erase(0, 1);
        line.push_back(c);
    }
    return false;
}

// One polled wait pass: the window's messages, the port, and scheduled output.
void pollPass(TFaxRec* fax)
{
    port(fax).Idle();
    fax->Data->NowMs = port(fax).NowMs();
    WireRun(fax);
}

// Waits for a line until ReplyTimer expires.
bool waitLine(TFaxRec* fax, std::string& line)
{
    line.clear();
    for (;;) {
        fax->Data->NowMs = port(fax).NowMs();
        WireRun(fax);
        if (readLine(fax, line))
            return true;
        if (Cd(fax).ReplyTimer.Expired(fax->Data->NowMs))
            return false;
        // A device that is gone answers nothing, and a cancel waits for nothing.
        if (port(fax).LineError() != 0 || fax->Data->CancelRequested)
            return false;
        pollPass(fax);
    }
}

} // namespace

int PutChars(TFaxRec* fax, std::string_view text, int delayMs)
{
    WireSchedule(fax, delayMs, TWireItem{0, TWireItem::Kind::Bytes, std::string(text), 0});
    return ecOK;
}

int PutFaxCommand(TFaxRec* fax, std::string_view command)
{
    return putCommand(fax, command, PreCommandDelay);
}
int PutFrameCommand(TFaxRec* fax, std::string_view command)
{
    return putCommand(fax, command, PreFaxDelay);
}

void NextLine(TFaxRec* fax)
{
    TC12AbsData& c = Cd(fax);
    c.Response.clear();
    c.CRLFMatch = 0;
    c.DLEETXMatch = 0;
    c.InFrameEscape = false;
}

void StartReplyWait(TFaxRec* fax)
{
    TC12AbsData& c = Cd(fax);
    TFaxData& d = *fax->Data;
    NextLine(fax);
    if (d.TimeoutTrigger > 0)
        port(fax).SetTimerTrigger(d.TimeoutTrigger, c.ReplyWait, true);
    c.ReplyTimer.Start(d.NowMs, c.ReplyWait);
}

void DrainInput(TFaxRec* fax)
{
    char c;
    while (port(fax).CharReady() && port(fax).GetChar(c) == 0) {
    }
}

bool SendCommandWait(TFaxRec* fax, std::string_view command)
{
    fax->Data->NowMs = port(fax).NowMs();
    if (PutFaxCommand(fax, command) != ecOK)
        return false;
    bool wasBusy = false;
    port(fax).SetEventBusy(wasBusy, true);
    bool result = false;
    std::string line;
    for (;;) {
        if (!waitLine(fax, line))
            break;
        if (line == command || line.empty())
            continue;
        if (contains(line, "ERROR")) {
            Cd(fax).LastRefusal = line + " to " + std::string(command);
            break;
        }
        if (contains(line, "OK")) {
            result = true;
            break;
        }
        Cd(fax).Response = line;
        std::string second;
        result = waitLine(fax, second);
        break;
    }
    // Whatever is still scheduled (the command itself, on a very slow port) must not be lost.
    while (!Cd(fax).Wire.empty() && !Cd(fax).ReplyTimer.Expired(fax->Data->NowMs))
        pollPass(fax);
    DrainInput(fax);
    port(fax).SetEventBusy(wasBusy, wasBusy);
    return result;
}

namespace {

// One step of a pattern matcher over the modem's characters: a position per pattern; a character
// that breaks the match starts it again only when it is the pattern's first character.
bool matchStep(std::uint8_t& pos, std::string_view pattern, char c)
{
    ++pos;
    if (c != pattern[pos - 1]) {
        pos = c == pattern[0] ? 1 : 0;
        return false;
    }
    if (pos == pattern.size()) {
        pos = 0;
        return true;
    }
    return false;
}

// tf20CheckPage: a Class 2.0 modem answers a page the remote did not confirm with ERROR.
// tf1Connect, tf1WaitCFR: a Class 1 modem answers a frame received with a bad check sequence
// with ERROR; T.30 treats it as a frame not received.
// tf2Init3: a Class 2 modem without error correction refuses it; the state sets up without.
bool errorExempt(SendStates s)
{
    return s == ::tf1SendEOP || s == ::tf1WaitEOP || s == ::tf1WaitMCF || s == ::tf20CheckPage || s == ::tf1Connect
           || s == ::tf1WaitCFR || s == ::tf2Init3;
}
// The states that set the modem up for a call, before it dials.
bool setupState(SendStates s)
{
    return s == ::tf1Init1 || s == ::tf2Init1 || s == ::tf2Init1A || s == ::tf2Init1B || s == ::tf2Init2
           || s == ::tf2Init3;
}
bool hangupExempt(SendStates s)
{
    return s == ::tf2WaitFET || s == ::tf20CheckPage;
}

// A complete line in Response: the fatal answers end the fax here.
void checkLine(TC12Telvane& T)
{
    TC12AbsData& c = *T.CData;
    std::string_view line = c.Response;
    const TClass2Str& marker = c.ClassStrings[13];
    if (contains(line, "ERROR") && !errorExempt(T.State)) {
        // A refused setup command would be refused again at the next try: the run ends, saying why.
        if (setupState(T.State))
            T.Data->SetupRefused = std::string(line) + " to " + c.LastCommand;
        AbortWith(T, ecFaxBadModemResult);
    } else if (!marker.empty() && contains(line, marker) && !hangupExempt(T.State)) {
        c.HangupCode = static_cast<std::int16_t>(ParseHangupCode(line));
        AbortWith(T, ecFaxBadModemResult);
    }
}

// A frame ended by DLE ETX. Answers true when the fax ended because of it; what a frame
// answers is decided by the state that waits for it, on the modem's OK that follows.
bool frameEnded(TC12Telvane& T)
{
    int result = ProcessFrame(T);
    if (result < 0) {
        AbortWith(T, result);
        return true;
    }
    return false;
}

// One received character; true when a line (or a fatal frame) completed.
bool collectChar(TC12Telvane& T, char ch)
{
    TC12AbsData& c = *T.CData;
    if (c.InFrameEscape) {
        // DLE escapes of HDLC data: DLE DLE is one data DLE, DLE ETX ends the frame.
        c.InFrameEscape = false;
        if (ch == kETX)
            return frameEnded(T);
        c.Response.push_back(ch);
        return false;
    }
    if (ch == kDLE) {
        c.InFrameEscape = true;
        return false;
    }
    c.Response.push_back(ch);
    bool inFrame = !c.Response.empty() && c.Response[0] == '\xFF';
    if (!matchStep(c.CRLFMatch, "\r\n", ch) || inFrame)
        return false;
    c.Response = TrimLine(c.Response);
    if (c.Response.empty())
        return false;
    checkLine(T);
    return true;
}

} // namespace

bool CollectResponse(TFaxRec* fax)
{
    TC12Telvane& T = Tx(fax);
    if (CommandPending(fax)) {
        DrainInput(fax);
        return false;
    }
    char ch;
    while (port(fax).CharReady() && port(fax).GetChar(ch) == 0) {
        if (collectChar(T, ch))
            return true;
        if (T.State == ::tfAbort)
            return true;
    }
    return false;
}
