/*
 * Imitates registry keys with INI files through QSettings. A key "Software\A\B\rest" maps to
 * A/B.conf under the user's configuration folder, with the remaining parts as a settings group.
 * OpenKey holds one QSettings for the open key. Every write or delete syncs at once and throws
 * ERegistryException when the sync reports an error. Integers are stored as "dword:" plus eight
 * hex digits, and strings get an "sz:" prefix only when they need one, so the two types can be
 * told apart on reading.
 */
#include "platform/registry.h"

#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace {

// "dword:" and eight hex digits marks an integer; a string that happens to begin with one of the
// markers is stored behind "sz:", so that every string reads back as it was written.
const QString kDwordMarker = QStringLiteral("dword:");
const QString kStringMarker = QStringLiteral("sz:");

bool isDword(const QString& text)
{
    // Exactly eight hex digits are required, so "dword:ff" reads as a plain string.
    static const QRegularExpression pattern(QStringLiteral("^dword:[0-9a-fA-F]{8}$"));
    return pattern.match(text).hasMatch();
}

QString invalidType(const QString& name)
{
    return QStringLiteral("Invalid data type for '%1'").arg(name);
}

struct KeyPath {
    QString file;
    QString group;
};

KeyPath splitKey(const QString& key)
{
    // Empty parts are skipped, so doubled backslashes change nothing. "Software\A\B\C\D" gives
    // file A/B.conf and group C/D. Fewer than three parts, or a first part other than Software,
    // gives an empty file name.
    QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.size() < 3 || parts[0].compare(QLatin1String("Software"), Qt::CaseInsensitive) != 0)
        return {};
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    KeyPath path;
    path.file = root + QLatin1Char('/') + parts[1] + QLatin1Char('/') + parts[2] + QStringLiteral(".conf");
    path.group = parts.mid(3).join(QLatin1Char('/'));
    return path;
}

// Other programs may write a value with a bare comma, which the settings reader splits.
QString asText(const QVariant& value)
{
    // Rebuilds text that QSettings split at commas into a list, putting ", " between the parts.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

} // namespace

TRegistry::TRegistry() = default;
TRegistry::~TRegistry() = default;

QString TRegistry::FileForKey(const QString& key) { return splitKey(key).file; }

bool TRegistry::OpenKey(const QString& key, bool canCreate)
{
    // The previous key is closed first, so a failed open leaves no key open.
    CloseKey();
    const KeyPath path = splitKey(key);
    if (path.file.isEmpty()) {
        if (canCreate)
            throw ERegistryException(QStringLiteral("Failed to create key %1").arg(key).toStdString());
        return false;
    }
    auto settings = std::make_unique<QSettings>(path.file, QSettings::IniFormat);
    if (!canCreate) {
        // Without canCreate, a key counts as existing only if it or one of its subgroups holds at
        // least one value.
        const bool exists = path.group.isEmpty()
            ? !settings->allKeys().isEmpty()
            : [&] {
                  settings->beginGroup(path.group);
                  const bool any = !settings->allKeys().isEmpty();
                  settings->endGroup();
                  return any;
              }();
        if (!exists)
            return false;
    }
    if (!path.group.isEmpty())
        settings->beginGroup(path.group);
    FSettings = std::move(settings);
    return true;
}

void TRegistry::CloseKey() { FSettings.reset(); }

void TRegistry::requireKey(const QString& name) const
{
    if (!FSettings)
        throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(name).toStdString());
}

void TRegistry::commit(const QString& name)
{
    // Writes to disk at once, so the status check reports this write's failure.
    FSettings->sync();
    if (FSettings->status() != QSettings::NoError)
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name).toStdString());
}

bool TRegistry::ValueExists(const QString& name) const
{
    return FSettings && FSettings->contains(name);
}

QString TRegistry::ReadString(const QString& name) const
{
    // A missing value, or no open key, gives an empty string rather than an error, unlike
    // ReadInteger.
    if (!ValueExists(name))
        return {};
    const QString text = asText(FSettings->value(name));
    // A stored integer is a different type here and throws rather than coming back as text.
    if (isDword(text))
        throw ERegistryException(invalidType(name).toStdString());
    if (text.startsWith(kStringMarker))
        return text.mid(kStringMarker.size());
    return text;
}

void TRegistry::WriteString(const QString& name, const QString& value)
{
    requireKey(name);
    // WriteString("dword:1") stores "sz:dword:1", and ReadString strips exactly one "sz:" to give
    // back "dword:1".
    const bool marked = value.startsWith(kDwordMarker) || value.startsWith(kStringMarker);
    FSettings->setValue(name, marked ? kStringMarker + value : value);
    commit(name);
}

int TRegistry::ReadInteger(const QString& name) const
{
    if (!ValueExists(name))
        throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(name).toStdString());
    const QString text = asText(FSettings->value(name));
    if (!isDword(text))
        throw ERegistryException(invalidType(name).toStdString());
    // Parsed as unsigned and cast back, so -1, stored as ffffffff, reads back as -1.
    return static_cast<int>(text.mid(kDwordMarker.size()).toUInt(nullptr, 16));
}

void TRegistry::WriteInteger(const QString& name, int value)
{
    requireKey(name);
    // Padded to eight hex digits so isDword accepts it: 255 becomes "dword:000000ff".
    const QString text = kDwordMarker
        + QStringLiteral("%1").arg(static_cast<quint32>(value), 8, 16, QLatin1Char('0'));
    FSettings->setValue(name, text);
    commit(name);
}

bool TRegistry::DeleteValue(const QString& name)
{
    // Returns false, without touching the file, when the value or the open key is missing.
    if (!ValueExists(name))
        return false;
    FSettings->remove(name);
    commit(name);
    return true;
}
