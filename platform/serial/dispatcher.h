#pragma once

#include "platform/serial/bytering.h"
#include "platform/serial/portlock.h"
#include "platform/serial/portsettings.h"
#include "platform/serial/tracelog.h"
#include "platform/serial/triggers.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class TermiosDevice;

// A procedure trigger handler: (message, trigger handle, lParam). lParam carries the port
// handle in its high 16 bits.
using TApdNotifyProc = void (*)(unsigned Msg, unsigned wParam, std::int32_t lParam);

// One open serial port: the device, an input buffer, an output buffer of our own that a writer
// drains to the device, the triggers and their handlers, the trace and the dispatch log.
//
// Threads: an I/O thread moves bytes between the device and the two buffers; a dispatch thread
// checks the triggers on every port event and at least every 50 ms, and calls the trigger
// handlers, one call at a time. Neither thread busy-waits. Every public operation may be called
// from any thread; none blocks for long. A trigger handler must not destroy its own port.
class TApdBaseDispatcher
{
public:
    struct Options {
        std::string Device;
        LineSettings Line;
        std::size_t InSize = 4096;
        std::size_t OutSize = 8192;
        // Input marks for hardware flow control (hwfUseRTS, hwfUseDTR): the line is dropped when
        // the input buffer holds BufferFull bytes, raised again at BufferResume.
        std::size_t BufferFull = 0;
        std::size_t BufferResume = 0;
        // Trace and log from the moment the port opens (see SetTracing, SetLogging).
        TTraceLogState Tracing = tlOff;
        std::string TraceFile;
        std::size_t TraceSize = 10000;
        TTraceLogState Logging = tlOff;
        std::string LogFile;
        std::size_t LogSize = 10000;
    };

    // Locks and opens the device and starts the threads. Throws PlatformError.
    explicit TApdBaseDispatcher(const Options& options);
    // Stops the threads, writes the trace and log when they are on, closes and unlocks.
    ~TApdBaseDispatcher();
    TApdBaseDispatcher(const TApdBaseDispatcher&) = delete;
    TApdBaseDispatcher& operator=(const TApdBaseDispatcher&) = delete;

    // The port handle of the port table (1..32767).
    int Handle() const { return handle_; }
    const std::string& DeviceName() const { return options_.Device; }
    // The error that ended the connection to the device (ecDeviceRead, ecDeviceWrite), 0 while
    // it works. After it, puts answer it and nothing more is received; the trigger handlers get
    // one ttLineError (a handler registered later gets it too).
    int LineError() const;

    // Output: all or nothing. 0, ecOutputBufferTooSmall (larger than the whole buffer),
    // ecPutBlockFail (no room now), or LineError().
    int PutChar(char c);
    int PutString(std::string_view text);
    int PutBlock(const void* data, std::size_t size);
    std::size_t OutBuffUsed() const;
    std::size_t OutBuffFree() const;
    std::size_t OutBuffSize() const { return options_.OutSize; }
    int FlushOutBuffer();

    // Input.
    bool CharReady() const;
    // 0, or ecBufferIsEmpty.
    int GetChar(char& c);
    // The character `index` places ahead without taking it; ecBufferIsEmpty beyond the data.
    int PeekChar(char& c, std::size_t index) const;
    // Takes up to `size` characters; answers how many.
    std::size_t GetBlock(void* data, std::size_t size);
    std::size_t InBuffUsed() const;
    std::size_t InBuffFree() const;
    int FlushInBuffer();

    // Modem lines. A device that refuses them (a pseudo-terminal) is no error: setting answers 0
    // and reading answers false.
    int SetDtr(bool on);
    int SetRts(bool on);
    bool CheckDCD() const;
    bool CheckCTS() const;
    bool CheckDSR() const;
    bool CheckRI() const;

    // Line settings, applied at once. 0 or ecBaudRate, ecByteSize, ecDefault.
    int SetLine(std::int32_t baud, TParity parity, int dataBits, int stopBits);
    int SetBaud(std::int32_t baud);
    std::int32_t GetBaud() const;
    LineSettings GetLine() const;
    int SetHWFlowOptions(THWFlowOptions options, std::size_t bufferFull, std::size_t bufferResume);

    // Software flow control. With sfTransmitFlow a received XOFF holds our output until XON;
    // both characters are taken out of the input. Levels of 0 take the defaults (3/4 and 1/4 of
    // the input buffer), used for sfReceiveFlow.
    int SWFlowEnable(std::size_t bufferFull = 0, std::size_t bufferResume = 0, std::uint8_t options = sfTransmitFlow);
    int SWFlowDisable();
    // Whether our output is held by the peer's XOFF.
    bool OutputHeld() const;

    // Triggers (see TriggerTable).
    int AddTimerTrigger();
    int AddStatusTrigger(int kind);
    int RemoveTrigger(int handle);
    void RemoveAllTriggers();
    int SetTimerTrigger(int handle, std::int64_t ticks, bool activate);
    // Arms a timer trigger `ms` milliseconds ahead.
    int SetTimerTriggerMs(int handle, std::int64_t ms);
    int SetStatusTrigger(int handle, std::uint32_t level, bool activate);
    // The data-available threshold in characters.
    int ChangeLengthTrigger(std::size_t length);

    // 0, or ecRegisterHandlerFailed for a null or already registered handler.
    int RegisterProcTriggerHandler(TApdNotifyProc handler);
    // 0, or ecRegisterHandlerFailed when it is not registered. The handler is not called again
    // after this returns; a call already in progress on the dispatch thread may still be
    // finishing (WaitForDeliveries waits for it, before the handler's data is freed).
    int DeregisterProcTriggerHandler(TApdNotifyProc handler);
    // Waits until no handler call is in progress. Not to be called while holding a lock that a
    // handler may wait for.
    void WaitForDeliveries();
    // Waits until the dispatch thread has checked every trigger against the port's state as it
    // is now, and delivered what fired (or held it back while delivery is marked busy). After it,
    // a trigger that has not been delivered does not fire for the present state: the way to show
    // that nothing happens without waiting for a while. Not from inside a handler call.
    void WaitForDispatchPass();

    // Event delivery marked busy holds every trigger back (none is lost: they come when delivery
    // is restored). WasOn receives the previous setting, to be restored afterwards.
    void SetEventBusy(bool& wasOn, bool setOn);
    bool EventBusy() const;

    // For polled exchanges (event delivery busy): waits briefly (at most a few ms) for received
    // data when none is waiting, so a polling loop neither spins nor misses data.
    void ProcessCommunications();

    // Ten pointer slots (1..10) that the port's users keep with it; the fax session uses slot 2.
    void SetDataPointer(void* pointer, int index);
    void* GetDataPointer(int index) const;

    // Trace and dispatch log. File names and sizes may be set at any time; a state change to
    // tlOff after tlOn (or to tlDump, tlAppend) writes the file. 0 or an I/O code.
    int SetTracing(TTraceLogState state);
    TTraceLogState Tracing() const;
    void SetTraceFile(const std::string& name, std::size_t entries);
    int SetLogging(TTraceLogState state);
    TTraceLogState Logging() const;
    void SetLogFile(const std::string& name, std::size_t entries);
    // Whether the dispatch log records.
    bool DLoggingOn() const;
    // Adds a dispatch-log entry; `buffer` (may be null) is shown as text.
    void AddDispatchEntry(int kind, int subkind, std::uint32_t data, const void* buffer, std::size_t size);

private:
    friend class DispatcherTest;
    void ioLoop();
    void dispatchLoop();
    void wakeIo();
    void markDirty(); // wake the dispatch thread
    void receive(const char* bytes, std::size_t size);
    void transmitSome();
    void failLine(int code, int err);
    void updateInputFlow();
    bool readingAllowed() const;
    bool inputMarksApply() const;
    void log(int kind, int subkind, std::uint32_t data, std::string_view bytes = {});
    int switchRecord(TTraceLogState& current, TTraceLogState state, int notEnabledCode,
                     const std::function<void()>& clear, const std::function<int(bool)>& write,
                     const std::function<void(bool)>& stream);
    int writeTrace(bool append);
    int writeLog(bool append);
    int writeRecord(RecordStream& stream, const std::string& fileName, bool append,
                    const std::function<std::string()>& text);
    void streamTrace(bool on);
    void streamLog(bool on);
    void traced(char direction, std::string_view bytes);
    void flushRecords(); // writes what the records gained since the last call
    std::int32_t lParam() const { return static_cast<std::int32_t>(static_cast<std::uint32_t>(handle_) << 16); }

    Options options_;
    std::unique_ptr<PortLock> lock_;
    std::unique_ptr<TermiosDevice> device_;
    int handle_ = 0;
    int wakeFd_ = -1;
    int clockListener_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable dispatchCv_;
    std::condition_variable inputCv_;
    ByteRing in_;
    ByteRing out_;
    TriggerTable triggers_;
    std::vector<TApdNotifyProc> handlers_;
    std::array<void*, 11> dataPointers_{};
    bool newData_ = false;
    bool dirty_ = false;
    bool eventBusy_ = false;
    bool stopping_ = false;
    bool lineDead_ = false;
    int lineError_ = 0;
    bool lineErrorDelivered_ = false; // ttLineError has gone to the handlers
    bool outputHeld_ = false;         // peer sent XOFF
    std::uint8_t swFlow_ = 0;
    std::size_t swFull_ = 0, swResume_ = 0;
    bool sentXoff_ = false;
    bool inputStopped_ = false;       // above the buffer-full mark
    std::uint64_t receivedCount_ = 0; // for ProcessCommunications
    std::uint64_t outFlushes_ = 0;    // tells the writer that what it took was flushed
    bool delivering_ = false;         // a handler call is in progress
    std::condition_variable deliveredCv_;
    std::uint64_t passes_ = 0; // complete checks of every trigger, counted for WaitForDispatchPass

    TTraceLogState tracing_ = tlOff;
    std::string traceFile_;
    PortTrace trace_;
    TTraceLogState logging_ = tlOff;
    std::string logFile_;
    DispatchLog log_;
    // The record files as the records grow. recordMutex_ guards their writing and is taken
    // before mutex_, never after it.
    std::mutex recordMutex_;
    RecordStream traceStream_;
    RecordStream logStream_;
    TraceLines traceLines_;

    std::thread ioThread_;
    std::thread dispatchThread_;
};
