#pragma once

#include <string>

// Why a modem's device cannot be used, found out without opening it, so that a dialog can warn
// while the user types a path and a failed open can say why.
enum class TDeviceProblem { None, Missing, NotTerminal, NotPermitted, Busy };

struct TDeviceCheck {
    TDeviceProblem Problem = TDeviceProblem::None;
    // Busy: the holder named by the device's lock file ("process 1234 (efax)") and that file;
    // both empty when no lock file names one.
    std::string Holder;
    std::string LockFile;
};

TDeviceCheck CheckDevice(const std::string& path);

// The group whose members may open `path` ("dialout" when it cannot be found out).
std::string DeviceGroup(const std::string& path);
