#pragma once

#include <QString>

#include <vector>

// The recipient list's texts: the stored value (phone LF name LF, one pair per recipient), the
// in-memory entry ("phone^name", or the phone alone) and the list-box line.

struct TStoredPair {
    QString phone;
    QString name;
    bool operator==(const TStoredPair&) const = default;
};

// Longest stored field. Longer names (typed, or job texts of up to 254 characters) are cut to
// it before they reach any of the three lists, so the lists always agree.
constexpr int kMaxStoredField = 98;
// Longest list-box line.
constexpr int kMaxListLine = 99;

// The complete pairs of a stored value, in order. A trailing phone field without its name field
// and text after the last line feed give no pair.
std::vector<TStoredPair> ParseStoredFaxList(const QString& stored);
QString StoredFaxListText(const std::vector<TStoredPair>& pairs);

// A field as it may be stored: no line breaks (they would split the pair), at most 98 characters.
QString StoredField(const QString& text);

// "%-30s %-20s" of (phone, name); with `cut` the phone is cut to 30 and the name to 20 characters
// first (lines built after the dialog), without it they are padded only (lines built at start-up).
// Never longer than 99 characters.
QString ListLine(const QString& phone, const QString& name, bool cut);

// "phone^name", or the phone alone for an empty name; and back, split at the first "^".
QString FaxEntry(const QString& phone, const QString& name);
TStoredPair SplitFaxEntry(const QString& entry);
