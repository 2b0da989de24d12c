/*
 * Holds the recipient entries in memory and mirrors each edit into the stored FaxList text under
 * the program's key. Append, Modify and Delete each reread the stored pairs, change them and write
 * them back. Only then do they change entries_, with the matching model signals, so a write that
 * throws leaves the view untouched. StoredPair links each entry to its position in the stored
 * text. Delete shifts the later links down, while TakeOff leaves them, since the stored pair
 * stays.
 */
#include "app/faxlistmodel.h"

#include "app/recipients.h"
#include "platform/settings/registry.h"

namespace {

const QString kKey = QStringLiteral("Software\\RUV\\Telvane");
const QString kFaxList = QStringLiteral("FaxList");

// Only complete pairs are kept: a half pair or stray text at the end would otherwise swallow a
// new recipient's phone number.
std::vector<TStoredPair> readPairs(TRegistry& reg)
{
    return ParseStoredFaxList(reg.ReadString(kFaxList));
}

} // namespace

int TFaxListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : Count();
}

QVariant TFaxListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !valid(index.row()))
        return {};
    const TEntry& e = entries_[static_cast<size_t>(index.row())];
    return ListLine(e.Phone, e.Name, e.CutLine);
}

QString TFaxListModel::EntryText(int row) const
{
    if (!valid(row))
        return {};
    const TEntry& e = entries_[static_cast<size_t>(row)];
    return FaxEntry(e.Phone, e.Name);
}

QStringList TFaxListModel::EntryTexts() const
{
    QStringList texts;
    for (int row = 0; row < Count(); ++row)
        texts << EntryText(row);
    return texts;
}

bool TFaxListModel::Load()
{
    TRegistry reg;
    reg.OpenKey(kKey, true);
    const QString stored = reg.ReadString(kFaxList);
    // An empty stored value returns false with entries_ left as it was, not cleared.
    if (stored.isEmpty())
        return false;
    const std::vector<TStoredPair> pairs = ParseStoredFaxList(stored);
    beginResetModel();
    entries_.clear();
    for (size_t k = 0; k < pairs.size(); ++k)
        entries_.push_back({pairs[k].phone, pairs[k].name, false, static_cast<int>(k)});
    endResetModel();
    return true;
}

void TFaxListModel::Append(const QString& phone, const QString& name)
{
    // Stored first: a recipient the store refused must not show in the list.
    TRegistry reg;
    reg.OpenKey(kKey, true);
    std::vector<TStoredPair> pairs = readPairs(reg);
    pairs.push_back({phone, name});
    reg.WriteString(kFaxList, StoredFaxListText(pairs));
    // The new row goes at the end, as its pair went to the end of the stored text, so its link is
    // the last pair index.
    beginInsertRows({}, Count(), Count());
    entries_.push_back({phone, name, true, static_cast<int>(pairs.size()) - 1});
    endInsertRows();
}

void TFaxListModel::Modify(int row, const QString& phone, const QString& name)
{
    if (!valid(row))
        return;
    TEntry& e = entries_[static_cast<size_t>(row)];
    TRegistry reg;
    reg.OpenKey(kKey, true);
    std::vector<TStoredPair> pairs = readPairs(reg);
    // When the link lies outside the stored pairs, the store is written back unchanged and only
    // the listed entry changes.
    if (e.StoredPair >= 0 && e.StoredPair < static_cast<int>(pairs.size()))
        pairs[static_cast<size_t>(e.StoredPair)] = {phone, name};
    reg.WriteString(kFaxList, StoredFaxListText(pairs));
    e = {phone, name, true, e.StoredPair};
    emit dataChanged(index(row), index(row));
}

void TFaxListModel::Delete(int row)
{
    if (!valid(row))
        return;
    const int pair = entries_[static_cast<size_t>(row)].StoredPair;
    TRegistry reg;
    reg.OpenKey(kKey, true);
    std::vector<TStoredPair> pairs = readPairs(reg);
    if (pair >= 0 && pair < static_cast<int>(pairs.size()))
        pairs.erase(pairs.begin() + pair);
    reg.WriteString(kFaxList, StoredFaxListText(pairs));
    TakeOff(row);
    for (TEntry& e : entries_)
        if (e.StoredPair > pair)
            --e.StoredPair;
}

void TFaxListModel::TakeOff(int row)
{
    if (!valid(row))
        return;
    beginRemoveRows({}, row, row);
    entries_.erase(entries_.begin() + row);
    endRemoveRows();
}
