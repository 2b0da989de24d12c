#pragma once

#include <cstdint>

// Tick timers (55 ms ticks) and delays, all read from CurrentClock().

struct EventTimer {
    std::int64_t StartMs = 0;
    std::int64_t ExpireMs = 0;

    // Starts the timer to expire `ticks` ticks from now (0 or less: already expired).
    void Start(std::int64_t ticks);
    void StartSecs(std::int64_t secs);
    // Starts it at the current time with no limit of interest (for elapsed-time clocks).
    void StartNow() { Start(0); }
    bool Expired() const;
    std::int64_t ElapsedTicks() const;
    std::int64_t ElapsedMs() const;
    std::int64_t ElapsedSecs() const;
    // Ticks left until expiry, never below 0.
    std::int64_t RemainingTicks() const;
    std::int64_t RemainingSecs() const;
};

// Lets `ms` milliseconds pass on the calling thread without processing events (a busy wait in
// the original sense: the caller does nothing else meanwhile).
void DelayMs(std::int64_t ms);

// Lets `ticks` ticks pass. With `yield` on the GUI thread, the event loop keeps running in
// between (pumpPendingEvents), so windows stay responsive and handlers may run inside the wait;
// the wait ends early when the application is quitting.
void DelayTicks(std::int64_t ticks, bool yield);
