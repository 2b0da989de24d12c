/*
 * Wraps QListView over the recipient model with list-box style calls; each row is column 0 of the
 * model, and the current line and the selection are tracked apart, so currentRow and SelectedRow
 * can differ.
 */
#include "app/faxlistbox.h"

#include "app/faxlistmodel.h"

TFaxListBox::TFaxListBox(TFaxListModel* model, QWidget* parent) : QListView(parent)
{
    setModel(model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

int TFaxListBox::count() const
{
    return model()->rowCount();
}

int TFaxListBox::currentRow() const
{
    return currentIndex().row();
}

void TFaxListBox::setCurrentRow(int row)
{
    setCurrentIndex(row < 0 ? QModelIndex() : model()->index(row, 0));
}

int TFaxListBox::SelectedRow() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    // With single selection at most one index is selected, so the first one is the line.
    return selected.isEmpty() ? -1 : selected.first().row();
}

QString TFaxListBox::text(int row) const
{
    return model()->index(row, 0).data().toString();
}
