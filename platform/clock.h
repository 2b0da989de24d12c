#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// The one clock that every delay, tick timer and timer trigger reads. The program runs on the
// steady clock; tests install a VirtualClock so that long protocol time limits pass in
// microseconds and never depend on the machine's load.

using Milliseconds = std::chrono::milliseconds;

// A tick is 55 ms (about 18.2 per second), the unit of the fax protocol's time limits.
inline constexpr std::int64_t MsPerTick = 55;

constexpr std::int64_t TicksToMs(std::int64_t ticks)
{
    return ticks * MsPerTick;
}

// Seconds to ticks and back in the integer arithmetic the fax settings use, so that 60 s are
// stored as 1092 ticks and read back as 60, and 1 s as 18 ticks and back as 1.
constexpr std::int64_t Secs2Ticks(std::int64_t secs)
{
    return secs * 1675 / 92;
}
constexpr std::int64_t Ticks2Secs(std::int64_t ticks)
{
    return (ticks + 9) * 92 / 1675;
}

class Clock
{
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; never goes backwards.
    virtual std::int64_t NowMs() const = 0;
    // Lets `ms` pass: the steady clock sleeps, a virtual clock advances at once.
    virtual void SleepMs(std::int64_t ms) = 0;
    // Whether waits may pass in no real time (a virtual clock).
    virtual bool IsVirtual() const { return false; }

    std::int64_t NowTicks() const { return NowMs() / MsPerTick; }
};

class SteadyClock final : public Clock
{
public:
    std::int64_t NowMs() const override;
    void SleepMs(std::int64_t ms) override;
};

// Time moves only when Advance (or SleepMs) is called. Listeners (the dispatch threads) are told
// of every advance so that a timer trigger that has come due fires without a real-time wait.
class VirtualClock final : public Clock
{
public:
    explicit VirtualClock(std::int64_t startMs = 1'000'000) : now_(startMs) {}
    std::int64_t NowMs() const override;
    void SleepMs(std::int64_t ms) override { Advance(ms); }
    bool IsVirtual() const override { return true; }

    void Advance(std::int64_t ms);

    using Listener = std::function<void()>;
    int AddListener(Listener listener);
    void RemoveListener(int id);

private:
    mutable std::mutex mutex_;
    std::int64_t now_;
    int nextId_ = 1;
    std::vector<std::pair<int, Listener>> listeners_;
};

// The clock in use. Tests swap it with ScopedClock; everything else only reads it.
Clock& CurrentClock();

class ScopedClock
{
public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

// The millisecond clock the components read (elapsed times of a session).
inline std::int64_t ClockMs()
{
    return CurrentClock().NowMs();
}
