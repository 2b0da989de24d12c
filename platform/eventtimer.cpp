/*
 * Times and delays measured on CurrentClock(), with ticks turned into milliseconds by TicksToMs
 * and MsPerTick. EventTimer holds only a start and an expiry in milliseconds and reads the clock
 * again on every query. DelayTicks either sleeps on the clock or, when asked to yield on a thread
 * with an event loop, runs that loop in short slices until the time is up.
 */
#include "platform/eventtimer.h"

#include "platform/clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>

void EventTimer::Start(std::int64_t ticks)
{
    StartMs = CurrentClock().NowMs();
    // A negative count is clamped to 0, which makes ExpireMs equal StartMs, so Expired() is true
    // at once.
    ExpireMs = StartMs + TicksToMs(std::max<std::int64_t>(ticks, 0));
}

void EventTimer::StartSecs(std::int64_t secs) { Start(Secs2Ticks(secs)); }

bool EventTimer::Expired() const { return CurrentClock().NowMs() >= ExpireMs; }

std::int64_t EventTimer::ElapsedMs() const { return CurrentClock().NowMs() - StartMs; }

std::int64_t EventTimer::ElapsedTicks() const { return ElapsedMs() / MsPerTick; }

std::int64_t EventTimer::ElapsedSecs() const { return Ticks2Secs(ElapsedTicks()); }

std::int64_t EventTimer::RemainingTicks() const
{
    const std::int64_t left = ExpireMs - CurrentClock().NowMs();
    // Rounds up, so any part of a tick still left counts as a whole tick and this reaches 0 only
    // at expiry; ElapsedTicks truncates instead.
    return left <= 0 ? 0 : (left + MsPerTick - 1) / MsPerTick;
}

std::int64_t EventTimer::RemainingSecs() const { return Ticks2Secs(RemainingTicks()); }

void DelayMs(std::int64_t ms) { CurrentClock().SleepMs(ms); }

namespace {

bool isQuitting()
{
    return QCoreApplication::closingDown() || QCoreApplication::instance() == nullptr;
}

// Whether this thread has an event loop we may run: the GUI thread of a live application, or a
// Qt thread with its own dispatcher.
bool hasEventLoop()
{
    return QCoreApplication::instance() != nullptr && QAbstractEventDispatcher::instance() != nullptr;
}

}

bool ProcessOneMessage()
{
    if (!hasEventLoop())
        return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return QCoreApplication::closingDown();
}

void DelayTicks(std::int64_t ticks, bool yield)
{
    if (ticks <= 0)
        return;
    Clock& clock = CurrentClock();
    // A virtual clock is only slept on, because the yielding loop below sleeps in real time while
    // it measures clock time.
    if (!yield || !hasEventLoop() || clock.IsVirtual()) {
        if (yield && hasEventLoop())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        clock.SleepMs(TicksToMs(ticks));
        return;
    }
    const std::int64_t end = clock.NowMs() + TicksToMs(ticks);
    for (;;) {
        const std::int64_t left = end - clock.NowMs();
        if (left <= 0 || isQuitting())
            return;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const std::int64_t rest = end - clock.NowMs();
        if (rest > 0)
            QThread::msleep(static_cast<unsigned long>(std::min<std::int64_t>(rest, 5)));
    }
}
