/*
 * Gives the button its kind's icon and, for OK and Cancel, connects its click to accepting or
 * rejecting the enclosing dialog. The dialog is looked up when SetKind runs, so the button must
 * already sit in it then.
 */
#include "platform/widgets/bitbtn.h"

#include <QDialog>
#include <QStyle>

TBitBtn::TBitBtn(QWidget* parent) : QPushButton(parent) {}

void TBitBtn::SetKind(TBitBtnKind kind)
{
    FKind = kind;
    // Dropping the earlier connection first keeps a changed kind from both accepting and
    // rejecting.
    disconnect(FClose);
    auto* dialog = qobject_cast<QDialog*>(window());
    switch (kind) {
    case TBitBtnKind::bkCustom: setIcon({}); return;
    case TBitBtnKind::bkOK:
        setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
        setDefault(true);
        if (dialog)
            FClose = connect(this, &QPushButton::clicked, dialog, &QDialog::accept);
        return;
    case TBitBtnKind::bkCancel:
        setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
        if (dialog)
            FClose = connect(this, &QPushButton::clicked, dialog, &QDialog::reject);
        return;
    }
}
