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

// One received character: Line or Frame when one completed, else Step.
FaxInput collectChar(TC12Telvane& T, char ch)
{
    TC12AbsData& c = *T.CData;
    if (c.InFrameEscape) {
        // DLE escapes of HDLC data: DLE DLE is one data DLE, DLE ETX ends the frame.
        c.InFrameEscape = false;
        if (ch == kETX)
            return FaxInput::Frame;
        c.Response.push_back(ch);
        return FaxInput::Step;
    }
    if (ch == kDLE) {
        c.InFrameEscape = true;
        return FaxInput::Step;
    }
    c.Response.push_back(ch);
    bool inFrame = !c.Response.empty() && c.Response[0] == '\xFF';
    if (!matchStep(c.CRLFMatch, "\r\n", ch) || inFrame)
        return FaxInput::Step;
    c.Response = TrimLine(c.Response);
    return c.Response.empty() ? FaxInput::Step : FaxInput::Line;
}

} // namespace

FaxInput CollectResponse(TFaxRec* fax)
{
    TC12Telvane& T = Tx(fax);
    if (CommandPending(fax)) {
        DrainInput(fax);
        return FaxInput::Step;
    }
    char ch;
    while (port(fax).CharReady() && port(fax).GetChar(ch) == 0) {
        if (const FaxInput got = collectChar(T, ch); got != FaxInput::Step)
            return got;
    }
    return FaxInput::Step;
}
