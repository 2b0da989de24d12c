/*
 * Turns the device check's result for a path into a string table warning, filling in the device
 * path and, where the check knows them, the group or the program holding it.
 */
#include "platform/widgets/devicewarning.h"

#include "base/edition.h"
#include "platform/devices/devicecheck.h"
#include "platform/settings/stringtable.h"

namespace {

// Offsets added to StringBase() to pick each text; every text takes the device as %1, and the last
// two also take a second argument.
enum Key { Missing = 610, NotTerminal = 611, NotPermitted = 612, HeldBy = 613 };

QString text(int key)
{
    return LoadStr(StringBase() + key);
}

} // namespace

QString DeviceWarning(const std::string& path)
{
    const QString device = QString::fromStdString(path);
    const TDeviceCheck check = CheckDevice(path);
    switch (check.Problem) {
    case TDeviceProblem::None: return {};
    case TDeviceProblem::Missing: return text(Missing).arg(device);
    case TDeviceProblem::NotTerminal: return text(NotTerminal).arg(device);
    case TDeviceProblem::NotPermitted: return text(NotPermitted).arg(device, QString::fromStdString(DeviceGroup(path)));
    case TDeviceProblem::Busy: return text(HeldBy).arg(device, QString::fromStdString(check.Holder));
    }
    return {};
}
