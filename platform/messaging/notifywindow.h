#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// A component's hidden window: a message handler that always runs on the thread the
// NotifyWindow lives on (the GUI thread), reached from any thread.
//  - Send blocks the caller until the handler has run there or the time limit passes; a call
//    made on that thread itself runs at once. A message whose limit has passed before the GUI
//    thread got to it is dropped unhandled, and a reply that comes late is dropped; either way
//    the sender has already moved on and nothing refers to its stack.
//  - Post queues the message and returns at once.
class NotifyWindow : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<std::intptr_t(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)>;

    explicit NotifyWindow(Handler handler, QObject* parent = nullptr);
    ~NotifyWindow() override;

    // The handler's reply, or nothing when the limit passed (or the window is gone).
    std::optional<std::intptr_t> Send(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam, int timeoutMs);
    void Post(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);

private:
    struct PendingSend;
    std::intptr_t handle(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);

    Handler handler_;
};
