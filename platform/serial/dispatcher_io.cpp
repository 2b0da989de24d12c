// The port's I/O thread: moves bytes between the device and the two buffers.
#include "platform/serial/dispatcher.h"

#include "base/adexcept_codes.h"
#include "platform/serial/termiosdevice.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {
constexpr std::size_t TransferChunk = 4096;

// Errors of a device that has gone (a pseudo-terminal's master closed, a USB modem unplugged):
// reported as one code whichever direction met them first.
bool deviceGone(int err)
{
    return err == EIO || err == ENXIO || err == ENODEV || err == EPIPE;
}
} // namespace

void TApdBaseDispatcher::ioLoop()
{
    std::vector<char> buffer(TransferChunk);
    for (;;) {
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {device_->Fd(), 0, 0}};
        nfds_t count = 1;
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            if (!lineDead_) {
                if (readingAllowed())
                    fds[1].events |= POLLIN;
                if (!out_.Empty() && !outputHeld_)
                    fds[1].events |= POLLOUT;
                count = 2;
            }
        }
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            failLine(ecDeviceRead, errno);
            continue;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t drained;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &drained, sizeof drained);
        }
        if (count < 2)
            continue;
        const short revents = fds[1].revents;
        if (revents & POLLIN) {
            std::size_t room;
            {
                std::lock_guard lock(mutex_);
                room = std::min(buffer.size(), in_.Free());
                // With hardware flow control, read no further than the buffer-full mark.
                if (inputMarksApply() && in_.Used() < options_.BufferFull)
                    room = std::min(room, options_.BufferFull - in_.Used());
            }
            if (room > 0) {
                const ssize_t n = device_->Read(buffer.data(), room);
                if (n > 0)
                    receive(buffer.data(), static_cast<std::size_t>(n));
                else if (n == 0 || n != -EAGAIN)
                    failLine(ecDeviceRead, n == 0 ? EIO : static_cast<int>(-n)); // 0: the line hung up
            }
        }
        if (revents & POLLOUT)
            transmitSome();
        // The other end is gone (a pseudo-terminal's master closed): stop polling the device,
        // which would otherwise report the hangup again at once, for ever.
        if ((revents & (POLLHUP | POLLERR | POLLNVAL)) && !(revents & POLLIN))
            failLine(ecDeviceRead, EIO);
    }
}

void TApdBaseDispatcher::receive(const char* bytes, std::size_t size)
{
    {
        std::lock_guard lock(mutex_);
        traced('R', {bytes, size});
        log(dtDispatch, dstReadCom, static_cast<std::uint32_t>(size), {bytes, size});
        std::string kept;
        std::string_view data(bytes, size);
        if (swFlow_ & sfTransmitFlow) {
            // The peer's XON and XOFF steer our output and are not data.
            kept.reserve(size);
            for (char c : data) {
                if (c == XoffChar || c == XonChar) {
                    outputHeld_ = c == XoffChar;
                    log(dtDispatch, dstFlowControl, 0, outputHeld_ ? "got XOFF" : "got XON");
                } else {
                    kept += c;
                }
            }
            data = kept;
        }
        if (!data.empty()) {
            in_.Push(data.data(), data.size());
            newData_ = true;
            receivedCount_ += data.size();
            updateInputFlow();
        }
        dirty_ = true;
    }
    dispatchCv_.notify_all();
    inputCv_.notify_all();
}

void TApdBaseDispatcher::transmitSome()
{
    char chunk[TransferChunk];
    std::size_t size;
    std::uint64_t flushes;
    {
        std::lock_guard lock(mutex_);
        if (out_.Empty() || outputHeld_ || lineDead_)
            return;
        size = out_.Peek(chunk, sizeof chunk);
        flushes = outFlushes_;
    }
    const ssize_t n = device_->Write(chunk, size);
    if (n == -EAGAIN || n == -EINTR)
        return;
    if (n <= 0) {
        const int err = n == 0 ? EIO : static_cast<int>(-n);
        failLine(deviceGone(err) ? ecDeviceRead : ecDeviceWrite, err);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // A flush in the meantime already discarded what was taken.
        if (flushes == outFlushes_)
            out_.Drop(static_cast<std::size_t>(n));
        traced('T', {chunk, static_cast<std::size_t>(n)});
        log(dtDispatch, dstWriteCom, static_cast<std::uint32_t>(n), {chunk, static_cast<std::size_t>(n)});
        dirty_ = true;
    }
    dispatchCv_.notify_all();
}

void TApdBaseDispatcher::failLine(int code, int err)
{
    {
        std::lock_guard lock(mutex_);
        if (lineDead_)
            return;
        lineDead_ = true;
        lineError_ = code;
        log(dtError, dstNone, static_cast<std::uint32_t>(err), std::strerror(err));
        dirty_ = true;
    }
    dispatchCv_.notify_all();
    inputCv_.notify_all();
}
