/*
 * Turns a failure to open the modem's device into text for the user. The text is chosen first by
 * the operating system's error number and then by the error's own code. Permission errors name the
 * device and the group to join, and a missing device is named. For a device already open, the text
 * depends on whether CheckDevice finds a lock-file holder.
 */
#include "app/deviceproblem.h"

#include "app/stringids.h"
#include "base/adexcept_codes.h"
#include "platform/devices/devicecheck.h"
#include "platform/platformerror.h"

#include <cerrno>

QString DevicePermissionMessage(const std::string& devicePath)
{
    return EditionText(StringKey::DeviceNotPermitted)
        .arg(QString::fromStdString(devicePath), QString::fromStdString(DeviceGroup(devicePath)));
}

QString DeviceOpenProblem(const PlatformError& error, const std::string& devicePath)
{
    const QString device = QString::fromStdString(devicePath);
    switch (error.OsError()) {
    case EACCES:
    case EPERM: return DevicePermissionMessage(devicePath);
    case ENOENT:
    case ENXIO: return EditionText(StringKey::DeviceMissing).arg(device);
    default: break;
    }
    if (error.Code() == ecAlreadyOpen) {
        // The lock file names the holder; a program that only holds the device open does not.
        const TDeviceCheck check = CheckDevice(devicePath);
        if (!check.Holder.empty())
            return EditionText(StringKey::DeviceHeldByProcess)
                .arg(device, QString::fromStdString(check.Holder), QString::fromStdString(check.LockFile));
        return EditionText(StringKey::DeviceHeldByProgram).arg(device);
    }
    // Any other failure falls back to the exception's own text.
    return EditionText(StringKey::DeviceOpenFailed).arg(QString::fromUtf8(error.what()));
}
