#pragma once

// A fax modem played from a script, in process, on a virtual clock: no threads, no sleeps.
// Each row is {expected command, reply, delay}: when the engine sends the expected command the
// reply arrives `delay` ms later. Anything the engine sends off the script fails the test and
// prints the transcript. Data the engine sends after a CONNECT (HDLC frames, training, pages)
// is one token "[FF 13 83 ...]" (up to 32 bytes) or "[N bytes]", followed by the character that
// ended it when that is not ETX ("[N bytes]." for a Class 2.0 last page); its bytes, DLE
// escapes removed, are kept in DataBlocks. An expectation ending in '*' matches by prefix.

#include "base/triggerkinds.h"
#include "fax/engine/awfax.h"
#include "fax/link/faxhost.h"
#include "platform/serial/triggers.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ScriptRow {
    std::string Expect;
    std::string Reply;
    int DelayMs = 10;
};

// Reply helpers: a result line, and an HDLC frame as a Class 1 modem hands it over.
std::string Line(std::string_view text);
std::string Hdlc(std::initializer_list<std::uint8_t> bytes);
std::string Hdlc(const std::vector<std::uint8_t>& bytes);

struct Recipient {
    std::string Number;
    std::string FaxFile;
    std::string CoverFile;
};

class ScriptedModem final : public LocalFaxHost<TFaxLink>, public TFaxWindow
{
public:
    explicit ScriptedModem(std::vector<ScriptRow> rows = {});

    void Add(std::vector<ScriptRow> rows);
    std::vector<ScriptRow>& Rows() { return rows_; }
    // Recipients handed out to FaxMsgNextFax, in order.
    std::vector<Recipient> Recipients;
    // When set, the window never answers FaxMsgNextFax (its time limit passes).
    bool SilentWindow = false;
    // Carrier detect as the modem reports it.
    bool Carrier = false;
    // Cancels (as the component would) right after the engine sent a token that matches.
    std::string CancelOnToken;
    int CancelOnOccurrence = 1;   // ... the n-th time it is sent
    int RepeatCancelAfterMs = 0;  // when set, cancels again this long after the first cancel
    std::int64_t CancelledAt = 0; // the time of the first cancel
    // The device vanishes (as a modem unplugged) right after the engine sent a matching token:
    // nothing more is sent or received, and the port reports ttLineError once.
    std::string FailLineOnToken;
    // The modem stops reading (its output is full for good) right after a matching token.
    std::string StopReadingOnToken;
    // After each block the engine puts, the first question about the output buffer's use finds
    // this much still in it; by the next question the port's writer has sent it.
    std::size_t DrainedBetweenQuestions = 0;

    // Starts the session and runs until FaxMsgFinish is posted or `limitMs` of virtual time pass.
    // Answers false (after reporting the failure and transcript) when the run went off script.
    bool Run(TFaxRec* fax, std::int64_t limitMs = 30 * 60 * 1000);
    // The time for the engine's polled exchanges and events.
    std::int64_t Now() const { return now_; }

    // What happened.
    bool Finished = false;
    int FinishCode = 0;
    std::vector<std::string> Tokens;                          // everything the engine sent, in order
    std::vector<std::int64_t> TokenTimes;                     // ... and when each was complete
    std::vector<std::string> DataBlocks;                      // the data tokens' bytes
    std::vector<std::pair<unsigned, std::intptr_t>> Messages; // sent and posted, (msg, wParam)
    // At each status message that carries a new progress code: (code, the session's bit rate).
    std::vector<std::pair<int, std::int32_t>> ProgressRates;
    // At every status message: the progress code and the page as fGetPageInfoC12 gives it.
    struct PageReport {
        int Progress;
        std::int32_t Page, Bytes, Length;
    };
    std::vector<PageReport> PageReports;
    std::vector<std::string> Transcript;
    std::string Failure;
    std::size_t RowsLeft() const { return rows_.size() - next_; }
    std::string TranscriptText() const;
    // wParams of the messages `msg` that were sent or posted.
    std::vector<std::intptr_t> Params(unsigned msg) const;

    // The local time the header line shows: fixed, so that pages drawn from it are the same on
    // every run.
    std::tm Time = [] {
        std::tm t{}; // 5 March 2026, 14:30
        t.tm_min = 30;
        t.tm_hour = 14;
        t.tm_mday = 5;
        t.tm_mon = 2;
        t.tm_year = 126;
        return t;
    }();
    std::tm LocalTime() const override { return Time; }

    // TFaxLink
    int PutBlock(const void* data, std::size_t size) override;
    std::size_t OutBuffUsed() const override { return std::exchange(inFlight_, 0); }
    std::size_t OutBuffFree() const override { return stopped_ ? 0 : kOutSize; }
    std::size_t OutBuffSize() const override { return kOutSize; }
    int FlushOutBuffer() override { return 0; }
    int LineError() const override { return lineError_; }
    bool CharReady() const override { return !in_.empty(); }
    int GetChar(char& c) override;
    int FlushInBuffer() override
    {
        in_.clear();
        return 0;
    }
    int AddTimerTrigger() override { return triggers_.AddTimer(); }
    int AddStatusTrigger(int kind) override { return triggers_.AddStatus(kind); }
    int RemoveTrigger(int handle) override { return triggers_.Remove(handle); }
    void RemoveAllTriggers() override { triggers_.RemoveAll(); }
    int SetTimerTrigger(int handle, std::int64_t ticks, bool activate) override
    {
        return triggers_.SetTimer(handle, ticks, activate, now_);
    }
    int SetTimerTriggerMs(int handle, std::int64_t ms) override { return triggers_.SetTimerMs(handle, ms, now_); }
    int SetStatusTrigger(int handle, std::uint32_t level, bool activate) override
    {
        return triggers_.SetStatus(handle, level, activate);
    }
    int ChangeLengthTrigger(std::size_t length) override
    {
        triggers_.SetAvailThreshold(length);
        return 0;
    }
    int RegisterProcTriggerHandler(TFaxTriggerProc) override
    {
        registered_ = true;
        return 0;
    }
    int DeregisterProcTriggerHandler(TFaxTriggerProc) override
    {
        registered_ = false;
        return 0;
    }
    void SetDataPointer(void*, int) override {}
    int Handle() const override { return 1; }
    int SetDtr(bool on) override;
    int SetRts(bool) override { return 0; }
    bool CheckDCD() const override { return Carrier; }
    int SetBaud(std::int32_t baud) override
    {
        baud_ = baud;
        return 0;
    }
    std::int32_t GetBaud() const override { return baud_; }
    int SWFlowEnable() override { return 0; }
    int SWFlowDisable() override { return 0; }
    void SetEventBusy(bool& wasOn, bool setOn) override
    {
        wasOn = busy_;
        busy_ = setOn;
    }
    bool DLoggingOn() const override { return true; }
    void AddDispatchEntry(int kind, int subkind, std::uint32_t data, const void* buffer, std::size_t size) override;
    std::int64_t NowMs() const override { return now_; }
    void Idle() override;

    // TFaxWindow
    std::optional<std::intptr_t> Send(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam,
                                      int timeoutMs) override;
    void Post(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) override;

    // The dispatch log's state changes ("tfA -> tfB").
    std::vector<std::string> StateLog;

private:
    void onByte(char c);
    void token(std::string text, bool data);
    void fail(const std::string& why);
    void deliverDue();
    std::optional<std::int64_t> nextReply() const;

    std::vector<ScriptRow> rows_;
    std::size_t next_ = 0;
    struct Pending {
        std::int64_t Due;
        std::string Bytes;
    };
    std::vector<Pending> replies_;
    std::deque<char> in_;
    bool newData_ = false;
    std::int64_t now_ = 1'000'000;
    TriggerTable triggers_;
    bool registered_ = false;
    bool busy_ = false;
    std::int32_t baud_ = 19200;
    TFaxRec* fax_ = nullptr;

    int lineError_ = 0;
    bool stopped_ = false;
    static constexpr std::size_t kOutSize = 8192;
    mutable std::size_t inFlight_ = 0;
    bool lineErrorDelivered_ = false;
    bool dataMode_ = false;
    bool escape_ = false;
    std::string command_;
    std::string data_;
    std::size_t recipient_ = 0;
};
