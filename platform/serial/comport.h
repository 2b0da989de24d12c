#pragma once

#include "platform/component.h"
#include "platform/serial/dispatcher.h"
#include "platform/serial/portsettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The serial port component: settings that live while the port is closed, and the dispatcher
// (TApdBaseDispatcher) that exists while it is open. Setting a line property of an open port
// applies it at once; changing a buffer size reopens the port.
class TApdComPort : public TApdBaseComponent
{
public:
    explicit TApdComPort(TApdBaseComponent* owner = nullptr) : TApdBaseComponent(owner) {}
    ~TApdComPort() override;

    // The device: a path such as /dev/ttyUSB0, /dev/serial/by-id/..., or a virtual modem's
    // pseudo-terminal.
    const std::string& DeviceName() const { return options_.Device; }
    void SetDeviceName(const std::string& device);

    // Opens or closes the port. Opening throws PlatformError (ecBadId, ecAlreadyOpen,
    // ecAccessDenied, ecNoPortSelected ...); a port whose device is missing or empty first asks
    // the port prompt, when one is installed and PromptForPort is on.
    bool Open() const { return dispatcher_ != nullptr; }
    void SetOpen(bool open);
    // The dispatcher of the open port, or nullptr. With AutoOpen a closed port is opened first.
    TApdBaseDispatcher* GetDispatcher();

    bool AutoOpen() const { return autoOpen_; }
    void SetAutoOpen(bool on) { autoOpen_ = on; }
    bool PromptForPort() const { return promptForPort_; }
    void SetPromptForPort(bool on) { promptForPort_ = on; }

    std::int32_t Baud() const { return options_.Line.Baud; }
    void SetBaud(std::int32_t baud);
    int DataBits() const { return options_.Line.DataBits; }
    void SetDataBits(int bits);
    int StopBits() const { return options_.Line.StopBits; }
    void SetStopBits(int bits);
    TParity Parity() const { return options_.Line.Parity; }
    void SetParity(TParity parity);

    std::size_t InSize() const { return options_.InSize; }
    void SetInSize(std::size_t size);
    std::size_t OutSize() const { return options_.OutSize; }
    void SetOutSize(std::size_t size);

    THWFlowOptions HWFlowOptions() const { return options_.Line.HWFlow; }
    void SetHWFlowOptions(THWFlowOptions options);
    std::size_t BufferFull() const { return options_.BufferFull; }
    void SetBufferFull(std::size_t level);
    std::size_t BufferResume() const { return options_.BufferResume; }
    void SetBufferResume(std::size_t level);

    TTapiMode TapiMode() const { return tapiMode_; }
    void SetTapiMode(TTapiMode mode) { tapiMode_ = mode; }
    TDeviceLayer DeviceLayer() const { return dlSerial; }

    TTraceLogState Tracing() const { return options_.Tracing; }
    void SetTracing(TTraceLogState state);
    std::size_t TraceSize() const { return options_.TraceSize; }
    void SetTraceSize(std::size_t entries);
    const std::string& TraceName() const { return options_.TraceFile; }
    void SetTraceName(const std::string& name);

    TTraceLogState Logging() const { return options_.Logging; }
    void SetLogging(TTraceLogState state);
    std::size_t LogSize() const { return options_.LogSize; }
    void SetLogSize(std::size_t entries);
    const std::string& LogName() const { return options_.LogFile; }
    void SetLogName(const std::string& name);

    // Asks the user for a device when the configured one cannot be used; answers the chosen
    // path, or nothing when the user cancels. The front end installs the port selection dialog.
    using PortPrompt = std::function<std::optional<std::string>(const std::string& configured)>;
    static void SetDefaultPortPrompt(PortPrompt prompt);
    void SetPortPrompt(PortPrompt prompt) { prompt_ = std::move(prompt); }

private:
    void openDispatcher();
    void reopenIfOpen();

    static TApdBaseDispatcher::Options defaultOptions();

    // What the dispatcher is opened with; kept while the port is closed.
    TApdBaseDispatcher::Options options_ = defaultOptions();
    std::unique_ptr<TApdBaseDispatcher> dispatcher_;
    bool autoOpen_ = true;
    bool promptForPort_ = true;
    TTapiMode tapiMode_ = tmAuto;
    PortPrompt prompt_;
};

// The first serial port among the components `owner` owns, searched in order and, depth first,
// into the components they own; nullptr when there is none.
TApdComPort* SearchComPort(TApdBaseComponent* owner);
