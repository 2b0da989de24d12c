/*
 * Keeps timer and status triggers in a vector searched linearly by handle. The Set methods arm or
 * disarm entries. TakeNext is given the clock and buffer counts, returns at most one event per
 * call, and disarms the trigger it returns. NextDeadline reports the earliest armed timer, so a
 * caller knows how long it may wait.
 */
#include "platform/serial/triggers.h"

#include "base/adexcept_codes.h"
#include "platform/clock.h"

TriggerTable::Trigger* TriggerTable::find(int handle)
{
    for (Trigger& trigger : triggers_)
        if (trigger.handle == handle)
            return &trigger;
    return nullptr;
}

int TriggerTable::add(Trigger trigger)
{
    // Timers and status triggers share the limit of 64.
    if (triggers_.size() >= static_cast<std::size_t>(MaxTriggers))
        return ecNoMoreTriggers;
    // The lowest free handle, so handles stay small and are reused after removal.
    int handle = 1;
    // The lowest free handle: with 1, 2 and 3 in use and 2 removed, the next trigger gets 2.
    while (find(handle))
        ++handle;
    trigger.handle = handle;
    triggers_.push_back(trigger);
    return handle;
}

int TriggerTable::AddTimer()
{
    // Created unarmed; it fires only after SetTimer or SetTimerMs.
    return add(Trigger{.timer = true});
}

int TriggerTable::AddStatus(int kind)
{
    if (kind != stOutBuffFree && kind != stOutBuffUsed)
        return ecBadArgument;
    return add(Trigger{.kind = static_cast<std::uint8_t>(kind)});
}

int TriggerTable::Remove(int handle)
{
    const auto before = triggers_.size();
    std::erase_if(triggers_, [handle](const Trigger& t) { return t.handle == handle; });
    // An unchanged size means no trigger had that handle.
    return triggers_.size() == before ? ecBadTriggerHandle : 0;
}

void TriggerTable::RemoveAll()
{
    triggers_.clear();
}

int TriggerTable::SetTimer(int handle, std::int64_t ticks, bool activate, std::int64_t nowMs)
{
    Trigger* trigger = find(handle);
    if (!trigger || !trigger->timer)
        return ecBadTriggerHandle;
    trigger->armed = activate;
    // Negative ticks count as 0, so the deadline is now and the next TakeNext fires it.
    trigger->deadlineMs = nowMs + TicksToMs(ticks < 0 ? 0 : ticks);
    return 0;
}

int TriggerTable::SetTimerMs(int handle, std::int64_t ms, std::int64_t nowMs)
{
    Trigger* trigger = find(handle);
    if (!trigger || !trigger->timer)
        return ecBadTriggerHandle;
    // Unlike SetTimer, this always arms the trigger.
    trigger->armed = true;
    trigger->deadlineMs = nowMs + (ms < 0 ? 0 : ms);
    return 0;
}

int TriggerTable::SetStatus(int handle, std::uint32_t level, bool activate)
{
    Trigger* trigger = find(handle);
    // Status setters refuse timer handles, and timer setters refuse status handles.
    if (!trigger || trigger->timer)
        return ecBadTriggerHandle;
    trigger->armed = activate;
    trigger->level = level;
    return 0;
}

std::optional<TriggerTable::Fired> TriggerTable::TakeNext(std::int64_t nowMs, bool newData, std::size_t inUsed,
                                                          std::size_t outUsed, std::size_t outFree)
{
    // Nothing is disarmed here; it fires again on any later call that passes newData while the
    // threshold is met. With a threshold of 5 and 3 bytes received, it is skipped.
    if (newData && inUsed >= availThreshold_)
        return Fired{ttAvail, 0};
    for (Trigger& trigger : triggers_) {
        if (!trigger.armed || trigger.timer)
            continue;
        // Free-space triggers fire once free space reaches the level. Used-space triggers fire
        // once used space falls to the level, so level 0 fires when output has drained.
        const bool holds = trigger.kind == stOutBuffFree ? outFree >= trigger.level : outUsed <= trigger.level;
        if (holds) {
            trigger.armed = false;
            return Fired{ttStatus, trigger.handle};
        }
    }
    // Of the due timers, the earliest deadline wins; on a tie, the first in the vector wins.
    Trigger* due = nullptr;
    for (Trigger& trigger : triggers_)
        if (trigger.armed && trigger.timer && trigger.deadlineMs <= nowMs
            && (!due || trigger.deadlineMs < due->deadlineMs))
            due = &trigger;
    if (due) {
        due->armed = false;
        return Fired{ttTimer, due->handle};
    }
    return std::nullopt;
}

std::optional<std::int64_t> TriggerTable::NextDeadline() const
{
    std::optional<std::int64_t> next;
    for (const Trigger& trigger : triggers_)
        if (trigger.armed && trigger.timer && (!next || trigger.deadlineMs < *next))
            next = trigger.deadlineMs;
    return next;
}
