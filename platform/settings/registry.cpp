#include "platform/settings/registry.h"

#include "base/adexcept_codes.h"

#include <QFile>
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
    QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.size() < 3 || parts[0].compare(QLatin1String("Software"), Qt::CaseInsensitive) != 0)
        return {};
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    KeyPath path;
    path.file = root + QLatin1Char('/') + parts[1] + QLatin1Char('/') + parts[2] + QStringLiteral(".conf");
    path.group = parts.mid(3).join(QLatin1Char('/'));
    return path;
}

std::string text(const QString& message)
{
    return message.toStdString();
}

QList<QByteArray> fileLines(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().split('\n');
}

// Why a rewrite of `file` would lose something the settings reader did not take in, or "". The
// file's lines are looked at here: the reader's own status is not to be trusted for this, as it
// keeps files it has read once and does not report their errors to later readers.
QString unwritableReason(const QSettings& settings, const QString& file)
{
    settings.allKeys(); // the file is read on first use; its status is known only then
    if (settings.status() == QSettings::FormatError)
        return QStringLiteral("it has lines the settings reader does not understand");
    for (const QByteArray& line : fileLines(file)) {
        const QByteArray t = line.trimmed();
        if (t.startsWith(';') || t.startsWith('#'))
            return QStringLiteral("its comment lines would be lost");
        const bool section = t.startsWith('[') && t.contains(']');
        if (!t.isEmpty() && !section && !t.contains('='))
            return QStringLiteral("it has lines the settings reader does not understand");
    }
    return {};
}

} // namespace

TRegistry::TRegistry() = default;
TRegistry::~TRegistry() = default;

QString TRegistry::FileForKey(const QString& key)
{
    return splitKey(key).file;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate)
{
    CloseKey();
    const KeyPath path = splitKey(key);
    if (path.file.isEmpty()) {
        if (canCreate)
            throw ERegistryException(ecIniWrite, text(QStringLiteral("Failed to create key %1").arg(key)));
        return false;
    }
    auto settings = std::make_unique<QSettings>(path.file, QSettings::IniFormat);
    if (!canCreate) {
        const bool exists = path.group.isEmpty() ? !settings->allKeys().isEmpty() : [&] {
            settings->beginGroup(path.group);
            const bool any = !settings->allKeys().isEmpty();
            settings->endGroup();
            return any;
        }();
        if (!exists)
            return false;
    }
    // Decided now, from what was read, so that no write is attempted on a file that it would damage.
    FUnwritableReason = unwritableReason(*settings, path.file);
    if (!path.group.isEmpty())
        settings->beginGroup(path.group);
    FSettings = std::move(settings);
    FFile = path.file;
    FGroup = path.group;
    return true;
}

void TRegistry::CloseKey()
{
    FSettings.reset();
    FFile.clear();
    FGroup.clear();
    FUnwritableReason.clear();
}

void TRegistry::requireWritable(const QString& name)
{
    if (!FSettings)
        throw ERegistryException(ecIniWrite, text(QStringLiteral("Failed to set data for '%1'").arg(name)));
    if (!FUnwritableReason.isEmpty())
        throw ERegistryException(ecIniWrite,
                                 text(QStringLiteral("The settings file %1 was not changed: %2. Correct or remove it, "
                                                     "then try again.")
                                          .arg(FFile, FUnwritableReason)));
    keepListsAsWritten();
}

void TRegistry::commit(const QString& name)
{
    FSettings->sync();
    if (FSettings->status() != QSettings::NoError)
        throw ERegistryException(ecIniWrite,
                                 text(QStringLiteral("Failed to set data for '%1' in %2").arg(name, FFile)));
}

// A value that another program wrote with bare commas, which the settings reader splits into a
// list: the text of its line as written (outer blanks dropped), so that "Smith,John" stays so.
QString TRegistry::rawText(const QString& key) const
{
    const QVariant value = FSettings->value(key);
    if (value.typeId() != QMetaType::QStringList)
        return value.toString();
    const QString full = FSettings->group().isEmpty() ? key : FSettings->group() + QLatin1Char('/') + key;
    const qsizetype slash = full.lastIndexOf(QLatin1Char('/'));
    const QByteArray section = slash < 0 ? QByteArray("General") : full.left(slash).toUtf8();
    const QByteArray name = full.mid(slash + 1).toUtf8();
    bool inSection = section == "General";
    for (const QByteArray& line : fileLines(FFile)) {
        const QByteArray t = line.trimmed();
        if (t.startsWith('[')) {
            inSection = t == "[" + section + "]";
            continue;
        }
        const qsizetype eq = t.indexOf('=');
        if (!inSection || eq < 0 || t.left(eq).trimmed() != name)
            continue;
        const QByteArray raw = t.mid(eq + 1).trimmed();
        // Quotes and escapes are the reader's to undo; only a plain text is taken as written.
        if (!raw.contains('"') && !raw.contains('\\'))
            return QString::fromUtf8(raw);
    }
    return value.toStringList().join(QLatin1Char(','));
}

// The settings writer would store such a list back as "a, b": store it as the text it was.
void TRegistry::keepListsAsWritten()
{
    const QString group = FSettings->group();
    while (!FSettings->group().isEmpty())
        FSettings->endGroup();
    for (const QString& key : FSettings->allKeys())
        if (FSettings->value(key).typeId() == QMetaType::QStringList)
            FSettings->setValue(key, rawText(key));
    if (!group.isEmpty())
        FSettings->beginGroup(group);
}

bool TRegistry::ValueExists(const QString& name) const
{
    return FSettings && FSettings->contains(name);
}

QString TRegistry::ReadString(const QString& name) const
{
    if (!ValueExists(name))
        return {};
    const QString value = rawText(name);
    if (isDword(value))
        throw ERegistryException(ecIniRead, text(invalidType(name)));
    if (value.startsWith(kStringMarker))
        return value.mid(kStringMarker.size());
    return value;
}

void TRegistry::WriteString(const QString& name, const QString& value)
{
    requireWritable(name);
    const bool marked = value.startsWith(kDwordMarker) || value.startsWith(kStringMarker);
    FSettings->setValue(name, marked ? kStringMarker + value : value);
    commit(name);
}

int TRegistry::ReadInteger(const QString& name) const
{
    if (!ValueExists(name))
        throw ERegistryException(ecIniRead, text(QStringLiteral("Failed to get data for '%1'").arg(name)));
    const QString value = rawText(name);
    if (!isDword(value))
        throw ERegistryException(ecIniRead, text(invalidType(name)));
    return static_cast<int>(value.mid(kDwordMarker.size()).toUInt(nullptr, 16));
}

void TRegistry::WriteInteger(const QString& name, int value)
{
    requireWritable(name);
    const QString dword = kDwordMarker + QStringLiteral("%1").arg(static_cast<quint32>(value), 8, 16, QLatin1Char('0'));
    FSettings->setValue(name, dword);
    commit(name);
}

bool TRegistry::DeleteValue(const QString& name)
{
    if (!ValueExists(name))
        return false;
    requireWritable(name);
    FSettings->remove(name);
    commit(name);
    return true;
}
