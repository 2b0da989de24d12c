/*
 * Keeps a process-wide map from handles to dispatchers behind one mutex, so each call sees the
 * table whole. RegisterPort takes the lowest unused handle, so a handle freed by UnregisterPort is
 * given out again.
 */
#include "platform/serial/porttable.h"

#include <map>
#include <mutex>

namespace {

std::mutex tableMutex;
std::map<int, TApdBaseDispatcher*>& table()
{
    static std::map<int, TApdBaseDispatcher*> ports;
    return ports;
}

constexpr int MaxPortHandle = 32767;

} // namespace

int RegisterPort(TApdBaseDispatcher* port)
{
    std::lock_guard lock(tableMutex);
    auto& ports = table();
    // A linear scan; with handles 1, 2 and 3 taken, the next port gets 4.
    for (int handle = 1; handle <= MaxPortHandle; ++handle) {
        if (!ports.contains(handle)) {
            ports[handle] = port;
            return handle;
        }
    }
    return 0;
}

void UnregisterPort(int handle)
{
    std::lock_guard lock(tableMutex);
    table().erase(handle);
}

TApdBaseDispatcher* FindPort(int handle)
{
    std::lock_guard lock(tableMutex);
    const auto it = table().find(handle);
    return it == table().end() ? nullptr : it->second;
}
