#include "platform/widgets/exceptiondisplay.h"

#include <QMessageBox>

namespace {
TExceptionHandler& handler()
{
    static TExceptionHandler h;
    return h;
}
}

TExceptionHandler SetExceptionHandler(TExceptionHandler h) { return std::exchange(handler(), std::move(h)); }

void ShowExceptionMessage(const QString& message)
{
    if (handler()) {
        handler()(message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), message, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void ShowException(const std::exception& e) { ShowExceptionMessage(QString::fromUtf8(e.what())); }

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(e);
    }
    return false;
}
