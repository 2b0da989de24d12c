#include "platform/serial/termiosdevice.h"

#include "base/adexcept_codes.h"
#include "platform/ioresult.h"
#include "platform/platformerror.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct BaudEntry {
    std::int32_t baud;
    speed_t constant;
};

constexpr BaudEntry BaudTable[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

std::optional<speed_t> speedOf(std::int32_t baud)
{
    for (const auto& entry : BaudTable)
        if (entry.baud == baud)
            return entry.constant;
    return std::nullopt;
}

std::string describe(const std::string& path, int err)
{
    return path + ": " + std::strerror(err);
}

[[noreturn]] void failOpen(const std::string& path, int err)
{
    switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV: throw PlatformError(ecBadId, err, describe(path, err) + " (no such serial device)");
    case EACCES:
    case EPERM:
        throw PlatformError(ioResultFromErrno(err), err,
                            describe(path, err)
                                + " (ask to be added to the group that owns the device, usually 'dialout')");
    case EBUSY:
        throw PlatformError(ecAlreadyOpen, err, describe(path, err) + " (the device is in use by another program)");
    default: throw PlatformError(ioResultFromErrno(err), err, describe(path, err));
    }
}

} // namespace

bool IsSupportedBaud(std::int32_t baud)
{
    return speedOf(baud).has_value();
}

TermiosDevice::TermiosDevice(const std::string& path, const LineSettings& settings) : path_(path)
{
    // O_NOCTTY: a modem must never become our controlling terminal (its hangup would signal us).
    // O_NONBLOCK: open must not wait for carrier, and all transfers are driven by poll.
    // O_CLOEXEC: programs we start must not inherit the modem.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        failOpen(path, errno);
    try {
        // Only a terminal has line settings; a plain file or a socket is not a modem.
        if (!::isatty(fd_))
            throw PlatformError(ecBadId, ENOTTY, path + ": not a serial device (not a terminal)");
        // Exclusive access: other programs that do not honour lock files are kept out too.
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err == EWOULDBLOCK)
                throw PlatformError(ecAlreadyOpen, err, path + ": the device is open in another program");
        }
        ::ioctl(fd_, TIOCEXCL); // refused by some drivers; the lock above already guards us
        termios tio{};
        if (::tcgetattr(fd_, &tio) != 0)
            failOpen(path, errno);
        // Raw mode: no echo, no line editing, no character translation, no signals.
        ::cfmakeraw(&tio);
        // CLOCAL: the port opens and works without carrier; CREAD: receive at all.
        tio.c_cflag |= CLOCAL | CREAD;
        // Non-blocking reads answer at once with what is there.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        if (::tcsetattr(fd_, TCSANOW, &tio) != 0)
            failOpen(path, errno);
        if (const int code = ApplyLine(settings); code != 0)
            throw PlatformError(code, 0, path + ": line settings refused");
        // Nothing that was waiting before we opened belongs to this session.
        ::tcflush(fd_, TCIOFLUSH);
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
}

TermiosDevice::~TermiosDevice()
{
    if (fd_ >= 0) {
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_); // closing also drops the flock
    }
}

ssize_t TermiosDevice::Read(void* buffer, std::size_t size)
{
    const ssize_t n = ::read(fd_, buffer, size);
    return n < 0 ? -errno : n;
}

ssize_t TermiosDevice::Write(const void* buffer, std::size_t size)
{
    const ssize_t n = ::write(fd_, buffer, size);
    return n < 0 ? -errno : n;
}

int TermiosDevice::ApplyLine(const LineSettings& settings)
{
    const auto speed = speedOf(settings.Baud);
    if (!speed)
        return ecBaudRate;
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0)
        return ioResultFromErrno(errno);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    switch (settings.DataBits) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    case 8: tio.c_cflag |= CS8; break;
    default: return ecByteSize;
    }
    switch (settings.Parity) {
    case pNone: break;
    case pOdd: tio.c_cflag |= PARENB | PARODD; break;
    case pEven: tio.c_cflag |= PARENB; break;
    case pMark: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case pSpace: tio.c_cflag |= PARENB | CMSPAR; break;
    }
    if (settings.StopBits == 2)
        tio.c_cflag |= CSTOPB;
    else if (settings.StopBits != 1)
        return ecDefault;
    // The driver holds output while CTS is off; our own buffer marks drive RTS for input.
    if (settings.HWFlow & hwfRequireCTS)
        tio.c_cflag |= CRTSCTS;
    ::cfsetispeed(&tio, *speed);
    ::cfsetospeed(&tio, *speed);
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0)
        return ecBaudRate;
    return 0;
}

bool TermiosDevice::setLine(int bit, bool on)
{
    return ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0;
}

bool TermiosDevice::SetDtr(bool on)
{
    return setLine(TIOCM_DTR, on);
}

bool TermiosDevice::SetRts(bool on)
{
    return setLine(TIOCM_RTS, on);
}

std::optional<TermiosDevice::ModemLines> TermiosDevice::GetModemLines() const
{
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) != 0)
        return std::nullopt;
    return ModemLines{(bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_CAR) != 0,
                      (bits & TIOCM_RNG) != 0};
}

void TermiosDevice::FlushInput()
{
    ::tcflush(fd_, TCIFLUSH);
}

void TermiosDevice::FlushOutput()
{
    ::tcflush(fd_, TCOFLUSH);
}
