/*
 * Implements the steady and virtual clocks and the process-wide pointer that selects one of them.
 * VirtualClock guards its time and its listener list with one mutex, and copies the listeners
 * before calling them. ScopedClock swaps the pointer in and puts the previous clock back on
 * destruction, so nested scopes must end in reverse order.
 */
#include "platform/clock.h"

#include <atomic>
#include <thread>

std::int64_t SteadyClock::NowMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::SleepMs(std::int64_t ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::int64_t VirtualClock::NowMs() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

void VirtualClock::Advance(std::int64_t ms)
{
    std::vector<Listener> toCall;
    {
        std::lock_guard lock(mutex_);
        if (ms > 0)
            now_ += ms;
        for (auto& [id, listener] : listeners_)
            toCall.push_back(listener);
    }
    // Called outside the lock: a listener may read the clock.
    for (auto& listener : toCall)
        listener();
}

int VirtualClock::AddListener(Listener listener)
{
    std::lock_guard lock(mutex_);
    listeners_.emplace_back(nextId_, std::move(listener));
    // Ids start at 1 and only count up, so calling RemoveListener with an id already removed
    // removes nothing.
    return nextId_++;
}

void VirtualClock::RemoveListener(int id)
{
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

namespace {
SteadyClock steadyClock;
std::atomic<Clock*> currentClock{&steadyClock};
} // namespace

Clock& CurrentClock()
{
    return *currentClock.load(std::memory_order_acquire);
}

ScopedClock::ScopedClock(Clock& clock) : previous_(currentClock.exchange(&clock)) {}

ScopedClock::~ScopedClock()
{
    currentClock.store(previous_);
}
