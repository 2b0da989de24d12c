/*
 * Reads and deletes keys in an INI-style text file in the user's generic config directory, working
 * on the raw bytes so that untouched lines keep their exact form. load refuses missing,
 * unreadable, oversized or NUL-containing files. splitLines records each line's byte range and
 * decoded text, and findKey walks the sections to the first matching key. Reads cut the result to
 * the caller's size; a delete removes the matched line's bytes and saves the rest through
 * QSaveFile.
 */
#include "platform/settings/privateprofile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <optional>

namespace {

// Files larger than this are not job lists; they are left alone.
constexpr qint64 kMaxProfileBytes = 4 * 1024 * 1024;

struct Loaded {
    ProfileStatus status = ProfileStatus::Missing;
    QByteArray bytes;
};

Loaded load(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {ProfileStatus::Missing, {}};
    if (!file.open(QIODevice::ReadOnly))
        return {ProfileStatus::Unreadable, {}};
    // Refused by size before anything is read.
    if (file.size() > kMaxProfileBytes)
        return {ProfileStatus::NotText, {}};
    QByteArray bytes = file.readAll();
    // A NUL byte marks the file as not text.
    if (bytes.contains('\0'))
        return {ProfileStatus::NotText, {}};
    return {ProfileStatus::Ok, bytes};
}

// One line of the file without its line end ("\n" or "\r\n").
struct Line {
    qsizetype begin = 0; // offset of the first byte
    qsizetype end = 0;   // offset after the line end
    QString text;
};

std::vector<Line> splitLines(const QByteArray& bytes)
{
    std::vector<Line> lines;
    qsizetype pos = 0;
    // The last line counts even without "\n", and a trailing "\n" adds no empty line. "a=1\r\nb"
    // gives {0,5,"a=1"} and {5,7,"b"}.
    while (pos < bytes.size()) {
        qsizetype nl = bytes.indexOf('\n', pos);
        const qsizetype next = nl < 0 ? bytes.size() : nl + 1;
        qsizetype stop = nl < 0 ? bytes.size() : nl;
        // Only one '\r' directly before the '\n' is dropped.
        if (stop > pos && bytes[stop - 1] == '\r')
            --stop;
        // Offsets stay byte offsets into the file, so a delete removes exactly the line's original
        // bytes whatever the decoding did.
        lines.push_back({pos, next, QString::fromUtf8(bytes.mid(pos, stop - pos))});
        pos = next;
    }
    return lines;
}

std::optional<QString> sectionName(const QString& line)
{
    const QString t = line.trimmed();
    // A header is any trimmed line starting with '['. "[ Fax ]" names "Fax", and text after ']' is
    // ignored.
    if (!t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    // Without ']', the line is not a header and is read as an ordinary line.
    if (close < 0)
        return std::nullopt;
    return t.mid(1, close - 1).trimmed();
}

// The index of the line that holds `key` in `section`, and its value.
std::optional<std::pair<size_t, QString>> findKey(const std::vector<Line>& lines, const QString& section,
                                                  const QString& key)
{
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i].text;
        if (const auto name = sectionName(line)) {
            // Comparison is case-insensitive after trimming. A repeated header enters the section
            // again, and the first match wins.
            inSection = name->compare(section.trimmed(), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        // The key is the text before the first '='; lines without '=' are skipped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.left(eq).trimmed().compare(key.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        // One pair of matching quotes is removed: 'abc' gives abc, but "abc' stays as it is.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
            && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return std::make_pair(i, value);
    }
    return std::nullopt;
}

QString cut(const QString& text, int size)
{
    // size counts a terminator, like a C buffer: size 10 keeps at most 9 UTF-16 units, and size 0
    // or less gives an empty string.
    const int limit = size > 0 ? size - 1 : 0;
    if (text.size() <= limit)
        return text;
    qsizetype n = limit;
    // A high surrogate would lose its low half, so it is dropped too.
    if (n > 0 && text[n - 1].isHighSurrogate())
        --n; // never keep half a character
    return text.left(n);
}

} // namespace

QString privateProfilePath(const QString& fileName)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + fileName;
}

QString getPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue, int size,
                                const QString& fileName, ProfileStatus* status)
{
    const Loaded file = load(privateProfilePath(fileName));
    if (status)
        *status = file.status;
    // Any status other than Ok returns the default, cut in the same way.
    if (file.status != ProfileStatus::Ok)
        return cut(defaultValue, size);
    const auto found = findKey(splitLines(file.bytes), section, key);
    return cut(found ? found->second : defaultValue, size);
}

bool deletePrivateProfileKey(const QString& section, const QString& key, const QString& fileName, ProfileStatus* status)
{
    const QString path = privateProfilePath(fileName);
    const Loaded file = load(path);
    if (status)
        *status = file.status;
    if (file.status != ProfileStatus::Ok)
        return false;
    const auto lines = splitLines(file.bytes);
    const auto found = findKey(lines, section, key);
    // Returns false with status Ok when the file is fine but the key is absent.
    if (!found)
        return false;
    const Line& line = lines[found->first];
    QByteArray rest = file.bytes;
    // The line's end goes too, so no blank line is left behind.
    rest.remove(line.begin, line.end - line.begin);

    QSaveFile out(path);
    // QSaveFile leaves the file either complete or untouched. Any failure is reported as
    // Unreadable.
    if (!out.open(QIODevice::WriteOnly) || out.write(rest) != rest.size() || !out.commit()) {
        if (status)
            *status = ProfileStatus::Unreadable;
        return false;
    }
    return true;
}
