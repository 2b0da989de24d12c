#pragma once

#include "platform/component.h"
#include "platform/devices/devicelist.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;
class TApdComPort;

// The line device: the modem a fax goes out through, chosen among the serial devices and
// configured virtual modems. It opens its port for a call and gives it back afterwards; its
// events come from the event loop of the thread that created it (the GUI thread).
class TApdTapiDevice : public TApdBaseComponent
{
public:
    explicit TApdTapiDevice(TApdBaseComponent* owner = nullptr);
    ~TApdTapiDevice() override;

    TApdComPort* ComPort() const { return comPort_; }
    void SetComPort(TApdComPort* port);

    // The chosen device's name, empty before a choice.
    const std::string& SelectedDevice() const { return selectedDevice_; }
    void SetSelectedDevice(const std::string& name) { selectedDevice_ = name; }

    // Which devices the selection lists, and whether voice calls are wanted (never, here).
    bool ShowTapiDevices = true;
    bool ShowPorts = true;
    bool EnableVoice = false;

    // The devices to choose from. Tests replace the source.
    std::vector<TDeviceInfo> Devices() const;
    void SetDeviceSource(std::function<std::vector<TDeviceInfo>()> source) { source_ = std::move(source); }

    // Lets the user choose a device (the device selection dialog). True when one was chosen.
    bool SelectDevice();

    // Opens the chosen device's port. Without a choice it takes the only device, or asks when
    // there are several. A device the port replaced (it asks when the chosen one is gone)
    // becomes the chosen one. OnTapiPortOpen follows from the event loop once the port is usable.
    // Throws PlatformError: ecPortNotAssigned without a port, ecNoPortSelected when there is no
    // device or the user cancels, and the port's own opening errors.
    void ConfigAndOpen();
    // Hangs up by dropping DTR, closes the port and raises OnTapiPortClose from the event loop.
    // True when a call was ended; false when the port was not open.
    bool CancelCall();

    // The number in the form a modem dials: digits and dial modifiers only. Anything else
    // (blanks, hyphens, brackets, letters, and above all ';' and '\r') is left out, so a number
    // from outside can never end or add to the dial command.
    static std::string TranslateAddress(const std::string& number);

    // Waiting to answer incoming calls: this system only sends.
    bool Answering() const { return false; }

    using TTapiEvent = std::function<void(TApdTapiDevice*)>;
    TTapiEvent OnTapiPortOpen;
    TTapiEvent OnTapiPortClose;
    TTapiEvent OnTapiStatus;

    // Asks the user to choose among `devices` (the current choice preselected); nothing when
    // cancelled. The front end installs the device selection dialog.
    using DeviceChooser =
        std::function<std::optional<std::string>(const std::vector<TDeviceInfo>& devices, const std::string& current)>;
    static void SetDefaultDeviceChooser(DeviceChooser chooser);
    void SetDeviceChooser(DeviceChooser chooser) { chooser_ = std::move(chooser); }

protected:
    void Notification(TApdBaseComponent* component, TOperation operation) override;

private:
    DeviceChooser chooser() const;
    std::string pathOf(const std::string& name, const std::vector<TDeviceInfo>& devices) const;
    void raiseLater(TTapiEvent TApdTapiDevice::*event);

    TApdComPort* comPort_ = nullptr;
    std::string selectedDevice_;
    std::function<std::vector<TDeviceInfo>()> source_;
    DeviceChooser chooser_;
    std::unique_ptr<QObject> context_;
};
