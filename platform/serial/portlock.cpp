#include "platform/serial/portlock.h"

#include "base/adexcept_codes.h"
#include "platform/files/exitcleanup.h"
#include "platform/platformerror.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The pid recorded in a lock file (ASCII, as HDB UUCP writes it; binary locks of old systems are
// read too), or 0 when it cannot be read.
pid_t lockOwner(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[32] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    if (n == 4) {
        int binary = 0;
        std::memcpy(&binary, text, 4);
        if (binary > 0 && std::string_view(text, 4).find_first_not_of(" 0123456789\n") != std::string_view::npos)
            return binary;
    }
    return static_cast<pid_t>(std::strtol(text, nullptr, 10));
}

bool isAlive(pid_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// The private name a lock is written under: O_EXCL and O_NOFOLLOW, because the lock folder is
// world-writable and someone may have planted a link (or a file) under the name to make us
// write into another file. A name left there is removed (unlink removes a link, not its
// target) and the create tried once more. -1 when the folder will not let us.
int createPrivate(const fs::path& temp)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
        ::unlink(temp.c_str());
    }
    return -1;
}

// Creates `file` holding our pid, atomically: written under a private name and linked into
// place, so that a reader never sees a half-written lock and two creators never both win.
// Answers 0 or the errno of the failure (EEXIST: someone holds the lock).
int createLock(const fs::path& file)
{
    const fs::path temp = file.parent_path() / ("LTMP." + std::to_string(::getpid()));
    const int fd = createPrivate(temp);
    if (fd < 0)
        return errno == EEXIST ? EACCES : errno;
    char text[16];
    const int len = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
    const bool written = ::write(fd, text, static_cast<std::size_t>(len)) == len;
    ::close(fd);
    const int err = !written ? EIO : ::link(temp.c_str(), file.c_str()) == 0 ? 0 : errno;
    ::unlink(temp.c_str());
    return err;
}

// "process 1234 (name)": the holder of a lock as a user can look it up.
std::string describeOwner(pid_t owner)
{
    if (owner == ::getpid())
        return "this program";
    std::string text = "process " + std::to_string(owner);
    const std::string comm = "/proc/" + std::to_string(owner) + "/comm";
    if (std::FILE* f = std::fopen(comm.c_str(), "re")) {
        char name[64] = {};
        if (std::fgets(name, sizeof name, f)) {
            std::string shown(name);
            while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
                shown.pop_back();
            // The name is the other program's choice: only printable characters are shown.
            for (char& c : shown)
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
                    c = '?';
            if (!shown.empty())
                text += " (" + shown + ")";
        }
        std::fclose(f);
    }
    return text;
}

} // namespace

fs::path PortLock::LockDirectory()
{
    if (const char* dir = std::getenv("TELVANE_LOCK_DIR"); dir && *dir)
        return dir;
    for (const char* dir : {"/var/lock", "/run/lock"})
        if (::access(dir, W_OK) == 0)
            return dir;
    return {};
}

std::string PortLock::LockName(const std::string& devicePath)
{
    std::error_code ec;
    // Symlinks such as /dev/serial/by-id/... name the same device as their target.
    fs::path real = fs::canonical(devicePath, ec);
    if (ec)
        real = devicePath;
    std::string name = real.string();
    if (name.rfind("/dev/", 0) == 0)
        name.erase(0, 5);
    else
        name = real.filename().string();
    for (char& c : name)
        if (c == '/')
            c = '_';
    return "LCK.." + name;
}

std::optional<PortLock::Holder> PortLock::CurrentHolder(const std::string& devicePath)
{
    const fs::path dir = LockDirectory();
    if (dir.empty())
        return std::nullopt;
    const fs::path file = dir / LockName(devicePath);
    const pid_t owner = lockOwner(file);
    if (!isAlive(owner))
        return std::nullopt;
    return Holder{describeOwner(owner), file};
}

PortLock::PortLock(const std::string& devicePath)
{
    const fs::path dir = LockDirectory();
    if (dir.empty() || ::access(dir.c_str(), W_OK) != 0)
        return;
    const fs::path file = dir / LockName(devicePath);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int err = createLock(file);
        if (err == 0) {
            file_ = file;
            // A process ended at once by a second signal still gives the device back.
            AddExitCleanup(file_.string(), false);
            return;
        }
        if (err != EEXIST)
            return; // the folder refuses us: go on unlocked
        const pid_t owner = lockOwner(file);
        if (isAlive(owner)) {
            throw PlatformError(ecAlreadyOpen, EBUSY,
                                devicePath + ": the device is in use by " + describeOwner(owner) + " (lock file "
                                    + file.string() + ")");
        }
        // A lock without a live owner is stale; a crashed program must not block the modem.
        ::unlink(file.c_str());
    }
    throw PlatformError(ecAlreadyOpen, EBUSY, devicePath + ": cannot take the lock file " + file.string());
}

PortLock::~PortLock()
{
    if (file_.empty())
        return;
    RemoveExitCleanup(file_.string());
    if (lockOwner(file_) == ::getpid())
        ::unlink(file_.c_str());
}
