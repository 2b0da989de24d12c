#include "app/telvane2.h"

#include "app/captions.h"
#include "app/forms.h"
#include "app/telvane3.h"
#include "platform/widgets/exceptiondisplay.h"
#include "platform/widgets/radiogroup.h"
#include "platform/widgets/tag.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TtvSetup::TtvSetup(TtvForms& forms)
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                           | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowCloseButtonHint),
      FForms(forms)
{
    setObjectName(QStringLiteral("tvSetup"));
    SetTag(this, 400);

    EnhText = new QCheckBox(this);
    Label1 = new QLabel(this);
    tvModemInit = new QLineEdit(this);
    tvFaxClass = new TRadioGroup(this);
    tvFaxClass->SetItems(QStringList(4, QString()));
    tvFaxClass->SetItemIndex(0);
    Label4 = new QLabel(this);
    tvDialPrefix = new QLineEdit(this);
    tvSelectComPort = new QPushButton(this);
    tvOption = new QPushButton(this);
    Label5 = new QLabel(this);
    tvDialAttempts = new QLineEdit(QStringLiteral("5"), this);
    Label6 = new QLabel(this);
    tvRetryWait = new QLineEdit(QStringLiteral("30"), this);
    flAction = new QPushButton(this);
    flCancel = new QPushButton(this);
    SetTag(EnhText, 401);
    SetTag(Label1, 402);
    SetTag(tvFaxClass, 403);
    SetTag(Label4, 408);
    SetTag(tvSelectComPort, 409);
    SetTag(tvOption, 410);
    SetTag(Label5, 411);
    SetTag(Label6, 412);
    SetTag(flAction, 413);
    SetTag(flCancel, 414);
    Label1->setBuddy(tvModemInit);
    Label4->setBuddy(tvDialPrefix);
    Label5->setBuddy(tvDialAttempts);
    Label6->setBuddy(tvRetryWait);
    flAction->setDefault(true);
    for (QPushButton* b : {tvSelectComPort, tvOption, flCancel})
        b->setAutoDefault(false);
    tvModemInit->setMinimumWidth(fontMetrics().averageCharWidth() * 36);

    auto* dial = new QGridLayout;
    dial->addWidget(Label4, 0, 0);
    dial->addWidget(tvDialPrefix, 0, 1);
    dial->addWidget(Label5, 1, 0);
    dial->addWidget(tvDialAttempts, 1, 1);
    dial->addWidget(Label6, 2, 0);
    dial->addWidget(tvRetryWait, 2, 1);
    dial->setRowStretch(3, 1);

    auto* middle = new QHBoxLayout;
    middle->addWidget(tvFaxClass);
    middle->addLayout(dial, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(tvSelectComPort);
    buttons->addWidget(tvOption);
    buttons->addStretch();
    buttons->addWidget(flAction);
    buttons->addWidget(flCancel);

    auto* main = new QVBoxLayout(this);
    main->addWidget(Label1);
    main->addWidget(tvModemInit);
    main->addLayout(middle);
    main->addWidget(EnhText);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);

    // Loading and storing the values comes with the stored settings; for now OK and Cancel
    // close the dialog, which in setup-only mode ends the program.
    connect(flAction, &QPushButton::clicked, this, &QDialog::accept);
    connect(flCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(tvOption, &QPushButton::clicked, this, Guarded([this] { tvOptionClick(); }));
}

void TtvSetup::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        LoadCaptions(this, {TCaptionClass::Button, TCaptionClass::Label, TCaptionClass::CheckBox,
                            TCaptionClass::RadioGroup});
        adjustSize();
    }
    QDialog::showEvent(event);
}

void TtvSetup::tvOptionClick()
{
    if (FForms.tvOptionForm)
        FForms.tvOptionForm->exec();
}
