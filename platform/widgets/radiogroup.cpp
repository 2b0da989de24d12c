/*
 * Shows a list of texts as exclusive radio buttons whose group ids are their indexes, so the
 * checked id is the item index and -1 means none. SetItems rebuilds the buttons and SetColumns
 * reflows them into a grid filled column by column.
 */
#include "platform/widgets/radiogroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

#include <algorithm>

TRadioGroup::TRadioGroup(QWidget* parent)
    : QGroupBox(parent), FButtons(new QButtonGroup(this)), FLayout(new QGridLayout(this))
{
    FButtons->setExclusive(true);
    // Toggling fires for the button going off and the one going on; only the latter emits.
    connect(FButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            emit ItemIndexChanged(ItemIndex());
    });
}

void TRadioGroup::SetItems(const QStringList& items)
{
    for (QAbstractButton* b : FButtons->buttons()) {
        FButtons->removeButton(b);
        // Old buttons are destroyed, so ids restart at 0 for the new list.
        delete b;
    }
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        FButtons->addButton(button, i);
    }
    relayout();
}

QStringList TRadioGroup::Items() const
{
    QStringList items;
    for (int i = 0; i < ItemCount(); ++i)
        items << FButtons->button(i)->text();
    return items;
}

int TRadioGroup::ItemCount() const
{
    return static_cast<int>(FButtons->buttons().size());
}

void TRadioGroup::SetItem(int index, const QString& text)
{
    if (QAbstractButton* b = FButtons->button(index))
        b->setText(text);
}

int TRadioGroup::ItemIndex() const
{
    return FButtons->checkedId();
}

void TRadioGroup::SetItemIndex(int index)
{
    // Out-of-range indexes are clamped: 7 with three items selects item 2, and any negative index
    // clears the selection.
    index = std::clamp(index, -1, ItemCount() - 1);
    if (index == ItemIndex())
        return;
    if (index < 0) {
        // An exclusive group never lets its last checked button go on its own.
        FButtons->setExclusive(false);
        for (QAbstractButton* b : FButtons->buttons())
            b->setChecked(false);
        FButtons->setExclusive(true);
        emit ItemIndexChanged(-1);
        return;
    }
    // Checking emits through the idToggled connection, so no explicit emit is needed here.
    FButtons->button(index)->setChecked(true);
}

void TRadioGroup::SetColumns(int columns)
{
    FColumns = std::max(1, columns);
    relayout();
}

void TRadioGroup::relayout()
{
    const int count = ItemCount();
    // Rows per column round up: 5 items in 2 columns give 3 rows, putting items 0-2 in column 0
    // and 3-4 in column 1.
    const int rows = (count + FColumns - 1) / FColumns;
    for (int i = 0; i < count; ++i) {
        QAbstractButton* b = FButtons->button(i);
        FLayout->removeWidget(b);
        FLayout->addWidget(b, rows ? i % rows : 0, rows ? i / rows : 0);
    }
}
