#include "pseudo_terminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace vmodem {

PseudoTerminal::~PseudoTerminal()
{
    if (!link_.empty()) {
        struct stat st {
        };
        // Remove our link only if it still points at our slave.
        char target[512] = {};
        ssize_t n = ::readlink(link_.c_str(), target, sizeof target - 1);
        if (n > 0 && lstat(link_.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && slave_ == target)
            ::unlink(link_.c_str());
    }
    if (master_ >= 0)
        ::close(master_);
}

bool PseudoTerminal::open(const std::string& link, std::string& error)
{
    // O_NOCTTY: the pty must never become our controlling terminal; O_NONBLOCK: one thread
    // serves the DTE and the line clock, so no call may block.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char* name = ::ptsname(master_);
    if (!name) {
        error = std::string("ptsname: ") + std::strerror(errno);
        return false;
    }
    slave_ = name;

    // Raw, 8 bits, no echo, no flow control on our side; the DTE sets its own mode.
    termios tio{};
    if (::tcgetattr(master_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B19200);
        ::cfsetospeed(&tio, B19200);
        ::tcsetattr(master_, TCSANOW, &tio);
    }

    struct stat st {
    };
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = link + " exists and is not a symbolic link";
            return false;
        }
        ::unlink(link.c_str());
    }
    if (::symlink(slave_.c_str(), link.c_str()) != 0) {
        error = "cannot link " + link + ": " + std::strerror(errno);
        return false;
    }
    link_ = link;
    return true;
}

PseudoTerminal::ReadResult PseudoTerminal::read(char* buf, std::size_t max, std::size_t& got)
{
    got = 0;
    if (max == 0)
        return ReadResult::Nothing;
    ssize_t n = ::read(master_, buf, max);
    if (n > 0) {
        got = static_cast<std::size_t>(n);
        return ReadResult::Data;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return ReadResult::Nothing;
    return ReadResult::NoDte; // EIO: no process holds the slave open
}

void PseudoTerminal::write(std::string_view bytes)
{
    pending_.append(bytes);
    flushOutput();
}

void PseudoTerminal::flushOutput()
{
    while (!pending_.empty()) {
        ssize_t n = ::write(master_, pending_.data(), pending_.size());
        if (n <= 0)
            return; // full, or no DTE: keep the bytes for later
        pending_.erase(0, static_cast<std::size_t>(n));
    }
}

bool PseudoTerminal::dtrDropped() const
{
    termios tio{};
    if (::tcgetattr(master_, &tio) != 0)
        return false;
    return ::cfgetospeed(&tio) == B0;
}

} // namespace vmodem
