#pragma once

#include "platform/component.h"
#include "platform/dispatcher.h"
#include "platform/portsettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The serial port component: settings that live while the port is closed, and the dispatcher
// (TApdBaseDispatcher) that exists while it is open. Setting a line property of an open port
// applies it at once; changing a buffer size reopens the port.
class TApdComPort : public TApdBaseComponent {
public:
    explicit TApdComPort(TApdBaseComponent* owner = nullptr) : TApdBaseComponent(owner) {}
    ~TApdComPort() override;

    // The device: a path such as /dev/ttyUSB0, /dev/serial/by-id/..., or a virtual modem's
    // pseudo-terminal.
    const std::string& DeviceName() const { return device_; }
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

    std::int32_t Baud() const { return line_.Baud; }
    void SetBaud(std::int32_t baud);
    int DataBits() const { return line_.DataBits; }
    void SetDataBits(int bits);
    int StopBits() const { return line_.StopBits; }
    void SetStopBits(int bits);
    TParity Parity() const { return line_.Parity; }
    void SetParity(TParity parity);

    std::size_t InSize() const { return inSize_; }
    void SetInSize(std::size_t size);
    std::size_t OutSize() const { return outSize_; }
    void SetOutSize(std::size_t size);

    THWFlowOptions HWFlowOptions() const { return line_.HWFlow; }
    void SetHWFlowOptions(THWFlowOptions options);
    std::size_t BufferFull() const { return bufferFull_; }
    void SetBufferFull(std::size_t level);
    std::size_t BufferResume() const { return bufferResume_; }
    void SetBufferResume(std::size_t level);

    TTapiMode TapiMode() const { return tapiMode_; }
    void SetTapiMode(TTapiMode mode) { tapiMode_ = mode; }
    TDeviceLayer DeviceLayer() const { return dlSerial; }

    TTraceLogState Tracing() const { return tracing_; }
    void SetTracing(TTraceLogState state);
    std::size_t TraceSize() const { return traceSize_; }
    void SetTraceSize(std::size_t entries);
    const std::string& TraceName() const { return traceName_; }
    void SetTraceName(const std::string& name);

    TTraceLogState Logging() const { return logging_; }
    void SetLogging(TTraceLogState state);
    std::size_t LogSize() const { return logSize_; }
    void SetLogSize(std::size_t entries);
    const std::string& LogName() const { return logName_; }
    void SetLogName(const std::string& name);

    // Asks the user for a device when the configured one cannot be used; answers the chosen
    // path, or nothing when the user cancels. The front end installs the port selection dialog.
    using PortPrompt = std::function<std::optional<std::string>(const std::string& configured)>;
    static void SetDefaultPortPrompt(PortPrompt prompt);
    void SetPortPrompt(PortPrompt prompt) { prompt_ = std::move(prompt); }

private:
    void openDispatcher();
    void reopenIfOpen();

    std::string device_;
    std::unique_ptr<TApdBaseDispatcher> dispatcher_;
    bool autoOpen_ = true;
    bool promptForPort_ = true;
    LineSettings line_;
    std::size_t inSize_ = 4096;
    std::size_t outSize_ = 8192;
    std::size_t bufferFull_ = 0;
    std::size_t bufferResume_ = 0;
    TTapiMode tapiMode_ = tmAuto;
    TTraceLogState tracing_ = tlOff;
    std::size_t traceSize_ = 10000;
    std::string traceName_ = "TELVANE.TRC";
    TTraceLogState logging_ = tlOff;
    std::size_t logSize_ = 10000;
    std::string logName_ = "TELVANE.LOG";
    PortPrompt prompt_;
};

// The first serial port among the components `owner` owns, searched in order and, depth first,
// into the components they own; nullptr when there is none.
TApdComPort* SearchComPort(TApdBaseComponent* owner);
