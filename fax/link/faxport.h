#pragma once

// The engine's narrow link joined to the real things: a TApdBaseDispatcher port, the machine's
// files, clock and fonts, and a NotifyWindow. This folder sits above the engine, the converter
// and the platform layer, so that the engine knows none of them.

#include "fax/engine/faxlink.h"
#include "fax/link/faxhost.h"

class NotifyWindow;
class TApdBaseDispatcher;

class DispatcherFaxLink final : public LocalFaxHost<TFaxLink>
{
public:
    explicit DispatcherFaxLink(TApdBaseDispatcher& port) : port_(port) {}
    TApdBaseDispatcher& Port() const { return port_; }

    int PutBlock(const void* data, std::size_t size) override;
    std::size_t OutBuffUsed() const override;
    std::size_t OutBuffFree() const override;
    std::size_t OutBuffSize() const override;
    int FlushOutBuffer() override;
    int LineError() const override;
    bool CharReady() const override;
    int GetChar(char& c) override;
    int FlushInBuffer() override;
    int AddTimerTrigger() override;
    int AddStatusTrigger(int kind) override;
    int RemoveTrigger(int handle) override;
    void RemoveAllTriggers() override;
    int SetTimerTrigger(int handle, std::int64_t ticks, bool activate) override;
    int SetTimerTriggerMs(int handle, std::int64_t ms) override;
    int SetStatusTrigger(int handle, std::uint32_t level, bool activate) override;
    int ChangeLengthTrigger(std::size_t length) override;
    int RegisterProcTriggerHandler(TFaxTriggerProc proc) override;
    int DeregisterProcTriggerHandler(TFaxTriggerProc proc) override;
    void SetDataPointer(void* pointer, int index) override;
    int Handle() const override;
    int SetDtr(bool on) override;
    int SetRts(bool on) override;
    bool CheckDCD() const override;
    int SetBaud(std::int32_t baud) override;
    std::int32_t GetBaud() const override;
    int SWFlowEnable() override;
    int SWFlowDisable() override;
    void SetEventBusy(bool& wasOn, bool setOn) override;
    bool DLoggingOn() const override;
    void AddDispatchEntry(int kind, int subkind, std::uint32_t data, const void* buffer, std::size_t size) override;
    std::int64_t NowMs() const override;
    void Idle() override;

private:
    TApdBaseDispatcher& port_;
};

class NotifyFaxWindow final : public TFaxWindow
{
public:
    explicit NotifyFaxWindow(NotifyWindow& window) : window_(window) {}
    std::optional<std::intptr_t> Send(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam,
                                      int timeoutMs) override;
    void Post(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) override;

private:
    NotifyWindow& window_;
};

// The procedure trigger handler of a fax session, as the port calls it: finds the port by the
// handle in lParam's high 16 bits and the session in its data-pointer slot 2, and hands the
// event with the time to the engine. The component's cancel calls it with FaxMsgCancel from the
// window thread; that only marks the session and wakes the dispatch thread.
void fFaxTransmit(unsigned Msg, unsigned wParam, std::int32_t lParam);
