#pragma once

#include <QListView>

class TFaxListModel;

// The main window's list box: a single-selection view of the recipient list, one line per entry,
// with the few list-box calls the window makes.
class TFaxListBox : public QListView
{
    Q_OBJECT
public:
    TFaxListBox(TFaxListModel* model, QWidget* parent);

    int count() const;
    // The current line, -1 when there is none.
    int currentRow() const;
    // Makes `row` current and selected; -1 leaves no line current.
    void setCurrentRow(int row);
    // The selected line, -1 when none is selected.
    int SelectedRow() const;
    QString text(int row) const;
};
