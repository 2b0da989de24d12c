/*
 * Implements one open serial port. The constructor locks and opens the device, sizes both buffers,
 * registers a port handle and starts the I/O and dispatch threads. The destructor drains output
 * briefly, then stops and joins those threads. Public calls change the buffers and flags under
 * mutex_, then wake a thread: wakeIo counts up the eventfd for the I/O thread, and markDirty sets
 * dirty_ and signals dispatchCv_. Reading and flushing input call updateInputFlow, which drops or
 * raises RTS/DTR at the hardware marks and sends XOFF/XON at the software levels.
 */
#include "platform/serial/dispatcher.h"

#include "base/adexcept_codes.h"
#include "platform/clock.h"
#include "platform/platformerror.h"
#include "platform/serial/porttable.h"
#include "platform/serial/termiosdevice.h"

#include <algorithm>
#include <cerrno>
#include <sys/eventfd.h>
#include <unistd.h>

TApdBaseDispatcher::TApdBaseDispatcher(const Options& options) : options_(options)
{
    // ByteRing computes positions modulo its capacity, so a zero size is refused before anything
    // is locked or opened.
    if (options_.InSize == 0 || options_.OutSize == 0)
        throw PlatformError(ecBadArgument, 0, options_.Device + ": buffer sizes must not be 0");
    // The lock is taken before the device opens. If a later step throws, the members already built
    // are destroyed, releasing the device and the lock.
    lock_ = std::make_unique<PortLock>(options_.Device);
    device_ = std::make_unique<TermiosDevice>(options_.Device, options_.Line);
    in_ = ByteRing(options_.InSize);
    out_ = ByteRing(options_.OutSize);
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0)
        throw PlatformError(ecNoHandles, errno, options_.Device + ": cannot create the port's wake-up channel");
    // RegisterPort answers 0 when no handle is free. A throwing constructor runs no destructor, so
    // the eventfd is closed by hand.
    handle_ = RegisterPort(this);
    if (handle_ == 0) {
        ::close(wakeFd_);
        throw PlatformError(ecNoHandles, 0, options_.Device + ": too many open ports");
    }
    // Only a VirtualClock gets a listener. Moving virtual time then wakes the dispatch thread to
    // re-check the triggers.
    if (auto* clock = dynamic_cast<VirtualClock*>(&CurrentClock()))
        clockListener_ = clock->AddListener([this] { markDirty(); });
    // A modem expects DTR and RTS on while the port is open.
    device_->SetDtr(true);
    device_->SetRts(true);
    traceFile_ = options_.TraceFile;
    trace_.SetCapacity(options_.TraceSize);
    // Only a stored tlOn carries over; any other state starts off.
    tracing_ = options_.Tracing == tlOn ? tlOn : tlOff;
    logFile_ = options_.LogFile;
    log_.SetCapacity(options_.LogSize);
    logging_ = options_.Logging == tlOn ? tlOn : tlOff;
    // Log entry times are measured from this moment.
    log_.SetStart(CurrentClock().NowMs());
    streamTrace(tracing_ == tlOn);
    streamLog(logging_ == tlOn);
    // The threads start last, once every member they use is set up.
    ioThread_ = std::thread([this] { ioLoop(); });
    dispatchThread_ = std::thread([this] { dispatchLoop(); });
}

TApdBaseDispatcher::~TApdBaseDispatcher()
{
    {
        // Output already accepted goes out first (briefly: a peer that stopped reading must not
        // hold the close up).
        std::unique_lock lock(mutex_);
        // Waits at most one second for output to drain, the line to die or the peer's XOFF to hold
        // output, whichever comes first. stopping_ is set under the same lock the threads read it
        // under.
        dispatchCv_.wait_for(lock, std::chrono::seconds(1),
                             [this] { return out_.Empty() || lineDead_ || outputHeld_; });
        stopping_ = true;
    }
    // Both threads and any waiter on inputCv_ are woken to see stopping_. They are joined before
    // anything they use is torn down.
    wakeIo();
    dispatchCv_.notify_all();
    inputCv_.notify_all();
    ioThread_.join();
    dispatchThread_.join();
    if (clockListener_ != 0)
        if (auto* clock = dynamic_cast<VirtualClock*>(&CurrentClock()))
            clock->RemoveListener(clockListener_);
    UnregisterPort(handle_);
    // A paused record is written too, since it still holds entries.
    if (tracing_ == tlOn || tracing_ == tlPause)
        writeTrace(false);
    if (logging_ == tlOn || logging_ == tlPause)
        writeLog(false);
    ::close(wakeFd_);
}

void TApdBaseDispatcher::wakeIo()
{
    const std::uint64_t one = 1;
    // With EFD_NONBLOCK the write never blocks. Its result is not checked, because a count already
    // pending wakes the reader anyway.
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void TApdBaseDispatcher::markDirty()
{
    {
        std::lock_guard lock(mutex_);
        // dirty_ is set under mutex_, and the notify comes after the lock is released.
        dirty_ = true;
    }
    dispatchCv_.notify_all();
}

void TApdBaseDispatcher::log(int kind, int subkind, std::uint32_t data, std::string_view bytes)
{
    // A paused or off log drops the entry. With the log file streaming, the entry's text is also
    // queued for writing.
    if (logging_ != tlOn)
        return;
    log_.Add(CurrentClock().NowMs(), kind, subkind, data, bytes);
    if (logStream_.Active())
        logStream_.Queue(log_.LastEntryText());
}

void TApdBaseDispatcher::traced(char direction, std::string_view bytes)
{
    if (tracing_ != tlOn)
        return;
    // 'T' counts as transmitted; any other direction counts as received.
    if (direction == 'T')
        trace_.AddTransmitted(bytes);
    else
        trace_.AddReceived(bytes);
    if (traceStream_.Active()) {
        std::string text;
        traceLines_.Add(text, direction, bytes);
        traceStream_.Queue(text);
    }
}

int TApdBaseDispatcher::LineError() const
{
    std::lock_guard lock(mutex_);
    return lineError_;
}

// ---- output

int TApdBaseDispatcher::PutChar(char c)
{
    return PutBlock(&c, 1);
}

int TApdBaseDispatcher::PutString(std::string_view text)
{
    return PutBlock(text.data(), text.size());
}

// All or nothing. Example: with OutSize 8192 and 5000 bytes used, 4000 bytes give ecPutBlockFail
// and nothing is queued, while 9000 bytes give ecOutputBufferTooSmall. After a line error every
// put answers that error.
int TApdBaseDispatcher::PutBlock(const void* data, std::size_t size)
{
    {
        std::lock_guard lock(mutex_);
        if (lineDead_)
            return lineError_;
        if (size > out_.Capacity())
            return ecOutputBufferTooSmall;
        if (size > out_.Free())
            return ecPutBlockFail;
        out_.Push(data, size);
    }
    wakeIo();
    return 0;
}

std::size_t TApdBaseDispatcher::OutBuffUsed() const
{
    std::lock_guard lock(mutex_);
    return out_.Used();
}

std::size_t TApdBaseDispatcher::OutBuffFree() const
{
    std::lock_guard lock(mutex_);
    return out_.Free();
}

int TApdBaseDispatcher::FlushOutBuffer()
{
    {
        std::lock_guard lock(mutex_);
        out_.Clear();
        // The counter lets the writer know that bytes it already took out were flushed. dirty_
        // makes the triggers be checked again.
        ++outFlushes_;
        dirty_ = true;
    }
    device_->FlushOutput();
    dispatchCv_.notify_all();
    return 0;
}

// ---- input

bool TApdBaseDispatcher::CharReady() const
{
    std::lock_guard lock(mutex_);
    return !in_.Empty();
}

int TApdBaseDispatcher::GetChar(char& c)
{
    // Goes through GetBlock so that taking a byte also updates input flow control.
    return GetBlock(&c, 1) == 1 ? 0 : ecBufferIsEmpty;
}

int TApdBaseDispatcher::PeekChar(char& c, std::size_t index) const
{
    std::lock_guard lock(mutex_);
    if (index >= in_.Used())
        return ecBufferIsEmpty;
    // Copies the front index+1 bytes to reach the one wanted. Example: index 2 copies 3 bytes.
    std::vector<char> front(index + 1);
    in_.Peek(front.data(), front.size());
    c = front[index];
    return 0;
}

std::size_t TApdBaseDispatcher::GetBlock(void* data, std::size_t size)
{
    bool resume = false;
    std::size_t taken = 0;
    {
        std::lock_guard lock(mutex_);
        // Captured before the pop, so the I/O thread is woken only when reading goes from refused
        // to allowed. Example: a full ring (Free 0) is blocked, and taking 10 bytes frees room.
        const bool wasBlocked = !readingAllowed();
        taken = in_.Pop(data, size);
        updateInputFlow();
        resume = wasBlocked && readingAllowed();
    }
    if (resume)
        wakeIo();
    return taken;
}

std::size_t TApdBaseDispatcher::InBuffUsed() const
{
    std::lock_guard lock(mutex_);
    return in_.Used();
}

std::size_t TApdBaseDispatcher::InBuffFree() const
{
    std::lock_guard lock(mutex_);
    return in_.Free();
}

int TApdBaseDispatcher::FlushInBuffer()
{
    {
        std::lock_guard lock(mutex_);
        // Discards what the device holds and the buffer together under one lock. updateInputFlow
        // may then raise the lines or send XON, since the buffer is now empty.
        device_->FlushInput();
        in_.Clear();
        newData_ = false;
        updateInputFlow();
    }
    wakeIo();
    return 0;
}

bool TApdBaseDispatcher::inputMarksApply() const
{
    // The marks count only with RTS or DTR flow and a non-zero BufferFull.
    return (options_.Line.HWFlow & (hwfUseRTS | hwfUseDTR)) != 0 && options_.BufferFull > 0;
}

bool TApdBaseDispatcher::readingAllowed() const
{
    return !inputStopped_ && in_.Free() > 0;
}

void TApdBaseDispatcher::updateInputFlow()
{
    if (inputMarksApply()) {
        // Hysteresis. Example: with BufferFull 3000 and BufferResume 1000, the lines drop at 3000
        // bytes used and stay down until 1000 or fewer remain. The lines are then set to `resume`:
        // false on a stop, true on a resume.
        const bool stop = !inputStopped_ && in_.Used() >= options_.BufferFull;
        const bool resume = inputStopped_ && in_.Used() <= options_.BufferResume;
        if (stop || resume) {
            inputStopped_ = stop;
            if (options_.Line.HWFlow & hwfUseRTS)
                device_->SetRts(resume);
            if (options_.Line.HWFlow & hwfUseDTR)
                device_->SetDtr(resume);
            log(dtDispatch, dstFlowControl, static_cast<std::uint32_t>(in_.Used()),
                stop ? "input held" : "input resumed");
        }
    }
    if (swFlow_ & sfReceiveFlow) {
        const char* control = nullptr;
        // Example: a 4096-byte buffer with default levels sends XOFF at 3072 bytes and XON at
        // 1024.
        if (!sentXoff_ && in_.Used() >= swFull_)
            control = &XoffChar;
        else if (sentXoff_ && in_.Used() <= swResume_)
            control = &XonChar;
        // The byte goes straight to the device, bypassing out_, so it is not queued behind pending
        // output. sentXoff_ changes only when the byte was written, so a failed write is tried
        // again on the next call.
        if (control && device_->Write(control, 1) == 1) {
            sentXoff_ = control == &XoffChar;
            log(dtDispatch, dstFlowControl, static_cast<std::uint32_t>(in_.Used()),
                sentXoff_ ? "sent XOFF" : "sent XON");
        }
    }
}

// ---- modem lines and line settings

int TApdBaseDispatcher::SetDtr(bool on)
{
    std::lock_guard lock(mutex_);
    device_->SetDtr(on);
    log(dtDispatch, dstModemLines, on, on ? "DTR on" : "DTR off");
    return 0;
}

int TApdBaseDispatcher::SetRts(bool on)
{
    std::lock_guard lock(mutex_);
    device_->SetRts(on);
    log(dtDispatch, dstModemLines, on, on ? "RTS on" : "RTS off");
    return 0;
}

bool TApdBaseDispatcher::CheckDCD() const
{
    const auto lines = device_->GetModemLines();
    // When the device gives no modem lines, the check reads false.
    return lines && lines->Dcd;
}

bool TApdBaseDispatcher::CheckCTS() const
{
    const auto lines = device_->GetModemLines();
    return lines && lines->Cts;
}

bool TApdBaseDispatcher::CheckDSR() const
{
    const auto lines = device_->GetModemLines();
    return lines && lines->Dsr;
}

bool TApdBaseDispatcher::CheckRI() const
{
    const auto lines = device_->GetModemLines();
    return lines && lines->Ri;
}

int TApdBaseDispatcher::SetLine(std::int32_t baud, TParity parity, int dataBits, int stopBits)
{
    std::lock_guard lock(mutex_);
    // Starts from the stored line so HWFlow is kept. options_ changes only after the device
    // accepts the new line, so GetLine reports what is in effect.
    LineSettings line = options_.Line;
    line.Baud = baud;
    line.Parity = parity;
    line.DataBits = dataBits;
    line.StopBits = stopBits;
    if (const int code = device_->ApplyLine(line); code != 0)
        return code;
    options_.Line = line;
    log(dtDispatch, dstBaudRate, static_cast<std::uint32_t>(baud));
    return 0;
}

int TApdBaseDispatcher::SetBaud(std::int32_t baud)
{
    const LineSettings line = GetLine();
    return SetLine(baud, line.Parity, line.DataBits, line.StopBits);
}

std::int32_t TApdBaseDispatcher::GetBaud() const
{
    return GetLine().Baud;
}

LineSettings TApdBaseDispatcher::GetLine() const
{
    std::lock_guard lock(mutex_);
    return options_.Line;
}

int TApdBaseDispatcher::SetHWFlowOptions(THWFlowOptions options, std::size_t bufferFull, std::size_t bufferResume)
{
    std::lock_guard lock(mutex_);
    LineSettings line = options_.Line;
    line.HWFlow = options;
    // The marks are stored only if the device accepts the flow mode. Input flow is then recomputed
    // against the current fill.
    if (const int code = device_->ApplyLine(line); code != 0)
        return code;
    options_.Line = line;
    options_.BufferFull = bufferFull;
    options_.BufferResume = bufferResume;
    updateInputFlow();
    return 0;
}

int TApdBaseDispatcher::SWFlowEnable(std::size_t bufferFull, std::size_t bufferResume, std::uint8_t options)
{
    std::lock_guard lock(mutex_);
    swFlow_ = options;
    // Example: a 4096-byte buffer with both levels 0 gives 3072 and 1024.
    swFull_ = bufferFull != 0 ? bufferFull : in_.Capacity() * 3 / 4;
    swResume_ = bufferResume != 0 ? bufferResume : in_.Capacity() / 4;
    log(dtDispatch, dstFlowControl, options, "software flow on");
    return 0;
}

int TApdBaseDispatcher::SWFlowDisable()
{
    {
        std::lock_guard lock(mutex_);
        swFlow_ = 0;
        sentXoff_ = false;
        outputHeld_ = false; // nothing may hold our output any more
        log(dtDispatch, dstFlowControl, 0, "software flow off");
    }
    // Woken so that output held by XOFF goes out again.
    wakeIo();
    return 0;
}

bool TApdBaseDispatcher::OutputHeld() const
{
    std::lock_guard lock(mutex_);
    return outputHeld_;
}

// ---- data pointers

void TApdBaseDispatcher::SetDataPointer(void* pointer, int index)
{
    // Slots 1..10 of an 11-entry array; index 0 and anything out of range are ignored. The bounds
    // are checked before the lock is taken.
    if (index < 1 || index >= static_cast<int>(dataPointers_.size()))
        return;
    std::lock_guard lock(mutex_);
    dataPointers_[static_cast<std::size_t>(index)] = pointer;
}

void* TApdBaseDispatcher::GetDataPointer(int index) const
{
    // An index out of range answers nullptr.
    if (index < 1 || index >= static_cast<int>(dataPointers_.size()))
        return nullptr;
    std::lock_guard lock(mutex_);
    return dataPointers_[static_cast<std::size_t>(index)];
}
