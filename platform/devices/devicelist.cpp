/*
 * Builds the list of modem devices from sysfs, the by-id symlink folder and an environment
 * variable. ListSerialDevices walks the tty class, drops entries with no hardware, and names each
 * one by its by-id link when there is one. ListConfiguredModems parses the configured entries.
 * ListDevices puts the configured entries first and adds serial devices whose paths are not
 * already listed.
 */
#include "platform/devices/devicelist.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

// A file that is missing or unreadable gives an empty string, so it never matches "0".
std::string firstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// tty name -> by-id name, from the symlinks of /dev/serial/by-id.
std::map<std::string, std::string> byIdNames(const std::string& folder)
{
    // Keyed by the filename of the link's target. For example, "usb-X-if00" pointing at
    // "../../ttyUSB0" gives "ttyUSB0" mapped to "usb-X-if00". When two links point at the same
    // tty, the one iterated last wins.
    std::map<std::string, std::string> names;
    std::error_code ec;
    // A missing folder sets ec and yields no entries. read_symlink clears ec again on success.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const fs::path target = fs::read_symlink(entry.path(), ec);
        if (!ec)
            names[target.filename().string()] = entry.path().filename().string();
    }
    return names;
}

} // namespace

std::vector<TDeviceInfo> ListSerialDevices(const DeviceSources& sources)
{
    const auto byId = byIdNames(sources.SerialById);
    std::vector<TDeviceInfo> devices;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(sources.SysClassTty, ec)) {
        const std::string name = entry.path().filename().string();
        // Consoles and pseudo-terminals have no device behind them.
        if (!fs::exists(entry.path() / "device", ec))
            continue;
        // The 8250 driver lists every possible legacy port; type 0 means no UART answers there.
        if (fs::exists(entry.path() / "type", ec) && firstLine(entry.path() / "type") == "0")
            continue;
        const auto id = byId.find(name);
        // The path is always DevDir plus the tty name, never the by-id link.
        devices.push_back({id != byId.end() ? id->second : name, (fs::path(sources.DevDir) / name).string()});
    }
    // Sorting compares whole path strings, so "/dev/ttyS0" comes before "/dev/ttyUSB0".
    std::sort(devices.begin(), devices.end(),
              [](const TDeviceInfo& a, const TDeviceInfo& b) { return a.Path < b.Path; });
    return devices;
}

std::vector<TDeviceInfo> ListConfiguredModems()
{
    std::vector<TDeviceInfo> modems;
    const char* config = std::getenv("TELVANE_DEVICES");
    if (!config)
        return modems;
    std::string rest = config;
    while (!rest.empty()) {
        // Example: "Fax=/dev/pts/3;;/dev/pts/4" gives {Fax, /dev/pts/3}, skips the empty item,
        // then gives {/dev/pts/4, /dev/pts/4}.
        const auto end = rest.find(';');
        const std::string item = rest.substr(0, end);
        rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
        if (item.empty())
            continue;
        const auto equals = item.find('=');
        // An item such as "Fax=" with nothing after the "=" is dropped.
        if (equals == std::string::npos)
            modems.push_back({item, item});
        else if (equals + 1 < item.size())
            modems.push_back({item.substr(0, equals), item.substr(equals + 1)});
    }
    return modems;
}

std::vector<TDeviceInfo> ListDevices(const DeviceSources& sources)
{
    std::vector<TDeviceInfo> devices = ListConfiguredModems();
    // A serial device whose path is already configured is skipped, so the configured name is the
    // one shown.
    for (TDeviceInfo& device : ListSerialDevices(sources))
        if (std::none_of(devices.begin(), devices.end(), [&](const TDeviceInfo& d) { return d.Path == device.Path; }))
            devices.push_back(std::move(device));
    return devices;
}
