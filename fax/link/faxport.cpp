/*
 * Joins the engine's link to the real port and window. DispatcherFaxLink passes each port,
 * trigger, line and log call straight to the TApdBaseDispatcher it refers to, and takes files,
 * clock and fonts from LocalFaxHost. NotifyFaxWindow passes Send and Post on to a NotifyWindow.
 * fFaxTransmit carries events the other way: the port calls it on each trigger, it finds the
 * session through the port, and it hands the event, stamped with the current time, to the engine.
 * Port and window are held by reference, so each must outlive its wrapper.
 */
#include "fax/link/faxport.h"

#include "fax/engine/awfax.h"
#include "platform/clock.h"
#include "platform/messaging/eventpump.h"
#include "platform/messaging/notifywindow.h"
#include "platform/serial/dispatcher.h"
#include "platform/serial/porttable.h"

// Codes and values come back exactly as the port returns them; none of these forwarders adds a
// check or a translation.
int DispatcherFaxLink::PutBlock(const void* data, std::size_t size)
{
    return port_.PutBlock(data, size);
}
std::size_t DispatcherFaxLink::OutBuffUsed() const
{
    return port_.OutBuffUsed();
}
std::size_t DispatcherFaxLink::OutBuffFree() const
{
    return port_.OutBuffFree();
}
std::size_t DispatcherFaxLink::OutBuffSize() const
{
    return port_.OutBuffSize();
}
int DispatcherFaxLink::FlushOutBuffer()
{
    return port_.FlushOutBuffer();
}
int DispatcherFaxLink::LineError() const
{
    return port_.LineError();
}
bool DispatcherFaxLink::CharReady() const
{
    return port_.CharReady();
}
int DispatcherFaxLink::GetChar(char& c)
{
    return port_.GetChar(c);
}
int DispatcherFaxLink::FlushInBuffer()
{
    return port_.FlushInBuffer();
}
int DispatcherFaxLink::AddTimerTrigger()
{
    return port_.AddTimerTrigger();
}
int DispatcherFaxLink::AddStatusTrigger(int kind)
{
    return port_.AddStatusTrigger(kind);
}
int DispatcherFaxLink::RemoveTrigger(int handle)
{
    return port_.RemoveTrigger(handle);
}
void DispatcherFaxLink::RemoveAllTriggers()
{
    port_.RemoveAllTriggers();
}
int DispatcherFaxLink::SetTimerTrigger(int handle, std::int64_t ticks, bool activate)
{
    return port_.SetTimerTrigger(handle, ticks, activate);
}
int DispatcherFaxLink::SetTimerTriggerMs(int handle, std::int64_t ms)
{
    return port_.SetTimerTriggerMs(handle, ms);
}
int DispatcherFaxLink::SetStatusTrigger(int handle, std::uint32_t level, bool activate)
{
    return port_.SetStatusTrigger(handle, level, activate);
}
int DispatcherFaxLink::ChangeLengthTrigger(std::size_t length)
{
    return port_.ChangeLengthTrigger(length);
}
int DispatcherFaxLink::RegisterProcTriggerHandler(TFaxTriggerProc proc)
{
    return port_.RegisterProcTriggerHandler(proc);
}
int DispatcherFaxLink::DeregisterProcTriggerHandler(TFaxTriggerProc proc)
{
    return port_.DeregisterProcTriggerHandler(proc);
}
void DispatcherFaxLink::SetDataPointer(void* pointer, int index)
{
    port_.SetDataPointer(pointer, index);
}
int DispatcherFaxLink::Handle() const
{
    return port_.Handle();
}
int DispatcherFaxLink::SetDtr(bool on)
{
    return port_.SetDtr(on);
}
int DispatcherFaxLink::SetRts(bool on)
{
    return port_.SetRts(on);
}
bool DispatcherFaxLink::CheckDCD() const
{
    return port_.CheckDCD();
}
int DispatcherFaxLink::SetBaud(std::int32_t baud)
{
    return port_.SetBaud(baud);
}
std::int32_t DispatcherFaxLink::GetBaud() const
{
    return port_.GetBaud();
}
int DispatcherFaxLink::SWFlowEnable()
{
    return port_.SWFlowEnable();
}
int DispatcherFaxLink::SWFlowDisable()
{
    return port_.SWFlowDisable();
}
void DispatcherFaxLink::SetEventBusy(bool& wasOn, bool setOn)
{
    port_.SetEventBusy(wasOn, setOn);
}
bool DispatcherFaxLink::DLoggingOn() const
{
    return port_.DLoggingOn();
}

void DispatcherFaxLink::AddDispatchEntry(int kind, int subkind, std::uint32_t data, const void* buffer,
                                         std::size_t size)
{
    port_.AddDispatchEntry(kind, subkind, data, buffer, size);
}

// The clock the polled exchanges see, the same one fFaxTransmit stamps events with.
std::int64_t DispatcherFaxLink::NowMs() const
{
    return CurrentClock().NowMs();
}

// One waiting pass: the window's pending messages are pumped first, then the port processes its
// pending communications.
void DispatcherFaxLink::Idle()
{
    pumpPendingEvents();
    port_.ProcessCommunications();
}

std::optional<std::intptr_t> NotifyFaxWindow::Send(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam,
                                                   int timeoutMs)
{
    return window_.Send(msg, wParam, lParam, timeoutMs);
}

void NotifyFaxWindow::Post(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    window_.Post(msg, wParam, lParam);
}

void fFaxTransmit(unsigned Msg, unsigned wParam, std::int32_t lParam)
{
    // Casting to unsigned 32 bits before the shift keeps the sign bit from spreading: lParam
    // 0x00050000 gives port 5, and 0xFFFF0000 gives 65535, not -1. A handle that finds no port
    // ends the event here.
    TApdBaseDispatcher* port = FindPort(static_cast<int>(static_cast<std::uint32_t>(lParam) >> 16));
    if (!port)
        return;
    // Slot 2 holds the session; a port with no session there drops the event.
    auto* fax = static_cast<TFaxRec*>(port->GetDataPointer(2));
    if (!fax)
        return;
    // Cancel runs no engine step: it only marks the session, and the dispatch thread acts on it
    // later.
    if (Msg == FaxMsgCancel) {
        fRequestCancel(fax);
        return;
    }
    // The engine reads no clock, so each event carries the time read here at delivery.
    fFaxTransmitEvent(fax, Msg, static_cast<int>(wParam), CurrentClock().NowMs());
}
