/*
 * Builds the settings dialog in three steps: create the controls, lay them out, then connect them.
 * Every program-made showing reads each control's value from the kSettingsKey registry key, with
 * fallbacks for absent entries, then loads captions. OK writes every control and the chosen modem
 * back to that key and accepts; Cancel only rejects, so edits last only through OK. The Option
 * button drives the shared TtvOptionForm through ShowModal, seeding its radio groups from the
 * registry and writing them back only when that dialog is accepted. Error messages go through the
 * ShowMessage hook.
 */
#include "app/telvane2.h"

#include "app/captions.h"
#include "app/forms.h"
#include "app/storedsettings.h"
#include "app/stringids.h"
#include "app/telvane3.h"
#include "base/edition.h"
#include "platform/devices/tapidevice.h"
#include "platform/settings/registry.h"
#include "platform/settings/stringtable.h"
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
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      FForms(forms)
{
    setObjectName(QStringLiteral("tvSetup"));
    SetTag(this, 400);
    // The default hooks are a real exec and a message box parented to this dialog.
    ShowModal = [](QDialog& dialog) { return dialog.exec(); };
    ShowMessage = [this](const QString& text, TMessageIcon icon) { ShowMessageBox(this, text, icon); };
    ApdTapiDevice1 = std::make_unique<TApdTapiDevice>();
    ApdTapiDevice1->ShowTapiDevices = true;
    ApdTapiDevice1->ShowPorts = true;
    ApdTapiDevice1->EnableVoice = false;
    CreateControls();
    LayOutControls();
    ConnectControls();
}

void TtvSetup::CreateControls()
{
    EnhText = new QCheckBox(this);
    Label1 = new QLabel(this);
    tvModemInit = new QLineEdit(this);
    tvFaxClass = new TRadioGroup(this);
    // Four empty items give the group its four choices; index 0 holds until stored values are
    // loaded.
    tvFaxClass->SetItems(QStringList(4, QString()));
    tvFaxClass->SetItemIndex(0);
    Label4 = new QLabel(this);
    tvDialPrefix = new QLineEdit(this);
    tvSelectComPort = new QPushButton(this);
    tvDeviceName = new QLabel(this);
    tvOption = new QPushButton(this);
    Label5 = new QLabel(this);
    // The defaults are shown until the stored values replace them on each showing.
    tvDialAttempts = new QLineEdit(kDefaultDialAttempts, this);
    Label6 = new QLabel(this);
    tvRetryWait = new QLineEdit(kDefaultRetryWait, this);
    tvLineCoding = new TRadioGroup(this);
    tvLineCoding->SetItems(QStringList(4, QString()));
    tvLineCoding->SetColumns(2);
    tvLineCoding->SetItemIndex(0);
    tvEcm = new QCheckBox(this);
    // Checked matches what LoadValues uses when no Ecm value is stored.
    tvEcm->setChecked(true);
    flAction = new QPushButton(this);
    flCancel = new QPushButton(this);
    const std::pair<QWidget*, int> tags[] = {
        {EnhText, 401}, {Label1, 402}, {tvFaxClass, 403}, {Label4, 408},   {tvSelectComPort, 409}, {tvOption, 410},
        {Label5, 411},  {Label6, 412}, {flAction, 413},   {flCancel, 414}, {tvLineCoding, 417},    {tvEcm, 422}};
    for (const auto& [widget, tag] : tags)
        SetTag(widget, tag);
    Label1->setBuddy(tvModemInit);
    Label4->setBuddy(tvDialPrefix);
    Label5->setBuddy(tvDialAttempts);
    Label6->setBuddy(tvRetryWait);
    // OK is pressed by Enter in a field; a focused button is pressed by Enter itself.
    flAction->setDefault(true);
    for (QPushButton* b : {tvSelectComPort, tvOption, flAction, flCancel})
        b->setAutoDefault(true);
    tvModemInit->setMinimumWidth(fontMetrics().averageCharWidth() * 36);
    // Tab goes through the dialog from top to bottom, left to right.
    const QList<QWidget*> order{tvModemInit, tvFaxClass, tvDialPrefix,    tvDialAttempts, tvRetryWait, tvLineCoding,
                                tvEcm,       EnhText,    tvSelectComPort, tvOption,       flAction,    flCancel};
    // Chains each widget to the next: twelve widgets give eleven pairs. A disabled widget, such as
    // tvEcm while MMR is chosen, is skipped by Qt's focus navigation.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TtvSetup::LayOutControls()
{
    auto* dial = new QGridLayout;
    dial->addWidget(Label4, 0, 0);
    dial->addWidget(tvDialPrefix, 0, 1);
    dial->addWidget(Label5, 1, 0);
    dial->addWidget(tvDialAttempts, 1, 1);
    dial->addWidget(Label6, 2, 0);
    dial->addWidget(tvRetryWait, 2, 1);
    // Row 3 is empty and takes the spare height, keeping the three label and field rows at the top
    // when tvFaxClass beside them is taller.
    dial->setRowStretch(3, 1);

    auto* middle = new QHBoxLayout;
    middle->addWidget(tvFaxClass);
    // Stretch 1 gives the extra width to the dial grid, not to the fax class group.
    middle->addLayout(dial, 1);

    auto* device = new QHBoxLayout;
    device->addWidget(tvSelectComPort);
    device->addWidget(tvDeviceName, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(tvOption);
    buttons->addStretch();
    buttons->addWidget(flAction);
    buttons->addWidget(flCancel);

    auto* main = new QVBoxLayout(this);
    main->addWidget(Label1);
    main->addWidget(tvModemInit);
    main->addLayout(middle);
    main->addWidget(tvLineCoding);
    main->addWidget(tvEcm);
    main->addWidget(EnhText);
    main->addLayout(device);
    main->addLayout(buttons);
    // The fixed size follows the layout's size hint, which showEvent recomputes with adjustSize
    // after the captions change text lengths.
    main->setSizeConstraint(QLayout::SetFixedSize);
}

void TtvSetup::ConnectControls()
{
    connect(flAction, &QPushButton::clicked, this, Guarded([this] { flActionClick(); }));
    connect(flCancel, &QPushButton::clicked, this, Guarded([this] { flCancelClick(); }));
    connect(tvOption, &QPushButton::clicked, this, Guarded([this] { tvOptionClick(); }));
    connect(tvSelectComPort, &QPushButton::clicked, this, Guarded([this] { tvSelectComPortClick(); }));
    // textChanged also fires for setText, so the number checks run on the values LoadValues
    // writes, stored or default.
    connect(tvDialAttempts, &QLineEdit::textChanged, this, Guarded([this] { tvDialAttemptsChange(); }));
    connect(tvRetryWait, &QLineEdit::textChanged, this, Guarded([this] { tvRetryWaitChange(); }));
    connect(tvLineCoding, &TRadioGroup::ItemIndexChanged, this, Guarded([this] { tvLineCodingChange(); }));
}

void TtvSetup::ShowDeviceName()
{
    const std::string& device = ApdTapiDevice1->SelectedDevice();
    // An empty selection shows the edition's no-modem text instead of a blank label.
    tvDeviceName->setText(device.empty() ? EditionText(StringKey::NoModemChosen) : QString::fromStdString(device));
}

// Defined here, where TApdTapiDevice is a complete type, because the unique_ptr deleter needs the
// full type.
TtvSetup::~TtvSetup() = default;

void TtvSetup::showEvent(QShowEvent* event)
{
    // Only program-made showings reload, so restoring from minimized keeps what the user has
    // typed.
    if (!event->spontaneous()) {
        FormShow();
        adjustSize();
    }
    QDialog::showEvent(event);
}

void TtvSetup::FormShow()
{
    try {
        // Fields are set in order, so after a throw those loaded before it show stored values and
        // the rest keep their earlier text.
        LoadValues();
    } catch (const ERegistryException& e) {
        // A value of the wrong type is shown; the dialog still opens, captioned.
        ShowException(e);
    }
    LoadCaptions(this,
                 {TCaptionClass::Button, TCaptionClass::Label, TCaptionClass::CheckBox, TCaptionClass::RadioGroup});
}

void TtvSetup::LoadValues()
{
    TRegistry reg;
    reg.OpenKey(kSettingsKey, true);
    const struct {
        QLineEdit* field;
        // Binds to the StoredName constants themselves; absent is the text shown when the registry
        // has no such value.
        const QString& name;
        QString absent;
    } fields[] = {
        {tvDialPrefix, StoredName::DialPrefix, {}},
        {tvModemInit, StoredName::ModemInit, {}},
        {tvDialAttempts, StoredName::DialAttempts, kDefaultDialAttempts},
        {tvRetryWait, StoredName::RetryWait, kDefaultRetryWait},
    };
    for (const auto& f : fields)
        f.field->setText(reg.ValueExists(f.name) ? reg.ReadString(f.name) : f.absent);
    // The group holds an index above its last item at the last item, one below -1 at -1.
    tvFaxClass->SetItemIndex(reg.ValueExists(StoredName::FaxClass) ? reg.ReadInteger(StoredName::FaxClass) : 0);
    // An absent EnhText means unchecked and an absent Ecm means checked, matching the
    // constructor's defaults.
    EnhText->setChecked(reg.ValueExists(StoredName::EnhText) && reg.ReadBool(StoredName::EnhText));
    tvEcm->setChecked(!reg.ValueExists(StoredName::Ecm) || reg.ReadBool(StoredName::Ecm));
    tvLineCoding->SetItemIndex(StoredItemIndex(reg, StoredName::LineCoding, 3));
    // Called directly, so ECM's check and enabled state follow the loaded coding whether or not
    // SetItemIndex signals. A stored MMR forces ECM on even when the stored Ecm is false.
    tvLineCodingChange();
    // Reading the device back each showing also drops a choice made in a showing that was
    // cancelled.
    ApdTapiDevice1->SetSelectedDevice(reg.ReadString(StoredName::Device).toStdString());
    ShowDeviceName();
}

void TtvSetup::flActionClick()
{
    TRegistry reg;
    reg.OpenKey(kSettingsKey, true);
    reg.WriteString(StoredName::DialPrefix, tvDialPrefix->text());
    reg.WriteString(StoredName::ModemInit, tvModemInit->text());
    reg.WriteInteger(StoredName::FaxClass, tvFaxClass->ItemIndex());
    reg.WriteBool(StoredName::EnhText, EnhText->isChecked());
    reg.WriteInteger(StoredName::LineCoding, tvLineCoding->ItemIndex());
    reg.WriteBool(StoredName::Ecm, tvEcm->isChecked());
    const QString attempts = tvDialAttempts->text();
    // An empty field is stored as its default, so the registry never holds an empty count or wait.
    reg.WriteString(StoredName::DialAttempts, attempts.isEmpty() ? kDefaultDialAttempts : attempts);
    const QString wait = tvRetryWait->text();
    reg.WriteString(StoredName::RetryWait, wait.isEmpty() ? kDefaultRetryWait : wait);
    // The modem picked with the select-port button is the one the next send run uses.
    reg.WriteString(StoredName::Device, QString::fromStdString(ApdTapiDevice1->SelectedDevice()));
    reg.CloseKey();
    accept();
}

void TtvSetup::flCancelClick()
{
    reject();
}

void TtvSetup::tvSelectComPortClick()
{
    // The choice lives only in ApdTapiDevice1 until OK writes it.
    ApdTapiDevice1->SelectDevice();
    ShowDeviceName();
}

void TtvSetup::tvOptionClick()
{
    // The form is shared through FForms rather than owned here; its groups are reseeded from the
    // registry before every showing.
    TtvOptionForm& options = *FForms.tvOptionForm;
    TRegistry reg;
    reg.OpenKey(kSettingsKey, true);
    options.ResolutionRadioGroup->SetItemIndex(StoredItemIndex(reg, StoredName::Resolution, 1));
    options.WidthRadioGroup->SetItemIndex(StoredItemIndex(reg, StoredName::FaxWidth, 1));
    options.PositionRadioGroup->SetItemIndex(StoredItemIndex(reg, StoredName::Position, 1));
    // When the dialog is not accepted, the registry keeps its old values.
    if (ShowModal(options) != QDialog::Accepted)
        return;
    // reg stays open across the modal run, so the new indexes go to the same key.
    reg.WriteInteger(StoredName::Resolution, options.ResolutionRadioGroup->ItemIndex());
    reg.WriteInteger(StoredName::FaxWidth, options.WidthRadioGroup->ItemIndex());
    reg.WriteInteger(StoredName::Position, options.PositionRadioGroup->ItemIndex());
}

void TtvSetup::tvDialAttemptsChange()
{
    CheckNumberField(tvDialAttempts, kDefaultDialAttempts);
}

void TtvSetup::tvRetryWaitChange()
{
    CheckNumberField(tvRetryWait, kDefaultRetryWait);
}

void TtvSetup::tvLineCodingChange()
{
    // Choosing MMR checks and disables ECM; moving on to MR enables it again but leaves it checked
    // until the user clears it.
    const bool mmr = tvLineCoding->ItemIndex() == static_cast<int>(TLineCoding::MMR);
    if (mmr)
        tvEcm->setChecked(true);
    tvEcm->setEnabled(!mmr);
}

void TtvSetup::CheckNumberField(QLineEdit* field, const QString& fallback)
{
    // TextToInt decides for non-empty text. On failure, setText(fallback) raises textChanged, and
    // this check runs once more on the fallback.
    if (field->text().isEmpty() || TextToInt(field->text()))
        return;
    ShowMessage(QStringLiteral("Invalid value"), TMessageIcon::Error);
    field->setText(fallback);
}
