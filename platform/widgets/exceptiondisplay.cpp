/*
 * Routes exceptions to one display: a replaceable handler kept in a function-local static,
 * otherwise a critical OK box over the active window. TApplication catches what escapes event
 * delivery and sends it here.
 */
#include "platform/widgets/exceptiondisplay.h"

#include "base/codederror.h"
#include "platform/widgets/okmessagebox.h"

namespace {
TExceptionHandler& handler()
{
    static TExceptionHandler h;
    return h;
}
} // namespace

TExceptionHandler SetExceptionHandler(TExceptionHandler h)
{
    return std::exchange(handler(), std::move(h));
}

void ShowExceptionMessage(const QString& text)
{
    // A code without a text of its own must not give an empty box.
    const QString message = text.trimmed().isEmpty() ? QStringLiteral("Unknown error") : text;
    if (handler()) {
        handler()(message);
        return;
    }
    ShowOkMessageBox(QApplication::activeWindow(), QMessageBox::Critical, message);
}

void ShowException(const std::exception& e)
{
    QString message = QString::fromUtf8(e.what());
    const auto* coded = dynamic_cast<const ECodedError*>(&e);
    // Only an empty text with a nonzero code becomes "Error 42"; an empty text without a code
    // falls through to "Unknown error".
    if (message.trimmed().isEmpty() && coded && coded->Code() != 0)
        message = QStringLiteral("Error %1").arg(coded->Code());
    ShowExceptionMessage(message);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(e);
    }
    // After an exception the event counts as not handled, and the loop goes on.
    return false;
}
