#include "app/devicepermission.h"

#include "base/edition.h"
#include "platform/settings/stringtable.h"

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <vector>

namespace {

// The group that owns `path`: the one whose members may use the device.
QString deviceGroup(const std::string& path)
{
    struct stat st {
    };
    if (::stat(path.c_str(), &st) != 0)
        return QStringLiteral("dialout");
    std::vector<char> buffer(16384);
    struct group entry {
    };
    struct group* found = nullptr;
    if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QStringLiteral("dialout");
    return QString::fromLocal8Bit(found->gr_name);
}

} // namespace

QString DevicePermissionMessage(const std::string& devicePath)
{
    return LoadStr(StringBase() + 601).arg(QString::fromStdString(devicePath), deviceGroup(devicePath));
}

bool IsPermissionError(int osError)
{
    return osError == EACCES || osError == EPERM;
}

QString DeviceOpenMessage(const std::string& reason)
{
    return LoadStr(StringBase() + 604).arg(QString::fromStdString(reason));
}
