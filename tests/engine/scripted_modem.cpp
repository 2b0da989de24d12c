/*
 * Plays a fax modem from a script on a virtual clock and also acts as the engine's window. Bytes
 * the engine puts pass through onByte, which splits them into command lines or DLE-framed data
 * blocks and hands each to token(). token() checks it against the next script row and schedules
 * that row's reply for now_ plus its delay. Run drives the session: it moves due replies into the
 * input queue and feeds trigger events to fFaxTransmitEvent one at a time, and when nothing is
 * ready it jumps the clock to the next deadline or reply. Send and Post record every window
 * message, hand out recipients on FaxMsgNextFax, and note the finish code that ends Run.
 */
#include "scripted_modem.h"

#include "base/dispatchtypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

// Wraps text in CR LF on both sides, so Line("OK") gives "\r\nOK\r\n".
std::string Line(std::string_view text)
{
    return "\r\n" + std::string(text) + "\r\n";
}

// Doubles each DLE (0x10) and ends with DLE ETX. For example, {0xFF, 0x10} becomes FF 10 10 10 03.
std::string Hdlc(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    for (std::uint8_t b : bytes) {
        out.push_back(static_cast<char>(b));
        if (b == 0x10)
            out.push_back(0x10);
    }
    out += "\x10\x03";
    return out;
}

std::string Hdlc(std::initializer_list<std::uint8_t> bytes)
{
    return Hdlc(std::vector<std::uint8_t>(bytes));
}

ScriptedModem::ScriptedModem(std::vector<ScriptRow> rows) : rows_(std::move(rows)) {}

// Rows are appended and consumed strictly in order, so the order of Add calls is the order in
// which the engine must send.
void ScriptedModem::Add(std::vector<ScriptRow> rows)
{
    rows_.insert(rows_.end(), rows.begin(), rows.end());
}

std::string ScriptedModem::TranscriptText() const
{
    std::string text;
    for (const auto& line : Transcript)
        text += line + "\n";
    return text;
}

// Send and Post both append to Messages, so the result mixes sent and posted messages in the order
// they happened.
std::vector<std::intptr_t> ScriptedModem::Params(unsigned msg) const
{
    std::vector<std::intptr_t> out;
    for (const auto& [m, w] : Messages)
        if (m == msg)
            out.push_back(w);
    return out;
}

// Only the first failure is kept, so the report names the first divergence; Run stops looping once
// Failure is non-empty.
void ScriptedModem::fail(const std::string& why)
{
    if (!Failure.empty())
        return;
    Failure = why;
    Transcript.push_back("!! " + why);
}

namespace {

// Shows non-printable bytes as <XX>, so "\r\nOK\r\n" prints as <0D><0A>OK<0D><0A>.
std::string printable(std::string_view bytes)
{
    std::string out;
    for (char c : bytes) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) {
            out.push_back(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "<%02X>", u);
            out += buf;
        }
    }
    return out;
}

// Blocks of up to 32 bytes are shown as spaced hex and longer ones as a count. For example, FF 13
// 2F ended by ETX becomes "[FF 13 2F]", and a 1728-byte block becomes "[1728 bytes]".
std::string dataToken(const std::string& data, char end)
{
    std::string text = "[";
    if (data.size() <= 32) {
        for (std::size_t i = 0; i < data.size(); ++i) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(data[i]));
            text += (i ? " " : "") + std::string(buf);
        }
    } else {
        text += std::to_string(data.size()) + " bytes";
    }
    text += "]";
    if (end != 0x03)
        text.push_back(end);
    return text;
}

bool matches(const std::string& expect, const std::string& token)
{
    // For a trailing '*', the token's first size-1 characters are compared. For example, "[FF 03
    // 43 *" checks 10 characters, and a shorter token never matches.
    if (!expect.empty() && expect.back() == '*')
        return token.compare(0, expect.size() - 1, expect, 0, expect.size() - 1) == 0;
    return expect == token;
}

// The modem itself sends after ATD, AT+FRH and AT+FRM, so a CONNECT to those leaves the engine's
// next bytes as commands. A data token is tested as "data", so a CONNECT answering a data block
// opens another block.
bool startsDataMode(const std::string& token, const std::string& reply)
{
    if (reply.find("CONNECT") == std::string::npos)
        return false;
    return token.rfind("ATD", 0) != 0 && token.rfind("AT+FRH", 0) != 0 && token.rfind("AT+FRM", 0) != 0;
}

} // namespace

void ScriptedModem::token(std::string text, bool data)
{
    Tokens.push_back(text);
    TokenTimes.push_back(now_);
    Transcript.push_back("> " + text);
    // The cancel is requested before the token is matched against the script. The occurrence
    // counter only counts down once Run has set fax_; for example, 7 fires on the seventh matching
    // dial.
    if (!CancelOnToken.empty() && matches(CancelOnToken, text) && fax_ && --CancelOnOccurrence == 0) {
        Transcript.push_back("@ cancel");
        CancelOnToken.clear();
        CancelledAt = now_;
        fRequestCancel(fax_);
    }
    if (!StopReadingOnToken.empty() && matches(StopReadingOnToken, text)) {
        Transcript.push_back("@ the modem stops reading");
        StopReadingOnToken.clear();
        stopped_ = true;
    }
    // A vanished device returns before the script check, so no row is consumed. Pending replies
    // and unread input are dropped, and PutBlock stops parsing and reports ecDeviceRead.
    if (!FailLineOnToken.empty() && matches(FailLineOnToken, text)) {
        Transcript.push_back("@ the device vanishes");
        FailLineOnToken.clear();
        lineError_ = ecDeviceRead;
        replies_.clear();
        in_.clear();
        return;
    }
    if (next_ >= rows_.size()) {
        fail("off script: the engine sent \"" + text + "\" after the last row");
        return;
    }
    const ScriptRow& row = rows_[next_];
    if (!matches(row.Expect, text)) {
        fail("off script: expected \"" + row.Expect + "\", the engine sent \"" + text + "\"");
        return;
    }
    ++next_;
    // An empty reply schedules nothing, leaving the engine to its own timers or a cancel.
    if (!row.Reply.empty())
        replies_.push_back({now_ + row.DelayMs, row.Reply});
    // Each matched row resets the parser mode, so a reply without CONNECT returns it to commands.
    dataMode_ = startsDataMode(data ? std::string("data") : text, row.Reply);
}

void ScriptedModem::onByte(char c)
{
    if (dataMode_) {
        // DLE DLE is a literal 0x10; DLE followed by anything else ends the block with that
        // character. escape_ carries over between PutBlock calls, so a DLE split across two blocks
        // still works.
        if (escape_) {
            escape_ = false;
            if (c == 0x10) {
                data_.push_back(c);
                return;
            }
            DataBlocks.push_back(data_);
            std::string text = dataToken(data_, c);
            data_.clear();
            dataMode_ = false;
            token(text, true);
            return;
        }
        if (c == 0x10)
            escape_ = true;
        else
            data_.push_back(c);
        return;
    }
    if (c == '\r') {
        std::string text = command_;
        command_.clear();
        // Leading spaces are trimmed, and an all-space line becomes an empty token.
        text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
        token(text, false);
        return;
    }
    command_.push_back(c);
    // "+++" counts only when the line so far is exactly "+++"; it becomes a token at the third '+'
    // with no CR.
    if (command_ == "+++") {
        command_.clear();
        token("+++", false);
    }
}

int ScriptedModem::PutBlock(const void* data, std::size_t size)
{
    // Once the modem has stopped reading, every put fails and nothing is parsed; after a line
    // failure, lineError_ is returned instead.
    if (stopped_ && lineError_ == 0)
        return ecPutBlockFail;
    const char* bytes = static_cast<const char*>(data);
    for (std::size_t i = 0; i < size && lineError_ == 0; ++i)
        onByte(bytes[i]);
    // OutBuffUsed exchanges inFlight_ for 0, so only the first question after each put sees these
    // bytes.
    inFlight_ = DrainedBetweenQuestions;
    return lineError_;
}

int ScriptedModem::GetChar(char& c)
{
    // An empty queue returns -1 and leaves c unchanged.
    if (in_.empty())
        return -1;
    c = in_.front();
    in_.pop_front();
    return 0;
}

int ScriptedModem::SetDtr(bool on)
{
    Transcript.push_back(on ? "@ DTR on" : "@ DTR off");
    return 0;
}

void ScriptedModem::AddDispatchEntry(int kind, int, std::uint32_t, const void* buffer, std::size_t size)
{
    // Only fax entries whose text contains " -> " are kept, as state changes.
    if (kind != dtFax || !buffer || size == 0)
        return;
    std::string text(static_cast<const char*>(buffer), size);
    if (text.find(" -> ") != std::string::npos) {
        StateLog.push_back(text);
        Transcript.push_back("  " + text);
    }
}

// Scans linearly because replies_ is only sorted inside deliverDue; with nothing pending, it
// answers nothing.
std::optional<std::int64_t> ScriptedModem::nextReply() const
{
    std::optional<std::int64_t> due;
    for (const auto& r : replies_)
        if (!due || r.Due < *due)
            due = r.Due;
    return due;
}

void ScriptedModem::deliverDue()
{
    // The stable sort keeps replies with the same due time in the order they were scheduled.
    // newData_ then lets the trigger table raise a data-available event.
    std::stable_sort(replies_.begin(), replies_.end(),
                     [](const Pending& a, const Pending& b) { return a.Due < b.Due; });
    while (!replies_.empty() && replies_.front().Due <= now_) {
        Transcript.push_back("< " + printable(replies_.front().Bytes));
        in_.insert(in_.end(), replies_.front().Bytes.begin(), replies_.front().Bytes.end());
        newData_ = true;
        replies_.erase(replies_.begin());
    }
}

// A polled exchange waits: time moves to the next reply (or one tick on).
void ScriptedModem::Idle()
{
    auto due = nextReply();
    // For example, at 1000000 with a reply due at 1000010 the clock jumps to 1000010; with no
    // future reply it moves to 1000055.
    now_ = due && *due > now_ ? *due : now_ + 55;
    deliverDue();
}

std::optional<std::intptr_t> ScriptedModem::Send(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam, int)
{
    Messages.emplace_back(msg, static_cast<std::intptr_t>(wParam));
    if (msg == FaxMsgStatus && lParam != 0) {
        auto* f = reinterpret_cast<TFaxRec*>(lParam);
        std::int32_t bps = 0;
        bool fine = false, ecm = false;
        fGetSessionParams(f, bps, fine, ecm);
        int code = afGetFaxProgress(f);
        // A rate is recorded only when the progress code changes, so repeated status messages add
        // nothing.
        if (ProgressRates.empty() || ProgressRates.back().first != code)
            ProgressRates.emplace_back(code, bps);
        // The question about the output buffer would take the bytes held back for the pump.
        if (DrainedBetweenQuestions == 0) {
            std::int32_t pages = 0, page = 0, bytes = 0, length = 0;
            fGetPageInfoC12(f, pages, page, bytes, length);
            PageReports.push_back({code, page, bytes, length});
        }
    }
    if (msg != FaxMsgNextFax)
        return 0;
    // No answer at all, as opposed to 0, which means the recipients are used up.
    if (SilentWindow)
        return std::nullopt;
    if (recipient_ >= Recipients.size())
        return 0;
    const Recipient& r = Recipients[recipient_++];
    afSetNextFax(reinterpret_cast<TFaxRec*>(lParam), r.Number, r.FaxFile, r.CoverFile);
    Transcript.push_back("@ next fax " + r.Number);
    return 1;
}

void ScriptedModem::Post(unsigned msg, std::uintptr_t wParam, std::intptr_t)
{
    Messages.emplace_back(msg, static_cast<std::intptr_t>(wParam));
    if (msg == FaxMsgFinish) {
        Finished = true;
        // The narrowing to int16 sign-extends, so a negative code posted in wParam reads back
        // negative.
        FinishCode = static_cast<std::int16_t>(wParam);
        Transcript.push_back("@ finish " + std::to_string(FinishCode));
    }
}

bool ScriptedModem::Run(TFaxRec* fax, std::int64_t limitMs)
{
    fax_ = fax;
    // The limit is virtual time counted from entry; the default is 30 minutes.
    std::int64_t end = now_ + limitMs;
    // The completion callback does nothing; Finished is set by Post when FaxMsgFinish arrives.
    afStartFax(fax, fPrepareFaxTransmit, [](unsigned, unsigned, std::int32_t) {});
    while (!Finished && Failure.empty()) {
        deliverDue();
        if (RepeatCancelAfterMs > 0 && CancelledAt > 0 && now_ >= CancelledAt + RepeatCancelAfterMs) {
            Transcript.push_back("@ cancel again");
            RepeatCancelAfterMs = 0;
            fRequestCancel(fax);
        }
        // A line error reaches the engine once, and only while its trigger handler is registered.
        if (lineError_ != 0 && !lineErrorDelivered_ && registered_) {
            lineErrorDelivered_ = true;
            fFaxTransmitEvent(fax, ttLineError, 0, now_);
            continue;
        }
        // At most one event is taken per pass, and the loop then starts over, so replies that fall
        // due meanwhile are delivered before the next event.
        auto fired = triggers_.TakeNext(now_, newData_, in_.size(), 0, kOutSize);
        if (fired) {
            // newData_ is cleared only when a data-available trigger fires, so each delivery
            // raises one such event.
            if (fired->message == ttAvail)
                newData_ = false;
            // While no handler is registered, a fired trigger is consumed without being delivered.
            if (registered_)
                fFaxTransmitEvent(fax, fired->message, fired->handle, now_);
            continue;
        }
        std::optional<std::int64_t> next = triggers_.NextDeadline();
        auto reply = nextReply();
        if (reply && (!next || *reply < *next))
            next = reply;
        if (!next) {
            fail("stuck: nothing is scheduled and the session has not finished");
            break;
        }
        // std::max keeps the clock from going backwards when a deadline has already passed.
        now_ = std::max(now_, *next);
        if (now_ > end) {
            fail("time limit passed");
            break;
        }
    }
    if (!Failure.empty())
        ADD_FAILURE() << Failure << "\n" << TranscriptText();
    return Failure.empty();
}
