/*
 * Keeps a fixed table of paths to remove at exit, built so that RunExitCleanup can run inside a
 * signal handler with only atomics and raw system calls. While its path is copied, a slot is
 * kClaimed, and only afterwards does it become kFile or kFolder. A cleanup that interrupts
 * AddExitCleanup therefore skips a half-written path, and RemoveExitCleanup frees a slot by
 * setting it back to kFree.
 */
#include "platform/files/exitcleanup.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

enum Kind : int { kFree = 0, kClaimed, kFile, kFolder };

struct Slot {
    std::atomic<int> kind{kFree};
    char path[PATH_MAX];
};

constexpr int kSlots = 16;
Slot slots[kSlots];

// Empties `path` one level deep with raw system calls only (readdir may allocate).
void emptyFolder(const char* path) noexcept
{
    const int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return;
    alignas(8) char buffer[4096];
    for (;;) {
        // Uses raw getdents64 because readdir may allocate. The buffer is walked record by record
        // through each entry's reclen, following the kernel's linux_dirent64 layout.
        const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (long at = 0; at < n;) {
            struct Entry {
                ino64_t ino;
                off64_t off;
                unsigned short reclen;
                unsigned char type;
                char name[1];
            };
            const auto* entry = reinterpret_cast<const Entry*>(buffer + at);
            const char* name = entry->name;
            // Flag 0 removes only entries that are not folders, so a subfolder stays, and the
            // folder is then not empty when rmdir runs.
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                ::unlinkat(dir, name, 0);
            at += entry->reclen;
        }
    }
    ::close(dir);
}

} // namespace

bool AddExitCleanup(const std::string& path, bool folder)
{
    // Refused when the path and its terminating zero would not fit in PATH_MAX.
    if (path.empty() || path.size() >= PATH_MAX)
        return false;
    for (Slot& slot : slots) {
        int expected = kFree;
        if (!slot.kind.compare_exchange_strong(expected, kClaimed))
            continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.kind.store(folder ? kFolder : kFile);
        return true;
    }
    return false;
}

void RemoveExitCleanup(const std::string& path)
{
    for (Slot& slot : slots) {
        const int kind = slot.kind.load();
        if ((kind == kFile || kind == kFolder) && path == slot.path)
            slot.kind.store(kFree);
    }
}

void RunExitCleanup() noexcept
{
    for (Slot& slot : slots) {
        const int kind = slot.kind.load();
        if (kind == kFile) {
            ::unlink(slot.path);
        } else if (kind == kFolder) {
            emptyFolder(slot.path);
            ::rmdir(slot.path);
        }
    }
}
