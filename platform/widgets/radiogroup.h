#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QGridLayout;

// A framed group of radio buttons addressed by index: the item texts and the index of the
// selected item (-1: none). Items fill `Columns` columns, top to bottom.
class TRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget* parent = nullptr);

    void SetItems(const QStringList& items);
    QStringList Items() const;
    int ItemCount() const;
    void SetItem(int index, const QString& text);

    int ItemIndex() const;
    // An index below -1 selects nothing; one past the last item selects the last one.
    void SetItemIndex(int index);

    void SetColumns(int columns);
    int Columns() const { return FColumns; }

signals:
    void ItemIndexChanged(int index);

private:
    void relayout();

    QButtonGroup* FButtons;
    QGridLayout* FLayout;
    int FColumns = 1;
};
