/*
 * Runs handler calls on the NotifyWindow's own thread by queueing lambdas on its event loop. A
 * Send from another thread shares a PendingSend with the queued call through a shared_ptr and
 * waits on its condition variable. The abandoned and finished flags, guarded by the mutex, decide
 * whether the handler still runs and whether its reply is still wanted.
 */
#include "platform/messaging/notifywindow.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <condition_variable>

// Shared by the sender and the queued call, so that whichever finishes last frees it.
struct NotifyWindow::PendingSend {
    std::mutex mutex;
    std::condition_variable done;
    bool abandoned = false;
    bool finished = false;
    std::intptr_t result = 0;
};

NotifyWindow::NotifyWindow(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {}

NotifyWindow::~NotifyWindow() = default;

std::intptr_t NotifyWindow::handle(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    // An empty handler answers every message with 0.
    return handler_ ? handler_(msg, wParam, lParam) : 0;
}

std::optional<std::intptr_t> NotifyWindow::Send(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam,
                                                int timeoutMs)
{
    // On the window's own thread the handler runs directly; queueing the call and then waiting
    // would block the very loop that must run it.
    if (QThread::currentThread() == thread())
        return handle(msg, wParam, lParam);

    auto pending = std::make_shared<PendingSend>();
    const bool queued = QMetaObject::invokeMethod(
        this,
        [this, pending, msg, wParam, lParam] {
            {
                std::lock_guard lock(pending->mutex);
                // Checked under the lock that Send holds when it sets abandoned, so each call
                // either runs fully or is skipped.
                if (pending->abandoned)
                    return; // the sender gave up before we got here
            }
            const std::intptr_t result = handle(msg, wParam, lParam);
            {
                std::lock_guard lock(pending->mutex);
                pending->result = result;
                pending->finished = true;
            }
            pending->done.notify_all();
        },
        Qt::QueuedConnection);
    if (!queued)
        return std::nullopt;

    std::unique_lock lock(pending->mutex);
    // A limit of 0 or less waits only for the predicate check, so the reply is returned only if
    // the call has already finished.
    if (!pending->done.wait_for(lock, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0),
                                [&] { return pending->finished; })) {
        // If the queued call has already started, it still runs to the end, and its result is
        // stored where no one reads it.
        pending->abandoned = true;
        return std::nullopt;
    }
    return pending->result;
}

void NotifyWindow::Post(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    // Queued even when called on the window's own thread, so the handler always runs later, from
    // the event loop.
    QMetaObject::invokeMethod(
        this, [this, msg, wParam, lParam] { handle(msg, wParam, lParam); }, Qt::QueuedConnection);
}
