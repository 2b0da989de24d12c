/*
 * Stores the serial port settings in members while the port is closed. Opening copies them into
 * the options of a new dispatcher. While the port is open, line setters go to the dispatcher first
 * and are stored only when it accepts them. A new device or buffer size closes the port and opens
 * it again. A per-port prompt takes precedence over the process-wide default prompt, which is
 * shared under a mutex.
 */
#include "platform/comport.h"

#include "base/adexcept_codes.h"
#include "platform/platformerror.h"

#include <filesystem>
#include <mutex>

namespace {

std::mutex promptMutex;
TApdComPort::PortPrompt& defaultPrompt()
{
    // A function-local static, built on first use.
    static TApdComPort::PortPrompt prompt;
    return prompt;
}

}

TApdComPort::~TApdComPort()
{
    // Closes the port while every other member is still alive.
    dispatcher_.reset();
}

void TApdComPort::SetDefaultPortPrompt(PortPrompt prompt)
{
    std::lock_guard lock(promptMutex);
    defaultPrompt() = std::move(prompt);
}

void TApdComPort::SetDeviceName(const std::string& device)
{
    if (device == device_)
        return;
    device_ = device;
    // An open port is closed and opened again on the new device. A closed port only stores the
    // name.
    reopenIfOpen();
}

void TApdComPort::SetOpen(bool open)
{
    if (open == Open())
        return;
    if (open)
        openDispatcher();
    else
        dispatcher_.reset();
}

TApdBaseDispatcher* TApdComPort::GetDispatcher()
{
    // With AutoOpen on, this can throw just as SetOpen(true) does. With AutoOpen off, a closed
    // port gives nullptr.
    if (!dispatcher_ && autoOpen_)
        openDispatcher();
    return dispatcher_.get();
}

void TApdComPort::openDispatcher()
{
    // The default prompt is copied under the lock and called after the lock is released, so a
    // prompt that shows a dialog does not hold the mutex.
    PortPrompt prompt = prompt_;
    if (!prompt) {
        std::lock_guard lock(promptMutex);
        prompt = defaultPrompt();
    }
    std::error_code ec;
    // The error_code overload makes a filesystem error count as "not usable" rather than throwing.
    const bool usable = !device_.empty() && std::filesystem::exists(device_, ec);
    // Example: the stored "/dev/ttyUSB0" has been unplugged and the prompt answers "/dev/ttyUSB1".
    // The answer replaces device_ for good, so DeviceName() then reports the chosen path.
    if (!usable && promptForPort_ && prompt) {
        const auto chosen = prompt(device_);
        if (!chosen)
            throw PlatformError(ecNoPortSelected, 0, "No serial port was selected");
        device_ = *chosen;
    }
    if (device_.empty())
        throw PlatformError(ecNoPortSelected, 0, "No serial port is configured");
    // The options are a snapshot of the settings at this moment. Later changes reach the port
    // through setter calls or a reopen.
    TApdBaseDispatcher::Options options;
    options.Device = device_;
    options.Line = line_;
    options.InSize = inSize_;
    options.OutSize = outSize_;
    options.BufferFull = bufferFull_;
    options.BufferResume = bufferResume_;
    options.Tracing = tracing_;
    options.TraceFile = traceName_;
    options.TraceSize = traceSize_;
    options.Logging = logging_;
    options.LogFile = logName_;
    options.LogSize = logSize_;
    // If the constructor throws, dispatcher_ is left unassigned, so the port stays closed.
    dispatcher_ = std::make_unique<TApdBaseDispatcher>(options);
}

void TApdComPort::reopenIfOpen()
{
    if (!dispatcher_)
        return;
    // The old device is released before the new one is opened. If opening fails, the port ends up
    // closed.
    dispatcher_.reset();
    openDispatcher();
}

void TApdComPort::SetBaud(std::int32_t baud)
{
    // On an open port, a nonzero code throws before line_ is changed, so the stored settings keep
    // matching the port. On a closed port the value is stored unchecked.
    if (dispatcher_)
        if (const int code = dispatcher_->SetBaud(baud); code != 0)
            throw PlatformError(code, 0, "Baud rate " + std::to_string(baud) + " is not supported");
    line_.Baud = baud;
}

void TApdComPort::SetDataBits(int bits)
{
    // The new value is sent together with the stored values of the other line settings.
    if (dispatcher_)
        if (const int code = dispatcher_->SetLine(line_.Baud, line_.Parity, bits, line_.StopBits); code != 0)
            throw PlatformError(code, 0, std::to_string(bits) + " data bits are not supported");
    line_.DataBits = bits;
}

void TApdComPort::SetStopBits(int bits)
{
    if (dispatcher_)
        if (const int code = dispatcher_->SetLine(line_.Baud, line_.Parity, line_.DataBits, bits); code != 0)
            throw PlatformError(code, 0, std::to_string(bits) + " stop bits are not supported");
    line_.StopBits = bits;
}

void TApdComPort::SetParity(TParity parity)
{
    if (dispatcher_)
        if (const int code = dispatcher_->SetLine(line_.Baud, parity, line_.DataBits, line_.StopBits); code != 0)
            throw PlatformError(code, 0, "Parity not supported");
    line_.Parity = parity;
}

void TApdComPort::SetInSize(std::size_t size)
{
    if (size == inSize_)
        return;
    inSize_ = size;
    reopenIfOpen();
}

void TApdComPort::SetOutSize(std::size_t size)
{
    if (size == outSize_)
        return;
    outSize_ = size;
    reopenIfOpen();
}

void TApdComPort::SetHWFlowOptions(THWFlowOptions options)
{
    // The flow options are stored whether or not a dispatcher exists, and the dispatcher's answer
    // is not checked.
    line_.HWFlow = options;
    if (dispatcher_)
        dispatcher_->SetHWFlowOptions(options, bufferFull_, bufferResume_);
}

void TApdComPort::SetBufferFull(std::size_t level)
{
    bufferFull_ = level;
    // Sends both thresholds again, together with the current flow options.
    if (dispatcher_)
        dispatcher_->SetHWFlowOptions(line_.HWFlow, bufferFull_, bufferResume_);
}

void TApdComPort::SetBufferResume(std::size_t level)
{
    bufferResume_ = level;
    if (dispatcher_)
        dispatcher_->SetHWFlowOptions(line_.HWFlow, bufferFull_, bufferResume_);
}

void TApdComPort::SetTracing(TTraceLogState state)
{
    if (dispatcher_)
        dispatcher_->SetTracing(state);
    // Any other state is passed to an open dispatcher but is not kept, so a later open starts from
    // the last kept state.
    if (state == tlOn || state == tlOff || state == tlPause)
        tracing_ = state;
}

void TApdComPort::SetTraceSize(std::size_t entries)
{
    traceSize_ = entries;
    // The name and size always go to the dispatcher together.
    if (dispatcher_)
        dispatcher_->SetTraceFile(traceName_, traceSize_);
}

void TApdComPort::SetTraceName(const std::string& name)
{
    traceName_ = name;
    if (dispatcher_)
        dispatcher_->SetTraceFile(traceName_, traceSize_);
}

void TApdComPort::SetLogging(TTraceLogState state)
{
    if (dispatcher_)
        dispatcher_->SetLogging(state);
    if (state == tlOn || state == tlOff || state == tlPause)
        logging_ = state;
}

void TApdComPort::SetLogSize(std::size_t entries)
{
    logSize_ = entries;
    if (dispatcher_)
        dispatcher_->SetLogFile(logName_, logSize_);
}

void TApdComPort::SetLogName(const std::string& name)
{
    logName_ = name;
    if (dispatcher_)
        dispatcher_->SetLogFile(logName_, logSize_);
}

// Searches depth first: each component's subtree is searched before its next sibling. Example: if
// the owner holds [A, which owns port P, then port Q], the result is P.
TApdComPort* SearchComPort(TApdBaseComponent* owner)
{
    if (!owner)
        return nullptr;
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        TApdBaseComponent* component = owner->Components(i);
        // dynamic_cast also matches classes derived from TApdComPort.
        if (auto* port = dynamic_cast<TApdComPort*>(component))
            return port;
        if (TApdComPort* inner = SearchComPort(component))
            return inner;
    }
    return nullptr;
}
