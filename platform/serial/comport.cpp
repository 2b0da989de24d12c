/*
 * Implements the serial port component. The port's settings live in options_ whether or not it is
 * open. Line settings (baud, data bits, stop bits, parity) go to an open dispatcher first and are
 * stored only if it accepts them. A device or buffer-size change closes the dispatcher and builds
 * a new one from options_. Opening picks a port prompt (the port's own, else the shared default)
 * and may ask it for a device before constructing the dispatcher. SearchComPort walks an owner's
 * component tree for the first port.
 */
#include "platform/serial/comport.h"

#include "base/adexcept_codes.h"
#include "platform/platformerror.h"

#include <filesystem>
#include <mutex>

namespace {

// Guards the default prompt that all ports share.
std::mutex promptMutex;
TApdComPort::PortPrompt& defaultPrompt()
{
    // A function-local static is constructed on its first use, so a default can be installed
    // before any port is opened.
    static TApdComPort::PortPrompt prompt;
    return prompt;
}

} // namespace

TApdComPort::~TApdComPort()
{
    // Destroying the dispatcher stops its threads and closes the device. Doing it here means this
    // happens while every other member, prompt_ included, still exists.
    dispatcher_.reset();
}

void TApdComPort::SetDefaultPortPrompt(PortPrompt prompt)
{
    std::lock_guard lock(promptMutex);
    defaultPrompt() = std::move(prompt);
}

void TApdComPort::SetDeviceName(const std::string& device)
{
    // The same device again changes nothing, and an open port is not reopened.
    if (device == options_.Device)
        return;
    options_.Device = device;
    // If the reopen throws, the port stays closed with the new name stored.
    reopenIfOpen();
}

void TApdComPort::SetOpen(bool open)
{
    // Open() only tests dispatcher_, so opening an open port or closing a closed one does nothing.
    if (open == Open())
        return;
    if (open)
        openDispatcher();
    else
        dispatcher_.reset();
}

TApdBaseDispatcher* TApdComPort::GetDispatcher()
{
    // Any PlatformError from opening reaches the caller here. With AutoOpen off, a closed port
    // answers nullptr.
    if (!dispatcher_ && autoOpen_)
        openDispatcher();
    return dispatcher_.get();
}

void TApdComPort::openDispatcher()
{
    // The default is copied under the lock, so a concurrent SetDefaultPortPrompt cannot swap it
    // mid-call. The prompt itself then runs without the lock held.
    PortPrompt prompt = prompt_;
    if (!prompt) {
        std::lock_guard lock(promptMutex);
        prompt = defaultPrompt();
    }
    std::error_code ec;
    // The error_code overload of exists does not throw; an error counts as unusable. Example: an
    // unplugged /dev/ttyUSB0 gives usable false, and the prompt is asked with that path.
    const bool usable = !options_.Device.empty() && std::filesystem::exists(options_.Device, ec);
    if (!usable && promptForPort_ && prompt) {
        const auto chosen = prompt(options_.Device);
        // A cancel (empty optional) leaves options_.Device unchanged.
        if (!chosen)
            throw PlatformError(ecNoPortSelected, 0, "No serial port was selected");
        // The chosen path is kept, so later reopens use it without asking again while it exists.
        options_.Device = *chosen;
    }
    // Reached with an empty device when no prompt was asked or the prompt answered an empty path.
    // A non-empty but missing device goes on to the dispatcher constructor, which throws.
    if (options_.Device.empty())
        throw PlatformError(ecNoPortSelected, 0, "No serial port is configured");
    // If the constructor throws, dispatcher_ stays null and the port stays closed.
    dispatcher_ = std::make_unique<TApdBaseDispatcher>(options_);
}

TApdBaseDispatcher::Options TApdComPort::defaultOptions()
{
    TApdBaseDispatcher::Options options;
    // These names are used whenever tracing or logging is later turned on, even if it starts off.
    options.TraceFile = "TELVANE.TRC";
    options.LogFile = "TELVANE.LOG";
    return options;
}

void TApdComPort::reopenIfOpen()
{
    // On a closed port the new value just waits for the next open.
    if (!dispatcher_)
        return;
    // The old dispatcher releases its PortLock and device before the new one opens, possibly on
    // the same path.
    dispatcher_.reset();
    openDispatcher();
}

void TApdComPort::SetBaud(std::int32_t baud)
{
    // On a non-zero code this throws and options_ keeps the old rate, so the stored value matches
    // what the device accepted. On a closed port the value is stored unchecked.
    if (dispatcher_)
        if (const int code = dispatcher_->SetBaud(baud); code != 0)
            throw PlatformError(code, 0, "Baud rate " + std::to_string(baud) + " is not supported");
    options_.Line.Baud = baud;
}

void TApdComPort::SetDataBits(int bits)
{
    if (dispatcher_)
        if (const int code =
                dispatcher_->SetLine(options_.Line.Baud, options_.Line.Parity, bits, options_.Line.StopBits);
            code != 0)
            throw PlatformError(code, 0, std::to_string(bits) + " data bits are not supported");
    options_.Line.DataBits = bits;
}

void TApdComPort::SetStopBits(int bits)
{
    if (dispatcher_)
        if (const int code =
                dispatcher_->SetLine(options_.Line.Baud, options_.Line.Parity, options_.Line.DataBits, bits);
            code != 0)
            throw PlatformError(code, 0, std::to_string(bits) + " stop bits are not supported");
    options_.Line.StopBits = bits;
}

void TApdComPort::SetParity(TParity parity)
{
    if (dispatcher_)
        if (const int code =
                dispatcher_->SetLine(options_.Line.Baud, parity, options_.Line.DataBits, options_.Line.StopBits);
            code != 0)
            throw PlatformError(code, 0, "Parity not supported");
    options_.Line.Parity = parity;
}

void TApdComPort::SetInSize(std::size_t size)
{
    if (size == options_.InSize)
        return;
    options_.InSize = size;
    reopenIfOpen();
}

void TApdComPort::SetOutSize(std::size_t size)
{
    if (size == options_.OutSize)
        return;
    options_.OutSize = size;
    reopenIfOpen();
}

void TApdComPort::SetHWFlowOptions(THWFlowOptions options)
{
    // The open dispatcher gets this together with the current marks, which set the input levels
    // for dropping and raising RTS/DTR.
    options_.Line.HWFlow = options;
    if (dispatcher_)
        dispatcher_->SetHWFlowOptions(options, options_.BufferFull, options_.BufferResume);
}

void TApdComPort::SetBufferFull(std::size_t level)
{
    // A level of 0 turns the dispatcher's hardware input marks off.
    options_.BufferFull = level;
    if (dispatcher_)
        dispatcher_->SetHWFlowOptions(options_.Line.HWFlow, options_.BufferFull, options_.BufferResume);
}

void TApdComPort::SetBufferResume(std::size_t level)
{
    options_.BufferResume = level;
    if (dispatcher_)
        dispatcher_->SetHWFlowOptions(options_.Line.HWFlow, options_.BufferFull, options_.BufferResume);
}

void TApdComPort::SetTracing(TTraceLogState state)
{
    // The open dispatcher receives every state, including one-shot ones such as tlDump.
    if (dispatcher_)
        dispatcher_->SetTracing(state);
    // Only lasting states are stored. The next dispatcher opens with tracing on only for a stored
    // tlOn, so a stored tlPause opens it off.
    if (state == tlOn || state == tlOff || state == tlPause)
        options_.Tracing = state;
}

void TApdComPort::SetTraceSize(std::size_t entries)
{
    options_.TraceSize = entries;
    // The open dispatcher always receives the file name and the size together.
    if (dispatcher_)
        dispatcher_->SetTraceFile(options_.TraceFile, options_.TraceSize);
}

void TApdComPort::SetTraceName(const std::string& name)
{
    options_.TraceFile = name;
    if (dispatcher_)
        dispatcher_->SetTraceFile(options_.TraceFile, options_.TraceSize);
}

void TApdComPort::SetLogging(TTraceLogState state)
{
    if (dispatcher_)
        dispatcher_->SetLogging(state);
    // The same rule as for tracing: only tlOn, tlOff and tlPause are kept for the next open.
    if (state == tlOn || state == tlOff || state == tlPause)
        options_.Logging = state;
}

void TApdComPort::SetLogSize(std::size_t entries)
{
    options_.LogSize = entries;
    if (dispatcher_)
        dispatcher_->SetLogFile(options_.LogFile, options_.LogSize);
}

void TApdComPort::SetLogName(const std::string& name)
{
    options_.LogFile = name;
    if (dispatcher_)
        dispatcher_->SetLogFile(options_.LogFile, options_.LogSize);
}

// The search is depth-first and pre-order. Example: owner owns [A, P1], and A owns port P2; A is
// not a port, so the search enters A and answers P2 before it reaches P1.
TApdComPort* SearchComPort(TApdBaseComponent* owner)
{
    if (!owner)
        return nullptr;
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        TApdBaseComponent* component = owner->Components(i);
        if (auto* port = dynamic_cast<TApdComPort*>(component))
            return port;
        if (TApdComPort* inner = SearchComPort(component))
            return inner;
    }
    return nullptr;
}
