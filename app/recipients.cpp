/*
 * Converts recipients between three forms: the stored line-feed text, the caret-joined entry text
 * and the padded list line. ParseStoredFaxList and StoredFaxListText undo each other for fields
 * without line feeds. StoredField ensures this by replacing breaks with blanks and cutting fields
 * to kMaxStoredField.
 */
#include "app/recipients.h"

namespace {

// Cuts without leaving half of a surrogate pair behind, also one that a field's own length
// limit left at the end.
QString leftChars(const QString& text, qsizetype n)
{
    QString left = text.left(n);
    // A high surrogate at the end is the first half of a character whose second half was cut off.
    if (!left.isEmpty() && left.back().isHighSurrogate())
        left.chop(1);
    return left;
}

} // namespace

std::vector<TStoredPair> ParseStoredFaxList(const QString& stored)
{
    std::vector<TStoredPair> pairs;
    qsizetype fieldStart = 0;
    int counter = 0;
    QString phone;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (stored[i] != QLatin1Char('\n'))
            continue;
        const QString field = stored.mid(fieldStart, i - fieldStart);
        // Even fields are phones and odd ones names: for "A\nB\nC\n" the only pair is (A, B), and
        // C waits as a phone that never completes.
        if (counter % 2 == 0)
            phone = field;
        else
            pairs.push_back({phone, field});
        ++counter;
        fieldStart = i + 1;
    }
    return pairs;
}

QString StoredFaxListText(const std::vector<TStoredPair>& pairs)
{
    QString text;
    for (const TStoredPair& p : pairs)
        text += p.phone + QLatin1Char('\n') + p.name + QLatin1Char('\n');
    return text;
}

QString StoredField(const QString& text)
{
    QString field = text;
    // CRLF is replaced first so that it becomes one blank, not two.
    field.replace(QLatin1String("\r\n"), QLatin1String(" "));
    field.replace(QLatin1Char('\n'), QLatin1Char(' '));
    field.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return leftChars(field, kMaxStoredField);
}

QString ListLine(const QString& phone, const QString& name, bool cut)
{
    const QString p = cut ? leftChars(phone, 30) : phone;
    const QString n = cut ? leftChars(name, 20) : name;
    return leftChars(p.leftJustified(30) + QLatin1Char(' ') + n.leftJustified(20), kMaxListLine);
}

QString FaxEntry(const QString& phone, const QString& name)
{
    return name.isEmpty() ? phone : phone + QLatin1Char('^') + name;
}

TStoredPair SplitFaxEntry(const QString& entry)
{
    const qsizetype caret = entry.indexOf(QLatin1Char('^'));
    if (caret < 0)
        return {entry, {}};
    return {entry.left(caret), entry.mid(caret + 1)};
}
