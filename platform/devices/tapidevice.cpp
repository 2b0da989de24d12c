#include "platform/devices/tapidevice.h"

#include "base/adexcept_codes.h"
#include "platform/messaging/eventtimer.h"
#include "platform/platformerror.h"
#include "platform/serial/comport.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <cerrno>
#include <mutex>

namespace {

// How long DTR stays off so that the modem hangs up before the port closes.
constexpr std::int64_t HangupDtrMs = 250;

std::mutex chooserMutex;
TApdTapiDevice::DeviceChooser& defaultChooser()
{
    static TApdTapiDevice::DeviceChooser chooser;
    return chooser;
}

} // namespace

TApdTapiDevice::TApdTapiDevice(TApdBaseComponent* owner)
    : TApdBaseComponent(owner), context_(std::make_unique<QObject>())
{}

TApdTapiDevice::~TApdTapiDevice() = default;

void TApdTapiDevice::SetDefaultDeviceChooser(DeviceChooser chooser)
{
    std::lock_guard lock(chooserMutex);
    defaultChooser() = std::move(chooser);
}

TApdTapiDevice::DeviceChooser TApdTapiDevice::chooser() const
{
    if (chooser_)
        return chooser_;
    std::lock_guard lock(chooserMutex);
    return defaultChooser();
}

void TApdTapiDevice::SetComPort(TApdComPort* port)
{
    if (port == comPort_)
        return;
    if (comPort_)
        RemoveFreeNotification(comPort_);
    comPort_ = port;
    if (comPort_)
        FreeNotification(comPort_);
}

void TApdTapiDevice::Notification(TApdBaseComponent* component, TOperation operation)
{
    TApdBaseComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == comPort_)
        comPort_ = nullptr;
}

std::vector<TDeviceInfo> TApdTapiDevice::Devices() const
{
    return source_ ? source_() : ListDevices();
}

bool TApdTapiDevice::SelectDevice()
{
    const auto choose = chooser();
    if (!choose)
        return false;
    const auto chosen = choose(Devices(), selectedDevice_);
    if (!chosen)
        return false;
    selectedDevice_ = *chosen;
    return true;
}

std::string TApdTapiDevice::pathOf(const std::string& name, const std::vector<TDeviceInfo>& devices) const
{
    for (const TDeviceInfo& device : devices)
        if (device.Name == name || device.Path == name)
            return device.Path;
    // A device that is not listed (yet) may still be named by its path.
    return !name.empty() && name.front() == '/' ? name : std::string();
}

void TApdTapiDevice::ConfigAndOpen()
{
    if (!comPort_)
        throw PlatformError(ecPortNotAssigned, 0, "No serial port component is attached to the line device");
    const std::vector<TDeviceInfo> devices = Devices();
    if (selectedDevice_.empty()) {
        if (devices.empty())
            throw PlatformError(ecNoPortSelected, 0,
                                "No modem was found: no serial device and no virtual modem is configured");
        if (devices.size() == 1)
            selectedDevice_ = devices.front().Name;
        else if (!SelectDevice())
            throw PlatformError(ecNoPortSelected, 0, "No modem was selected");
    }
    const std::string path = pathOf(selectedDevice_, devices);
    if (path.empty())
        throw PlatformError(ecBadId, ENODEV, "The modem \"" + selectedDevice_ + "\" is not available");
    if (!comPort_->Open()) {
        comPort_->SetDeviceName(path);
        comPort_->SetOpen(true);
        // The port asked for another device when this one was gone: the user's answer is the
        // modem chosen from now on.
        if (comPort_->DeviceName() != path)
            selectedDevice_ = comPort_->DeviceName();
    }
    raiseLater(&TApdTapiDevice::OnTapiPortOpen);
}

bool TApdTapiDevice::CancelCall()
{
    if (!comPort_ || !comPort_->Open())
        return false;
    if (TApdBaseDispatcher* port = comPort_->GetDispatcher()) {
        port->SetDtr(false);
        DelayMs(HangupDtrMs);
    }
    comPort_->SetOpen(false);
    raiseLater(&TApdTapiDevice::OnTapiPortClose);
    return true;
}

void TApdTapiDevice::raiseLater(TTapiEvent TApdTapiDevice::*event)
{
    auto raise = [this, event] {
        if (const TTapiEvent handler = this->*event)
            handler(this);
    };
    // Without an application object (a tool without windows) there is no loop to come from.
    if (!QCoreApplication::instance())
        raise();
    else
        QMetaObject::invokeMethod(context_.get(), raise, Qt::QueuedConnection);
}

std::string TApdTapiDevice::TranslateAddress(const std::string& number)
{
    std::string dialable;
    for (char c : number) {
        const bool digit = c >= '0' && c <= '9';
        // '+' (international), '*' '#' (tones), ',' (pause), 'W' (wait for dial tone),
        // '!' (flash), '@' (wait for quiet). Tone or pulse is the dialler's choice, not the
        // number's.
        const bool modifier = c == '*' || c == '#' || c == ',' || c == 'W' || c == 'w' || c == '!' || c == '@'
                              || (c == '+' && dialable.empty());
        if (digit || modifier)
            dialable += c;
    }
    return dialable;
}
