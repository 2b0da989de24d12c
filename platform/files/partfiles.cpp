/*
 * Tracks files under construction in a lock-free table that the handler for SIGINT, SIGTERM and
 * SIGHUP reads. g_taken claims a slot for a writer, and g_used is set with release once the path
 * is fully copied, so the handler's acquire load never sees a partial path.
 * removePartFilesOnSignals installs the handler that unlinks every used path.
 */
#include "platform/files/partfiles.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// A fixed table that a signal handler can read: no allocation, no locks.
constexpr int kSlots = 16;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
char g_paths[kSlots][PATH_MAX];
std::atomic<bool> g_used[kSlots];  // the path is complete and its file to be removed
std::atomic<bool> g_taken[kSlots]; // the slot belongs to a writer

void removeAndEnd(int signal)
{
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i].load(std::memory_order_acquire))
            ::unlink(g_paths[i]);
    std::signal(signal, SIG_DFL);
    // Restoring the default action and raising the signal again ends the program with that
    // signal's own status.
    std::raise(signal);
}

int registerPartFile(const char* path)
{
    if (std::strlen(path) >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (!g_taken[i].compare_exchange_strong(expected, true))
            continue;
        std::strcpy(g_paths[i], path);
        g_used[i].store(true, std::memory_order_release);
        return i;
    }
    return -1;
}

} // namespace

int createPartFile(const char* path, int& slot)
{
    sigset_t held, previous;
    sigemptyset(&held);
    for (int signal : kSignals)
        sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const int err = errno;
    slot = fd >= 0 ? registerPartFile(path) : -1;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The errno from open is restored, since the mask calls and registration may change it.
    errno = err;
    return fd;
}

void unregisterPartFile(int slot)
{
    if (slot < 0 || slot >= kSlots)
        return;
    // g_used is cleared before g_taken, so the handler stops using the path before another writer
    // can claim the slot and overwrite it.
    g_used[slot].store(false, std::memory_order_release);
    g_taken[slot].store(false, std::memory_order_release);
}

void removePartFilesOnSignals()
{
    for (int signal : kSignals) {
        struct sigaction action {
        };
        action.sa_handler = removeAndEnd;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}
