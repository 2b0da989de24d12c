#pragma once

#include "base/triggerkinds.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Upper bound of timer and status triggers on one port together.
inline constexpr int MaxTriggers = 64;

// The port's triggers: which exist, which are armed, and which fire now. Timer and status
// triggers fire once and then stay quiet until set again. Not thread-safe: the dispatcher
// guards it with its lock.
class TriggerTable
{
public:
    // A new, unarmed trigger's handle (1 and up), or ecNoMoreTriggers.
    int AddTimer();
    // ecBadArgument for an unknown kind.
    int AddStatus(int kind);
    // 0, or ecBadTriggerHandle when `handle` is not a trigger of that type.
    int Remove(int handle);
    void RemoveAll();
    // Arms (activate) or disarms a timer trigger to fire `ticks` ticks after `nowMs`.
    int SetTimer(int handle, std::int64_t ticks, bool activate, std::int64_t nowMs);
    // Arms a timer trigger to fire `ms` milliseconds after `nowMs` (finer than a tick, for
    // scheduled output).
    int SetTimerMs(int handle, std::int64_t ms, std::int64_t nowMs);
    int SetStatus(int handle, std::uint32_t level, bool activate);

    // Received characters needed before data available fires (at least 1).
    void SetAvailThreshold(std::size_t threshold) { availThreshold_ = threshold == 0 ? 1 : threshold; }
    std::size_t AvailThreshold() const { return availThreshold_; }

    struct Fired {
        unsigned message;
        int handle;
    };
    // The next trigger due, disarmed as it is taken, in this order: data available (when new
    // data came since the last time and the threshold is met), status, timer.
    std::optional<Fired> TakeNext(std::int64_t nowMs, bool newData, std::size_t inUsed, std::size_t outUsed,
                                  std::size_t outFree);

    // The earliest armed timer's time, if any.
    std::optional<std::int64_t> NextDeadline() const;

private:
    struct Trigger {
        int handle = 0;
        bool timer = false;
        std::uint8_t kind = 0;
        bool armed = false;
        std::int64_t deadlineMs = 0;
        std::uint32_t level = 0;
    };
    Trigger* find(int handle);
    int add(Trigger trigger);

    std::vector<Trigger> triggers_;
    std::size_t availThreshold_ = 1;
};
