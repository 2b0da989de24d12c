#pragma once

#include "fax/convert/adfaxcvt.h"
#include "fax/engine/awabsfax.h"

#include <QString>

#include <optional>
#include <stdexcept>

class TRegistry;

// The key that holds the recipient list and every setting of the two dialogs.
inline const QString kSettingsKey = QStringLiteral("Software\\RUV\\Telvane");

// Raised when a stored number is not one; the exception display shows its message.
class EConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The text-to-integer conversion the number fields and stored numbers go through: blanks around
// the number, an optional sign and decimal digits that fit in 32 bits; nothing otherwise.
std::optional<int> TextToInt(const QString& text);

// The values a send run hands to the send and converter components, with the defaults for
// absent values and the corrections of out-of-range ones already made.
struct TStoredSettings {
    QString DialPrefix;
    QString ModemInit;
    quint16 DialAttempts = 5;
    quint16 DialRetryWait = 30;
    int FaxClassItem = 0; // 0 auto detect, 1 class 1, 2 class 2, 3 class 2.0
    bool EnhText = false;
    bool CenterImage = true;
    TFaxResolution Resolution = frNormal;
    TFaxWidth Width = fwNormal;
    // The line's coding and error correction (ECM when the remote offers it).
    TLineCoding LineCoding = TLineCoding::Auto;
    bool Ecm = true;
    QString Device; // the modem chosen in the settings dialog; empty: none chosen

    bool operator==(const TStoredSettings&) const = default;
};

// Reads the stored settings (creating the key when absent). Raises EConvertError for a stored
// dial-attempts or retry-wait text that is not a number and ERegistryException for a value of the
// wrong type.
TStoredSettings ReadStoredSettings();

// A stored radio item index; 0 when absent or outside 0 to `last`.
int StoredItemIndex(const TRegistry& reg, const QString& name, int last);

// The converter's share: resolution, width, centring, and the options every run uses.
void ApplyToConverter(const TStoredSettings& settings, TApdFaxConverter& converter);

// Stored value names.
namespace StoredName {
inline const QString DialPrefix = QStringLiteral("DialPrefix");
inline const QString ModemInit = QStringLiteral("ModemInit");
inline const QString DialAttempts = QStringLiteral("DialAttempts");
inline const QString RetryWait = QStringLiteral("RetryWait");
inline const QString FaxClass = QStringLiteral("FaxClass");
inline const QString EnhText = QStringLiteral("EnhText");
inline const QString Position = QStringLiteral("Position");
inline const QString Resolution = QStringLiteral("Resolution");
inline const QString FaxWidth = QStringLiteral("FaxWidth");
inline const QString Device = QStringLiteral("Device");
// The radio item of the line coding (0 auto, 1 MH, 2 MR, 3 MMR) and the ECM switch.
inline const QString LineCoding = QStringLiteral("LineCoding");
inline const QString Ecm = QStringLiteral("ECM");
// The main window's station ID and fax header, kept for the next start.
inline const QString StationID = QStringLiteral("StationID");
inline const QString FaxHeader = QStringLiteral("FaxHeader");
} // namespace StoredName

// Defaults of the two number fields, also what OK stores for an empty field.
inline const QString kDefaultDialAttempts = QStringLiteral("5");
inline const QString kDefaultRetryWait = QStringLiteral("30");
