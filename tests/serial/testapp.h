#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

// The test program's application object (created on first use) and an event pump for tests
// that play the GUI thread.
inline QCoreApplication& testApp()
{
    static int argc = 1;
    static char name[] = "serial_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return instance ? *instance : *QCoreApplication::instance();
}

// Runs the event loop until `done` or the limit; answers `done()`.
template <typename Done>
bool pumpUntil(Done done, int limitMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}
