#pragma once

#include <string>
#include <vector>

// The devices a modem can be reached through: serial ports the system has (real ports, USB
// modems and adapters) and configured virtual modems.
struct TDeviceInfo {
    std::string Name; // what the user sees: the by-id name of a USB device, else the tty name
    std::string Path; // what is opened
};

// Where the system describes its devices; tests point these at a fixture.
struct DeviceSources {
    std::string SysClassTty = "/sys/class/tty";
    std::string SerialById = "/dev/serial/by-id";
    std::string DevDir = "/dev";
};

// Serial devices backed by hardware: entries of /sys/class/tty with a device behind them, less
// the legacy 8250 ports that report no UART ("type" 0). Sorted by path.
std::vector<TDeviceInfo> ListSerialDevices(const DeviceSources& sources = {});

// Virtual modems configured in $TELVANE_DEVICES: entries separated by ";", each "Name=path" or a
// bare path (then the name is the path).
std::vector<TDeviceInfo> ListConfiguredModems();

// Configured modems first, then the serial devices (a path listed twice appears once).
std::vector<TDeviceInfo> ListDevices(const DeviceSources& sources = {});
