#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// The engine's narrow view of its serial port and of the component's window. The engine does no
// I/O and reads no clock of its own: everything goes through these two interfaces, and the time
// is handed in with every event (TFaxLink::NowMs serves only the polled exchanges made before the
// handler runs). fax/link/ joins them to TApdBaseDispatcher and NotifyWindow; the tests play
// both in process on a virtual clock.

// A procedure trigger handler: (message, trigger handle, lParam with the port handle in its
// high 16 bits).
using TFaxTriggerProc = void (*)(unsigned Msg, unsigned wParam, std::int32_t lParam);

class TFaxLink
{
public:
    virtual ~TFaxLink() = default;

    // Output, all or nothing: 0, or a negative code when it does not fit now or the line failed.
    virtual int PutBlock(const void* data, std::size_t size) = 0;
    virtual std::size_t OutBuffUsed() const = 0;
    virtual std::size_t OutBuffFree() const = 0;
    virtual int FlushOutBuffer() = 0;
    // 0 while the device works; once it has failed (hung up, unplugged) the code of that, for
    // good: nothing more goes out or comes in, and the handler gets one ttLineError event.
    virtual int LineError() const = 0;

    // Input.
    virtual bool CharReady() const = 0;
    virtual int GetChar(char& c) = 0; // 0, or a negative code when nothing waits
    virtual int FlushInBuffer() = 0;

    // Triggers: handles above 0, or a negative code. Ticks are 55 ms.
    virtual int AddTimerTrigger() = 0;
    virtual int AddStatusTrigger(int kind) = 0;
    virtual int RemoveTrigger(int handle) = 0;
    virtual void RemoveAllTriggers() = 0;
    virtual int SetTimerTrigger(int handle, std::int64_t ticks, bool activate) = 0;
    // A timer trigger to the millisecond, for the engine's scheduled output.
    virtual int SetTimerTriggerMs(int handle, std::int64_t ms) = 0;
    virtual int SetStatusTrigger(int handle, std::uint32_t level, bool activate) = 0;
    virtual int ChangeLengthTrigger(std::size_t length) = 0;
    virtual int RegisterProcTriggerHandler(TFaxTriggerProc proc) = 0;
    virtual int DeregisterProcTriggerHandler(TFaxTriggerProc proc) = 0;
    virtual void SetDataPointer(void* pointer, int index) = 0;
    virtual int Handle() const = 0;

    // Modem lines, line speed, flow control.
    virtual int SetDtr(bool on) = 0;
    virtual int SetRts(bool on) = 0;
    virtual bool CheckDCD() const = 0;
    virtual int SetBaud(std::int32_t baud) = 0;
    virtual std::int32_t GetBaud() const = 0;
    virtual int SWFlowEnable() = 0; // transmit direction, default levels
    virtual int SWFlowDisable() = 0;

    // Event delivery marked busy holds trigger notifications back.
    virtual void SetEventBusy(bool& wasOn, bool setOn) = 0;

    // Dispatch log.
    virtual bool DLoggingOn() const = 0;
    virtual void AddDispatchEntry(int kind, int subkind, std::uint32_t data, const void* buffer, std::size_t size) = 0;

    // Polled exchanges only (before the handler runs, on the caller's thread): the time, and one
    // pass of waiting: the window's messages and the port's pending events, letting a little
    // time pass when nothing waits.
    virtual std::int64_t NowMs() const = 0;
    virtual void Idle() = 0;
};

// The component's hidden window. Send waits for the reply up to the limit (nothing when the limit
// passed); Post returns at once. Neither may be called with a session lock held.
class TFaxWindow
{
public:
    virtual ~TFaxWindow() = default;
    virtual std::optional<std::intptr_t> Send(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam,
                                              int timeoutMs) = 0;
    virtual void Post(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};
