/*
 * Turns the program's stored settings into a TStoredSettings and applies its image choices to a
 * fax converter. Absent values take defaults. A stored number must be plain decimal text, or
 * reading fails with EConvertError. Counts and list indices are brought into range before use.
 * ReadStoredSettings opens the settings key, creating it when absent; ApplyToConverter then uses
 * only the position, resolution and width read there.
 */
#include "app/storedsettings.h"

#include "platform/settings/registry.h"

#include <algorithm>
#include <limits>

namespace {

// The send component keeps both counts in 16 bits. A larger stored number is held at the top
// instead of wrapping: 65536 attempts must not become none.
quint16 bounded16(int value)
{
    // Example: a stored 70000 becomes 65535; callers map negative values to positive ones before
    // this.
    return static_cast<quint16>(std::min(value, int(std::numeric_limits<quint16>::max())));
}

// A stored number text; `fallback` when absent, EConvertError when it is not a number.
int storedNumber(const TRegistry& reg, const QString& name, int fallback, const char* what)
{
    if (!reg.ValueExists(name))
        return fallback;
    const QString text = reg.ReadString(name);
    const std::optional<int> value = TextToInt(text);
    if (!value)
        throw EConvertError(QStringLiteral("The stored %1 \"%2\" is not a number. Enter it again in the settings.")
                                .arg(QLatin1String(what), text)
                                .toStdString());
    return *value;
}

} // namespace

int StoredItemIndex(const TRegistry& reg, const QString& name, int last)
{
    if (!reg.ValueExists(name))
        return 0;
    const int item = reg.ReadInteger(name);
    // Out-of-range or negative indices fall back to item 0, the first choice.
    return item >= 0 && item <= last ? item : 0;
}

std::optional<int> TextToInt(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Text of blanks alone is not a number.
    if (trimmed.isEmpty())
        return std::nullopt;
    // Digits only: toInt would also let through blanks inside the number.
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        const bool sign = i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'));
        if (!sign && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return std::nullopt;
    }
    bool ok = false;
    const int value = trimmed.toInt(&ok, 10);
    // toInt still fails on values beyond int's range, such as "99999999999".
    return ok ? std::optional<int>(value) : std::nullopt;
}

TStoredSettings ReadStoredSettings()
{
    TRegistry reg;
    reg.OpenKey(kSettingsKey, true);
    TStoredSettings s;
    s.DialPrefix = reg.ReadString(StoredName::DialPrefix);
    s.ModemInit = reg.ReadString(StoredName::ModemInit);
    const int attempts = storedNumber(reg, StoredName::DialAttempts, 5, "number of dial attempts");
    // A negative attempt count means one attempt; an absent one means five.
    s.DialAttempts = bounded16(attempts < 0 ? 1 : attempts);
    const int wait = storedNumber(reg, StoredName::RetryWait, 30, "retry wait");
    // A negative wait goes back to the default 30, unlike attempts.
    s.DialRetryWait = bounded16(wait < 0 ? 30 : wait);
    s.FaxClassItem = StoredItemIndex(reg, StoredName::FaxClass, 3);
    s.EnhText = reg.ValueExists(StoredName::EnhText) && reg.ReadBool(StoredName::EnhText);
    s.CenterImage = StoredItemIndex(reg, StoredName::Position, 1) == 0;
    // Item 1 selects high resolution or the wide page; any other item the normal one.
    s.Resolution = StoredItemIndex(reg, StoredName::Resolution, 1) == 1 ? frHigh : frNormal;
    s.Width = StoredItemIndex(reg, StoredName::FaxWidth, 1) == 1 ? fwWide : fwNormal;
    s.Device = reg.ReadString(StoredName::Device);
    // The items are in the order of the coding's values.
    s.LineCoding = static_cast<TLineCoding>(StoredItemIndex(reg, StoredName::LineCoding, 3));
    // ECM is on unless the value exists and reads false.
    s.Ecm = !reg.ValueExists(StoredName::Ecm) || reg.ReadBool(StoredName::Ecm);
    return s;
}

void ApplyToConverter(const TStoredSettings& settings, TApdFaxConverter& converter)
{
    TFaxCvtOptionsSet options = converter.Options();
    if (settings.CenterImage)
        options |= coCenterImage;
    else
        options &= ~coCenterImage;
    converter.Resolution = settings.Resolution;
    // Double width is always cleared, and half height and frequent yielding always set, whatever
    // the converter had before.
    options &= ~coDoubleWidth;
    options |= coHalfHeight | coYieldOften;
    converter.SetOptions(options);
    converter.Width = settings.Width;
}
