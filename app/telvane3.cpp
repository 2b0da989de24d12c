/*
 * Builds the options dialog with three two-item radio groups, stacked Position, Resolution, Width,
 * and OK and Cancel bit buttons on the right. The groups are created in one loop that assigns the
 * member pointers through references. No values are read or written here: TtvSetup::tvOptionClick
 * sets the group indexes before showing the dialog and reads them afterwards. Captions load on
 * each program-made show.
 */
#include "app/telvane3.h"

#include "app/captions.h"
#include "platform/widgets/bitbtn.h"
#include "platform/widgets/radiogroup.h"
#include "platform/widgets/tag.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

TtvOptionForm::TtvOptionForm()
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("tvOptionForm"));
    SetTag(this, 300);

    const struct {
        // This is a reference to the member pointer, so assigning g.group in the loop fills
        // PositionRadioGroup and the other two members.
        TRadioGroup*& group;
        int tag;
        int columns;
    } groups[] = {
        {PositionRadioGroup, 301, 2},
        {ResolutionRadioGroup, 304, 1},
        {WidthRadioGroup, 307, 1},
    };
    auto* main = new QVBoxLayout(this);
    for (const auto& g : groups) {
        g.group = new TRadioGroup(this);
        g.group->SetItems(QStringList(2, QString()));
        g.group->SetColumns(g.columns);
        g.group->SetItemIndex(0);
        SetTag(g.group, g.tag);
        main->addWidget(g.group);
    }
    OkBtn = new TBitBtn(this);
    CancelBtn = new TBitBtn(this);
    OkBtn->SetKind(TBitBtn::TBitBtnKind::bkOK);
    CancelBtn->SetKind(TBitBtn::TBitBtnKind::bkCancel);
    SetTag(OkBtn, 310);
    SetTag(CancelBtn, 311);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);
}

void TtvOptionForm::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        LoadCaptions(this, {TCaptionClass::BitBtn, TCaptionClass::RadioGroup});
        adjustSize();
    }
    QDialog::showEvent(event);
}
