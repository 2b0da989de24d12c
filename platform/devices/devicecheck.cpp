/*
 * Classifies a device path without opening it, using stat, sysfs, access() and the port's lock
 * file. The checks run in a fixed order and the first failure is returned, so Busy is reported
 * only for a terminal the user may read and write. DeviceGroup resolves the owning group of the
 * device node.
 */
#include "platform/devices/devicecheck.h"

#include "platform/serial/portlock.h"

#include <filesystem>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A terminal is a character device of the tty class. Pseudo-terminal slaves (majors 136-143)
// have no sysfs entry; without sysfs at all (some containers) any character device may be one.
bool isTerminalDevice(dev_t device)
{
    const unsigned major = ::major(device);
    if (major >= 136 && major <= 143)
        return true;
    std::error_code ec;
    // An error while checking also counts as "no sysfs".
    if (!fs::exists("/sys/dev/char", ec))
        return true;
    const fs::path subsystem = fs::read_symlink(
        "/sys/dev/char/" + std::to_string(major) + ":" + std::to_string(::minor(device)) + "/subsystem", ec);
    // Any error reading the link counts as "not a terminal".
    return !ec && subsystem.filename() == "tty";
}

} // namespace

TDeviceCheck CheckDevice(const std::string& path)
{
    TDeviceCheck check;
    struct stat st {
    };
    // stat follows symlinks, so a by-id link is judged by its target.
    if (::stat(path.c_str(), &st) != 0) {
        check.Problem = TDeviceProblem::Missing;
        return check;
    }
    if (!S_ISCHR(st.st_mode) || !isTerminalDevice(st.st_rdev)) {
        check.Problem = TDeviceProblem::NotTerminal;
        return check;
    }
    // Both read and write are needed, checked against the real user and group IDs.
    if (::access(path.c_str(), R_OK | W_OK) != 0) {
        check.Problem = TDeviceProblem::NotPermitted;
        return check;
    }
    if (const auto holder = PortLock::CurrentHolder(path)) {
        check.Problem = TDeviceProblem::Busy;
        check.Holder = holder->Who;
        check.LockFile = holder->File.string();
    }
    return check;
}

std::string DeviceGroup(const std::string& path)
{
    struct stat st {
    };
    if (::stat(path.c_str(), &st) != 0)
        return "dialout";
    // If the buffer is too small, getgrgid_r fails, and the name falls back to "dialout".
    std::vector<char> buffer(16384);
    struct group entry {
    };
    struct group* found = nullptr;
    if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return "dialout";
    return found->gr_name;
}
