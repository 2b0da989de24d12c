#include "interrupts.h"

#include "platform/files/exitcleanup.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

int wakePipe[2] = {-1, -1};
// Lock-free, so safe in a handler; one exchange, because two signals can be handled at once on
// two threads and only one of them may count as the first.
std::atomic<int> firstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
struct sigaction previous[3];

void onSignal(int signal)
{
    int none = 0;
    if (!firstSignal.compare_exchange_strong(none, signal)) {
        RunExitCleanup();
        ::_exit(128 + signal);
    }
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakePipe[1], &byte, 1);
    errno = saved;
}

} // namespace

Interrupts::Interrupts()
{
    firstSignal.store(0);
    if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wakePipe[0] = wakePipe[1] = -1;
    struct sigaction action {
    };
    action.sa_handler = onSignal;
    // No SA_RESTART: a read or open that waits on a FIFO returns with EINTR. No SA_RESETHAND:
    // a second signal must still clean up.
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals)
        sigaddset(&action.sa_mask, s);
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &action, &previous[i]);
}

Interrupts::~Interrupts()
{
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &previous[i], nullptr);
}

int Interrupts::Fd() const
{
    return wakePipe[0];
}

int Interrupts::Signal() const
{
    return firstSignal.load();
}

const char* Interrupts::Name(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}
