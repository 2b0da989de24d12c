#pragma once

#include <QString>

#include <string>

// What a user who may not open the modem's device is told: the device and the group to join
// (the device's own group; "dialout" when it cannot be found out).
QString DevicePermissionMessage(const std::string& devicePath);

// True for an error number that means the user lacks the right to open a device.
bool IsPermissionError(int osError);

// What to tell the user when the modem's device cannot be opened for another reason: `reason`
// (which names the device), then what to do about it.
QString DeviceOpenMessage(const std::string& reason);
