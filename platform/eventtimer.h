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

// Lets `ticks` ticks pass. With `yield`, the calling thread's event loop keeps running in
// between (on the GUI thread windows stay responsive), so handlers may run inside the wait.
void DelayTicks(std::int64_t ticks, bool yield);

// One pass of the calling thread's event loop with a small time budget. Returns true when the
// application is quitting (the loop should be left as if the quit message had arrived).
bool ProcessOneMessage();
