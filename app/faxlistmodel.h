#pragma once

#include <QAbstractListModel>
#include <QStringList>

#include <vector>

// The recipient list: one entry per recipient, which the list box shows as one line, kept in
// step with the stored value "FaxList". Each entry remembers which stored pair it came from, so
// Modify and Delete rewrite exactly that pair, also after entries were taken off the list alone
// (as the send run does with sent recipients). Store errors (ERegistryException) leave the list
// as it was.
class TFaxListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    // The list-box line of the entry (Qt::DisplayRole).
    QVariant data(const QModelIndex& index, int role) const override;

    int Count() const { return static_cast<int>(entries_.size()); }
    // "phone^name", or the phone alone.
    QString EntryText(int row) const;
    QStringList EntryTexts() const;

    // Reads the stored list. False when nothing is stored (then the list stays empty).
    bool Load();
    // Stores a new recipient at the end, then lists it.
    void Append(const QString& phone, const QString& name);
    // Rewrites entry `row`, stored and listed.
    void Modify(int row, const QString& phone, const QString& name);
    // Removes entry `row` from the store and the list.
    void Delete(int row);
    // Takes entry `row` off the list only; its stored pair stays.
    void TakeOff(int row);

private:
    struct TEntry {
        QString Phone;
        QString Name;
        bool CutLine;   // a line built after the dialog cuts its fields; one loaded at start-up does not
        int StoredPair; // index of its pair in the stored value
    };

    bool valid(int row) const { return row >= 0 && row < Count(); }

    std::vector<TEntry> entries_;
};
