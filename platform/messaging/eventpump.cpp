#include "platform/messaging/eventpump.h"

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

QPointer<QuitWatcher> g_watcher;

// The watcher of the running application object (one per object; it goes with it), or null
// without one or off its thread.
QuitWatcher* watcher()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread())
        return nullptr;
    if (g_watcher.isNull()) {
        g_watcher = new QuitWatcher;
        g_watcher->setParent(app);
        app->installEventFilter(g_watcher);
    }
    return g_watcher;
}

} // namespace

void watchForQuitRequest()
{
    watcher();
}

bool pumpPendingEvents()
{
    QuitWatcher* quit = watcher();
    if (quit == nullptr)
        return true;
    static auto last = std::chrono::steady_clock::time_point{};
    const auto now = std::chrono::steady_clock::now();
    if (now - last >= PumpInterval) {
        last = now;
        QCoreApplication::processEvents(QEventLoop::AllEvents, PumpBudgetMs);
    }
    return !quit->quitSeen && !QCoreApplication::closingDown();
}
