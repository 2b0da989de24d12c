#pragma once

#include <filesystem>
#include <optional>
#include <string>

// A UUCP lock file for a serial device ("LCK..ttyS0" holding the owner's process id), the
// convention by which modem programs keep off each other's devices. Held while the port is open.
class PortLock
{
public:
    // Locks `devicePath`. Throws PlatformError with ecAlreadyOpen when a live process (this one
    // included) holds the lock; a lock left by a dead process is taken over. Without a writable
    // lock folder the device is used unlocked (the exclusive open still guards it).
    explicit PortLock(const std::string& devicePath);
    ~PortLock();
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    // The lock file, empty when none could be made.
    const std::filesystem::path& File() const { return file_; }

    // The folder for lock files: $TELVANE_LOCK_DIR when set, else /var/lock or /run/lock.
    static std::filesystem::path LockDirectory();
    // The lock file's name for a device: "LCK.." and the device's name below /dev, with "/"
    // turned into "_" (/dev/ttyUSB0 -> LCK..ttyUSB0, /dev/pts/3 -> LCK..pts_3).
    static std::string LockName(const std::string& devicePath);

    // The live process that holds `devicePath`'s lock, as a user can look it up ("process 1234
    // (efax)"), and its lock file; nothing when no live process holds one.
    struct Holder {
        std::string Who;
        std::filesystem::path File;
    };
    static std::optional<Holder> CurrentHolder(const std::string& devicePath);

private:
    std::filesystem::path file_;
};
