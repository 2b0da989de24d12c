#pragma once

#include "platform/serial/portsettings.h"

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>

// A tty opened for a modem: the only place that speaks termios and the modem-line ioctls.
// Everything above it sees a file descriptor for poll, raw bytes and plain results.
class TermiosDevice
{
public:
    // Opens `path` in raw mode with `settings`. Throws PlatformError: ecBadId for a path that
    // does not exist or is not a terminal, ecAccessDenied without permission, ecAlreadyOpen when
    // another process holds the device, ecBaudRate/ecByteSize/ecDefault for settings the device
    // refuses.
    TermiosDevice(const std::string& path, const LineSettings& settings);
    ~TermiosDevice();
    TermiosDevice(const TermiosDevice&) = delete;
    TermiosDevice& operator=(const TermiosDevice&) = delete;

    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }

    // Non-blocking transfer: bytes moved, or -errno (-EAGAIN when nothing can move now).
    ssize_t Read(void* buffer, std::size_t size);
    ssize_t Write(const void* buffer, std::size_t size);

    // Applies baud, data bits, parity, stop bits and the CTS requirement. 0 or a code
    // (ecBaudRate for a speed the system does not know, ecByteSize, ecDefault).
    int ApplyLine(const LineSettings& settings);

    // Modem lines. Setting answers false when the device refuses (a pseudo-terminal does):
    // that is no error for the caller. Reading answers nothing when the device cannot tell.
    bool SetDtr(bool on);
    bool SetRts(bool on);
    struct ModemLines {
        bool Cts = false, Dsr = false, Dcd = false, Ri = false;
    };
    std::optional<ModemLines> GetModemLines() const;

    // Discards what the system holds for the device in either direction.
    void FlushInput();
    void FlushOutput();

private:
    bool setLine(int bit, bool on);

    std::string path_;
    int fd_ = -1;
};

// Whether `baud` is a speed the system can set.
bool IsSupportedBaud(std::int32_t baud);
