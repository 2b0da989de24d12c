/*
 * Lets long work on the GUI thread keep the interface alive: at most every 5 ms it processes
 * pending events for up to 2 ms, then tells the caller whether to go on. A filter on the
 * application object notes a quit event without taking it. With no application, or from another
 * thread, it does nothing and returns true.
 */
#include "platform/eventpump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <chrono>

namespace {

constexpr auto PumpInterval = std::chrono::milliseconds(5);
constexpr int PumpBudgetMs = 2;

// Notices the quit request as it passes, without taking it: the main loop still ends.
class QuitWatcher : public QObject
{
public:
    bool quitSeen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
            quitSeen = true;
        return false;
    }
};

} // namespace

bool pumpPendingEvents()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread())
        return true;
    static QPointer<QuitWatcher> watcher;
    if (watcher.isNull()) { // one per application object; it goes with it
        watcher = new QuitWatcher;
        watcher->setParent(app);
        app->installEventFilter(watcher);
    }
    // Shared by every caller, so calls closer than 5 ms apart only check for quitting.
    static auto last = std::chrono::steady_clock::time_point{};
    const auto now = std::chrono::steady_clock::now();
    if (now - last >= PumpInterval) {
        last = now;
        QCoreApplication::processEvents(QEventLoop::AllEvents, PumpBudgetMs);
    }
    return !watcher->quitSeen && !QCoreApplication::closingDown();
}
