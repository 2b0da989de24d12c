#pragma once

#include <utility>

// Owns the busy state of a send run: set while a guard lives and cleared when it ends, on every
// path out of the Send click. A run that got going is handed, guard and all, to the window, which
// ends it when the line is given back.
class TBusyGuard
{
public:
    explicit TBusyGuard(bool& busy) : busy_(&busy) { busy = true; }
    TBusyGuard(TBusyGuard&& other) noexcept : busy_(std::exchange(other.busy_, nullptr)) {}
    TBusyGuard(const TBusyGuard&) = delete;
    TBusyGuard& operator=(const TBusyGuard&) = delete;
    TBusyGuard& operator=(TBusyGuard&&) = delete;
    ~TBusyGuard()
    {
        if (busy_)
            *busy_ = false;
    }

private:
    bool* busy_;
};
