// The port's triggers, their handlers and the dispatch thread that delivers them.
#include "platform/serial/dispatcher.h"

#include "base/adexcept_codes.h"
#include "platform/clock.h"

#include <algorithm>

namespace {

// The dispatch thread looks at the timer triggers at least this often.
constexpr std::int64_t TimerCheckMs = 50;
// Deliveries in one round before the thread looks at its stop flag and the clock again.
constexpr int DeliveriesPerRound = 64;

int subkindOf(unsigned message)
{
    switch (message) {
    case ttAvail: return dstAvailTrigger;
    case ttTimer: return dstTimerTrigger;
    case ttStatus: return dstStatusTrigger;
    case ttLineError: return dstLineStatus;
    default: return dstDataTrigger;
    }
}

} // namespace

int TApdBaseDispatcher::AddTimerTrigger()
{
    std::lock_guard lock(mutex_);
    const int handle = triggers_.AddTimer();
    log(dtTriggerAlloc, dstTimerTrigger, static_cast<std::uint32_t>(handle));
    return handle;
}

int TApdBaseDispatcher::AddStatusTrigger(int kind)
{
    std::lock_guard lock(mutex_);
    const int handle = triggers_.AddStatus(kind);
    log(dtTriggerAlloc, dstStatusTrigger, static_cast<std::uint32_t>(handle));
    return handle;
}

int TApdBaseDispatcher::RemoveTrigger(int handle)
{
    std::lock_guard lock(mutex_);
    log(dtTriggerDispose, dstNone, static_cast<std::uint32_t>(handle));
    return triggers_.Remove(handle);
}

void TApdBaseDispatcher::RemoveAllTriggers()
{
    std::lock_guard lock(mutex_);
    log(dtTriggerDispose, dstNone, 0, "all");
    triggers_.RemoveAll();
}

int TApdBaseDispatcher::SetTimerTrigger(int handle, std::int64_t ticks, bool activate)
{
    int code;
    {
        std::lock_guard lock(mutex_);
        code = triggers_.SetTimer(handle, ticks, activate, CurrentClock().NowMs());
        dirty_ = true;
    }
    dispatchCv_.notify_all();
    return code;
}

int TApdBaseDispatcher::SetTimerTriggerMs(int handle, std::int64_t ms)
{
    int code;
    {
        std::lock_guard lock(mutex_);
        code = triggers_.SetTimerMs(handle, ms, CurrentClock().NowMs());
        dirty_ = true;
    }
    dispatchCv_.notify_all();
    return code;
}

int TApdBaseDispatcher::SetStatusTrigger(int handle, std::uint32_t level, bool activate)
{
    int code;
    {
        std::lock_guard lock(mutex_);
        code = triggers_.SetStatus(handle, level, activate);
        dirty_ = true;
    }
    dispatchCv_.notify_all();
    return code;
}

int TApdBaseDispatcher::ChangeLengthTrigger(std::size_t length)
{
    {
        std::lock_guard lock(mutex_);
        triggers_.SetAvailThreshold(length);
        dirty_ = true;
    }
    dispatchCv_.notify_all();
    return 0;
}

int TApdBaseDispatcher::RegisterProcTriggerHandler(TApdNotifyProc handler)
{
    std::lock_guard lock(mutex_);
    if (!handler || std::find(handlers_.begin(), handlers_.end(), handler) != handlers_.end())
        return ecRegisterHandlerFailed;
    handlers_.push_back(handler);
    log(dtTriggerHandlerAlloc, dstProcHandler, static_cast<std::uint32_t>(handlers_.size()));
    dirty_ = true; // a line that failed before is reported to it
    dispatchCv_.notify_all();
    return 0;
}

int TApdBaseDispatcher::DeregisterProcTriggerHandler(TApdNotifyProc handler)
{
    std::unique_lock lock(mutex_);
    const auto it = std::find(handlers_.begin(), handlers_.end(), handler);
    if (it == handlers_.end())
        return ecRegisterHandlerFailed;
    handlers_.erase(it);
    log(dtTriggerHandlerDispose, dstProcHandler, static_cast<std::uint32_t>(handlers_.size()));
    // No wait for a call in progress here: the caller may hold a lock that call is waiting for
    // (a cancel on the GUI thread ends the session). WaitForDeliveries is the separate step.
    return 0;
}

void TApdBaseDispatcher::WaitForDeliveries()
{
    if (std::this_thread::get_id() == dispatchThread_.get_id())
        return; // from inside a handler call: that call is the caller
    std::unique_lock lock(mutex_);
    deliveredCv_.wait(lock, [this] { return !delivering_; });
}

void TApdBaseDispatcher::WaitForDispatchPass()
{
    std::unique_lock lock(mutex_);
    // Every check that ends a pass after this point sees the state as it is now.
    const std::uint64_t start = passes_;
    dirty_ = true;
    dispatchCv_.notify_all();
    deliveredCv_.wait(lock, [&] { return passes_ > start || stopping_; });
}

void TApdBaseDispatcher::SetEventBusy(bool& wasOn, bool setOn)
{
    {
        std::lock_guard lock(mutex_);
        wasOn = eventBusy_;
        eventBusy_ = setOn;
        dirty_ = true;
    }
    dispatchCv_.notify_all();
}

bool TApdBaseDispatcher::EventBusy() const
{
    std::lock_guard lock(mutex_);
    return eventBusy_;
}

void TApdBaseDispatcher::ProcessCommunications()
{
    std::unique_lock lock(mutex_);
    if (!in_.Empty() || lineDead_)
        return;
    const std::uint64_t seen = receivedCount_;
    inputCv_.wait_for(lock, std::chrono::milliseconds(5),
                      [&] { return receivedCount_ != seen || lineDead_ || stopping_; });
}

void TApdBaseDispatcher::dispatchLoop()
{
    std::unique_lock lock(mutex_);
    log(dtThread, dstThreadStart, 0);
    while (!stopping_) {
        int delivered = 0;
        while (!stopping_ && !eventBusy_ && delivered < DeliveriesPerRound) {
            auto fired = triggers_.TakeNext(CurrentClock().NowMs(), newData_, in_.Used(), out_.Used(), out_.Free());
            if (!fired && lineDead_ && !lineErrorDelivered_ && !handlers_.empty()) {
                // Once what came before it has been delivered, the handlers hear the line is gone.
                lineErrorDelivered_ = true;
                fired = TriggerTable::Fired{ttLineError, 0};
            }
            if (!fired)
                break;
            if (fired->message == ttAvail)
                newData_ = false;
            log(dtTrigger, subkindOf(fired->message), static_cast<std::uint32_t>(fired->handle));
            const std::vector<TApdNotifyProc> handlers = handlers_;
            delivering_ = true;
            for (TApdNotifyProc handler : handlers) {
                // A handler deregistered by an earlier one in this round is not called.
                if (std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end())
                    continue;
                lock.unlock();
                handler(fired->message, static_cast<unsigned>(fired->handle), lParam());
                lock.lock();
            }
            // What the event did is on disk before the next one: a run that hangs or is killed
            // leaves its records.
            lock.unlock();
            flushRecords();
            lock.lock();
            delivering_ = false;
            deliveredCv_.notify_all();
            ++delivered;
        }
        if (stopping_)
            break;
        if (delivered == DeliveriesPerRound)
            continue;
        lock.unlock();
        flushRecords();
        lock.lock();
        ++passes_; // nothing more fires for the state just checked
        deliveredCv_.notify_all();
        if (dirty_) {
            dirty_ = false;
            continue;
        }
        const auto deadline = triggers_.NextDeadline();
        if (deadline && !eventBusy_) {
            const std::int64_t wait = std::clamp<std::int64_t>(*deadline - CurrentClock().NowMs(), 0, TimerCheckMs);
            if (wait > 0)
                dispatchCv_.wait_for(lock, std::chrono::milliseconds(wait), [this] { return dirty_ || stopping_; });
        } else if (deadline) {
            dispatchCv_.wait_for(lock, std::chrono::milliseconds(TimerCheckMs), [this] { return dirty_ || stopping_; });
        } else {
            // Nothing timed: sleep until the port or a caller has news.
            dispatchCv_.wait(lock, [this] { return dirty_ || stopping_; });
        }
        dirty_ = false;
    }
    log(dtThread, dstThreadExit, 0);
}
