#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>
#include <utility>

// The application's exception display: an exception that reaches the event loop is shown in a
// message box with its message, and the program goes on.

// Shows `e` (through the handler set below, or a message box). An exception without a text
// shows "Error" and its code, or "Unknown error"; no box is ever empty.
void ShowException(const std::exception& e);
void ShowExceptionMessage(const QString& message);

// Replaces how exceptions are shown (tests record them instead of opening a message box); gives
// the previous handler back. An empty handler restores the message box.
using TExceptionHandler = std::function<void(const QString& message)>;
TExceptionHandler SetExceptionHandler(TExceptionHandler handler);

// Wraps an event handler so that an exception it raises is shown instead of unwinding through
// the toolkit: connect(button, &QPushButton::clicked, this, Guarded([this] { ... })).
template <typename F>
auto Guarded(F f)
{
    return [f = std::move(f)]() mutable {
        try {
            f();
        } catch (const std::exception& e) {
            ShowException(e);
        }
    };
}

// The application object: the last net for exceptions raised while an event is delivered.
class TApplication : public QApplication
{
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
