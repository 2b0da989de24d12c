/*
 * Tick timers and delays built on CurrentClock(). Start and expiry are kept in clock milliseconds,
 * and every elapsed or remaining value is worked out afresh from them on each query.
 */
#include "platform/messaging/eventtimer.h"

#include "platform/clock.h"
#include "platform/messaging/eventpump.h"

#include <algorithm>
#include <thread>

void EventTimer::Start(std::int64_t ticks)
{
    StartMs = CurrentClock().NowMs();
    // Negative tick counts are treated as 0, so the expiry equals the start and Expired() is
    // already true.
    ExpireMs = StartMs + TicksToMs(std::max<std::int64_t>(ticks, 0));
}

void EventTimer::StartSecs(std::int64_t secs)
{
    Start(Secs2Ticks(secs));
}

bool EventTimer::Expired() const
{
    return CurrentClock().NowMs() >= ExpireMs;
}

std::int64_t EventTimer::ElapsedMs() const
{
    return CurrentClock().NowMs() - StartMs;
}

std::int64_t EventTimer::ElapsedTicks() const
{
    return ElapsedMs() / MsPerTick;
}

std::int64_t EventTimer::ElapsedSecs() const
{
    return Ticks2Secs(ElapsedTicks());
}

std::int64_t EventTimer::RemainingTicks() const
{
    const std::int64_t left = ExpireMs - CurrentClock().NowMs();
    // Rounds up, so 56 ms left counts as 2 ticks of 55 ms; 0 appears only once the timer has
    // expired.
    return left <= 0 ? 0 : (left + MsPerTick - 1) / MsPerTick;
}

std::int64_t EventTimer::RemainingSecs() const
{
    return Ticks2Secs(RemainingTicks());
}

void DelayMs(std::int64_t ms)
{
    CurrentClock().SleepMs(ms);
}

void DelayTicks(std::int64_t ticks, bool yield)
{
    if (ticks <= 0)
        return;
    Clock& clock = CurrentClock();
    // Without yield, or on a virtual clock, the whole wait is a single SleepMs. A yielding caller
    // still gets one event pass first.
    if (!yield || clock.IsVirtual()) {
        if (yield)
            pumpPendingEvents();
        clock.SleepMs(TicksToMs(ticks));
        return;
    }
    const std::int64_t end = clock.NowMs() + TicksToMs(ticks);
    for (;;) {
        if (!pumpPendingEvents())
            return;
        const std::int64_t left = end - clock.NowMs();
        if (left <= 0)
            return;
        // Sleeps in slices of at most 5 ms, so events keep flowing and a quit request ends the
        // wait quickly.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::int64_t>(left, 5)));
    }
}
