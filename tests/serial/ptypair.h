/*
 * Wraps a pseudo-terminal pair for port tests. The constructor opens and unlocks the master and
 * records the slave's path, which the code under test opens as its device. Write pushes bytes in
 * from the master side. Read and ReadFor collect what the port sent, bounded by a byte count or by
 * a time span.
 */
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>

// A pseudo-terminal pair: the port under test opens the slave's path, the test plays the modem
// on the master.
class PtyPair
{
public:
    PtyPair()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // grantpt and unlockpt must both succeed before anyone can open the slave path.
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        // ptsname returns a shared static buffer, so its text is copied into slave_ at once.
        slave_ = ::ptsname(master_);
        // The modem side speaks raw bytes too.
        termios tio{};
        ::tcgetattr(master_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(master_, TCSANOW, &tio);
    }
    ~PtyPair() { CloseMaster(); }

    const std::string& SlavePath() const { return slave_; }
    int Master() const { return master_; }
    void CloseMaster()
    {
        if (master_ >= 0)
            ::close(master_);
        // Resetting to -1 makes a second call, or the destructor after an explicit close, do
        // nothing.
        master_ = -1;
    }

    void Write(const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // write may accept only part of the data; the loop resumes after the accepted bytes,
            // retries on EINTR, and throws when nothing can be written.
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw std::runtime_error("pty write failed");
            done += static_cast<std::size_t>(n);
        }
    }

    // Reads until `count` bytes came or `timeoutMs` passed without any.
    std::string Read(std::size_t count, int timeoutMs = 3000)
    {
        std::string got;
        char buffer[4096];
        while (got.size() < count) {
            pollfd fd{master_, POLLIN, 0};
            // The timeout applies afresh to each wait, so a slow but steady stream can take longer
            // than timeoutMs in total.
            if (::poll(&fd, 1, timeoutMs) <= 0)
                break;
            // Asking for no more than is still missing leaves later bytes in the pty for the next
            // read.
            const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - got.size()));
            if (n <= 0)
                break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    // Whatever arrives within `ms`.
    std::string ReadFor(int ms)
    {
        std::string got;
        char buffer[4096];
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            // Recomputing what is left on each round bounds the whole call by ms, unlike Read.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                break;
            pollfd fd{master_, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left)) <= 0)
                break;
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    int master_ = -1;
    std::string slave_;
};
