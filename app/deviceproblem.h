#pragma once

#include <QString>

#include <string>

class PlatformError;

// What a user who may not open the modem's device is told: the device and the group to join
// (the device's own group; "dialout" when it cannot be found out).
QString DevicePermissionMessage(const std::string& devicePath);

// What the user is told when the modem's device `devicePath` would not open with `error`: which
// device, why (not permitted, held by another program, gone), and what to do about it.
QString DeviceOpenProblem(const PlatformError& error, const std::string& devicePath);
