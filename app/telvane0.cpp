#include "app/telvane0.h"

#include "app/captions.h"
#include "app/faxlistbox.h"
#include "app/faxlistmodel.h"
#include "app/forms.h"
#include "app/storedsettings.h"
#include "app/stringids.h"
#include "app/telvane1.h"
#include "app/telvane2.h"
#include "base/edition.h"
#include "platform/component.h"
#include "platform/messaging/messagesocket.h"
#include "platform/settings/privateprofile.h"
#include "platform/settings/registry.h"
#include "platform/settings/stringtable.h"
#include "platform/widgets/exceptiondisplay.h"
#include "platform/widgets/tag.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

const QString kJobFile = QStringLiteral("TELVANE.INI");
const QString kJobSection = QStringLiteral("FaxJobs");
constexpr int kJobTextSize = 255; // job texts of up to 254 characters

// Runs `body` once the scope ends, also when it is left by an exception.
template <typename F>
struct ScopeExit {
    F body;
    ~ScopeExit() { body(); }
};
template <typename F>
ScopeExit(F) -> ScopeExit<F>;

QFont listFont()
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(13);
    if (!QFontInfo(font).fixedPitch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(13);
    }
    return font;
}

QPushButton* taggedButton(QWidget* parent, int tag)
{
    auto* b = new QPushButton(parent);
    SetTag(b, tag);
    return b;
}

QLabel* taggedLabel(QWidget* parent, int tag)
{
    auto* l = new QLabel(parent);
    SetTag(l, tag);
    return l;
}

} // namespace

TtvMain::TtvMain(TtvForms& forms, const QString& messageSocket) : FForms(forms)
{
    setObjectName(QStringLiteral("tvMain"));
    SetTag(this, 200);
    ShowModal = [](QDialog& dialog) { return dialog.exec(); };
    Beep = [] { QApplication::beep(); };
    ShowMessage = [this](const QString& text, TMessageIcon icon) { ShowMessageBox(this, text, icon); };
    CreateFaxComponents();
    CreateListControls();
    CreateFieldControls();
    LayOutControls();
    ConnectControls();
    LoadFields();
    // The components start with the texts of the two fields.
    tvStationIDChange();
    tvHeaderChange();
    ListenForMessages(messageSocket);
}

void TtvMain::CreateListControls()
{
    GroupBox1 = new QGroupBox(this);
    SetTag(GroupBox1, 201);
    Label1 = taggedLabel(GroupBox1, 202);
    Label4 = taggedLabel(GroupBox1, 203);
    FFaxList = new TFaxListModel(this);
    tvFaxListBox = new TFaxListBox(FFaxList, GroupBox1);
    tvFaxListBox->setFocusPolicy(Qt::ClickFocus);
    tvFaxListBox->setFont(listFont());
    tvFaxListBox->setUniformItemSizes(true);
    tvFaxListBox->setStyleSheet(QStringLiteral("QListView::item { height: 16px; }"));
    tvAdd = taggedButton(this, 208);
    tvModify = taggedButton(this, 209);
    tvDelete = taggedButton(this, 210);
    CvrFontBtn = taggedButton(this, 211);
    HdrFontBtn = taggedButton(this, 212);
    CvrFontBtn->hide();
    HdrFontBtn->hide();
}

void TtvMain::CreateFieldControls()
{
    Label3 = taggedLabel(this, 204);
    tvStationID = new QLineEdit(QStringLiteral("Kelmora Z310"), this);
    tvStationID->setMaxLength(20);
    Label2 = taggedLabel(this, 206);
    tvHeader = new QLineEdit(QStringLiteral("To : $R          $D $T                      From : $I "), this);
    tvSetting = taggedButton(this, 213);
    Telvane = taggedButton(this, 214);
    tvExit = taggedButton(this, 215);
    Label3->setBuddy(tvStationID);
    Label2->setBuddy(tvHeader);
    tvAdd->setDefault(true); // Enter adds
    for (QPushButton* b : {tvModify, tvDelete, tvSetting, Telvane, tvExit, CvrFontBtn, HdrFontBtn})
        b->setAutoDefault(false);
    SetListButtons(false);
    // Tab follows the window from top to bottom: the buttons beside the list, the two fields,
    // then the row of buttons at the bottom.
    const QList<QWidget*> order{tvAdd,       tvModify, tvDelete,  CvrFontBtn, HdrFontBtn,
                                tvStationID, tvHeader, tvSetting, Telvane,    tvExit};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TtvMain::LayOutControls()
{
    // The list: headings over its two columns, the second at character 31 of a line.
    const QFontMetrics fm(tvFaxListBox->font());
    const int textLeft = tvFaxListBox->frameWidth() + 3;
    tvFaxListBox->setMinimumWidth(textLeft * 2 + fm.horizontalAdvance(QString(52, QLatin1Char('0')))
                                  + tvFaxListBox->verticalScrollBar()->sizeHint().width());
    tvFaxListBox->setMinimumHeight(16 * 8 + 2 * tvFaxListBox->frameWidth());
    auto* headings = new QHBoxLayout;
    headings->setContentsMargins(textLeft, 0, 0, 0);
    headings->setSpacing(0);
    Label1->setFixedWidth(fm.horizontalAdvance(QString(31, QLatin1Char('0'))));
    headings->addWidget(Label1);
    headings->addWidget(Label4, 1);
    auto* group = new QVBoxLayout(GroupBox1);
    group->addLayout(headings);
    group->addWidget(tvFaxListBox);

    auto* side = new QVBoxLayout;
    for (QPushButton* b : {tvAdd, tvModify, tvDelete, CvrFontBtn, HdrFontBtn})
        side->addWidget(b);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(GroupBox1, 1);
    top->addLayout(side);

    auto* fields = new QGridLayout;
    fields->addWidget(Label3, 0, 0);
    fields->addWidget(tvStationID, 0, 1);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(tvHeader, 1, 1, 1, 2);
    fields->setColumnStretch(2, 1);
    tvStationID->setMinimumWidth(fm.horizontalAdvance(QLatin1Char('0')) * 22);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(tvSetting);
    bottom->addStretch();
    bottom->addWidget(Telvane);
    bottom->addWidget(tvExit);

    auto* main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addLayout(fields);
    main->addLayout(bottom);
}

void TtvMain::ConnectControls()
{
    connect(tvAdd, &QPushButton::clicked, this, Guarded([this] { tvAddClick(); }));
    connect(tvModify, &QPushButton::clicked, this, Guarded([this] { tvModifyClick(); }));
    connect(tvDelete, &QPushButton::clicked, this, Guarded([this] { tvDeleteClick(); }));
    connect(tvSetting, &QPushButton::clicked, this, Guarded([this] { tvSettingClick(); }));
    connect(tvExit, &QPushButton::clicked, this, Guarded([this] { tvExitClick(); }));
    connect(Telvane, &QPushButton::clicked, this, Guarded([this] { TelvaneClick(); }));
    connect(HdrFontBtn, &QPushButton::clicked, this, Guarded([this] { HdrFontBtnClick(); }));
    connect(CvrFontBtn, &QPushButton::clicked, this, Guarded([this] { CvrFontBtnClick(); }));
    connect(tvStationID, &QLineEdit::textChanged, this, [this] { tvStationIDChange(); });
    connect(tvHeader, &QLineEdit::textChanged, this, [this] { tvHeaderChange(); });
}

void TtvMain::ListenForMessages(const QString& messageSocket)
{
    if (messageSocket.isEmpty())
        return;
    FMessages = new TMessageServer(this);
    QString error;
    if (FMessages->Listen(messageSocket, &error)) {
        // The job text is read before the sender is answered (it may reuse the job's slot at
        // once); the dialog opens later, from the event loop.
        connect(FMessages, &TMessageServer::MessageTaken, this, [this](quint32 msg, quint32 wParam) {
            if (msg == WM_ADDFAXJOB)
                Guarded([=, this] { TakeFaxJob(wParam); })();
        });
        connect(FMessages, &TMessageServer::MessageReceived, this, [this](quint32 msg, quint32) {
            if (msg == WM_ADDFAXJOB)
                Guarded([this] { ServeAddQueue(); })();
        });
    } else if (!FMessages->AnotherInstanceListens()) {
        std::fprintf(stderr, "telvane: requests from other programs are not received: %s\n", qPrintable(error));
    }
}

void TtvMain::LoadFields()
{
    try {
        TRegistry reg;
        reg.OpenKey(kSettingsKey, true);
        if (reg.ValueExists(StoredName::StationID))
            tvStationID->setText(reg.ReadString(StoredName::StationID));
        if (reg.ValueExists(StoredName::FaxHeader))
            tvHeader->setText(reg.ReadString(StoredName::FaxHeader));
    } catch (const ERegistryException& e) {
        ShowException(e); // the fields keep their design texts
    }
}

void TtvMain::StoreFields()
{
    try {
        TRegistry reg;
        reg.OpenKey(kSettingsKey, true);
        reg.WriteString(StoredName::StationID, tvStationID->text());
        reg.WriteString(StoredName::FaxHeader, tvHeader->text());
    } catch (const ERegistryException& e) {
        ShowException(e);
    }
}

TtvMain::~TtvMain() = default;

bool TtvMain::AnotherInstanceRuns() const
{
    return FMessages && FMessages->AnotherInstanceListens();
}

void TtvMain::keyPressEvent(QKeyEvent* event)
{
    // Add is the window's default button: Enter in any field adds, and Enter on a focused button
    // presses that button. A plain widget has no default button of its own, so the keys that
    // reach the window are taken here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        QPushButton* button = focused ? focused : tvAdd;
        if (button->isEnabled())
            button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

QStringList TtvMain::FaxListEntries() const
{
    return FFaxList->EntryTexts();
}

int TtvMain::FaxListCount() const
{
    return FFaxList->Count();
}

void TtvMain::SetBusy(bool busy)
{
    if (!busy)
        FRun.reset();
    else if (!FBusy)
        FRun.emplace(FBusy);
}

void TtvMain::showEvent(QShowEvent* event)
{
    // Restoring a minimized window shows it again; that must not load the list twice.
    if (!event->spontaneous())
        FormShow();
    QWidget::showEvent(event);
}

void TtvMain::ReadScanner()
{
    try {
        FScan = ReadScanLocation();
    } catch (const ERegistryException& e) {
        ShowException(e); // a value of the wrong type: as if the scanner recorded nothing
        FScan = TScanLocation{QStringLiteral("/"), {}, false};
    }
    FScanBase = FScan.Base();
}

void TtvMain::FormShow()
{
    ReadScanner();
    // Shown again after being hidden, the window must not load the list a second time.
    if (!FListLoaded) {
        FListLoaded = true;
        try {
            LoadFaxList();
        } catch (const ERegistryException& e) {
            // The window still comes up, captioned; the stored value is left as it is.
            ShowException(e);
        }
    }
    LoadCaptions(this, {TCaptionClass::Button, TCaptionClass::Label, TCaptionClass::GroupBox});
}

void TtvMain::LoadFaxList()
{
    if (!FFaxList->Load()) {
        tvAddClick();
        return;
    }
    SetListButtons(true);
}

void TtvMain::SetListButtons(bool enabled)
{
    Telvane->setEnabled(enabled);
    tvModify->setEnabled(enabled);
    tvDelete->setEnabled(enabled);
}

void TtvMain::tvAddClick()
{
    if (FBusy) {
        Beep();
        return;
    }
    PushAddRequest({}, {}, {});
    RunAddLoop();
}

void TtvMain::PushAddRequest(const QString& nameText, const QString& coverText, const QString& phoneText)
{
    FAddQueue.push_back({nameText, coverText, phoneText});
}

bool TtvMain::PopAddRequest(QString& nameText, QString& coverText, QString& phoneText)
{
    if (FAddQueue.empty())
        return false;
    TAddEntry e = std::move(FAddQueue.front());
    FAddQueue.pop_front();
    nameText = std::move(e.NameText);
    coverText = std::move(e.CoverText);
    phoneText = std::move(e.PhoneText);
    return true;
}

void TtvMain::RunAddLoop()
{
    if (FInAddLoop)
        return;
    FInAddLoop = true;
    ScopeExit leave{[this] { FInAddLoop = false; }};
    TtvFaxList& dialog = *FForms.tvFaxList;
    dialog.flAction->setText(EditionText(StringKey::AddButton));
    QString name, cover, phone;
    while (PopAddRequest(name, cover, phone)) {
        // Cut here, at a character's edge: the field's own limit would cut inside one.
        dialog.flFileName->setText(StoredField(name));
        dialog.flCover->setText(cover);
        dialog.flPhoneNumber->setText(phone);
        if (ShowModal(dialog) != QDialog::Accepted)
            continue;
        const QString newPhone = StoredField(dialog.flPhoneNumber->text());
        if (newPhone.isEmpty())
            continue;
        const QString newName = StoredField(dialog.flFileName->text());
        try {
            FFaxList->Append(newPhone, newName);
        } catch (const std::exception& e) {
            ShowException(e); // not stored, so not listed
            continue;
        }
        SetListButtons(true);
    }
}

int TtvMain::SelectedEntryWhenIdle()
{
    if (FBusy) {
        Beep();
        return -1;
    }
    return tvFaxListBox->SelectedRow();
}

void TtvMain::tvModifyClick()
{
    const int i = SelectedEntryWhenIdle();
    if (i < 0)
        return;
    TtvFaxList& dialog = *FForms.tvFaxList;
    dialog.flAction->setText(EditionText(StringKey::ModifyButton));
    const TStoredPair old = SplitFaxEntry(FFaxList->EntryText(i));
    // A stored number longer than the field's 30 characters (written by another program) must
    // come back as it was, not cut by the field.
    const int phoneLimit = dialog.flPhoneNumber->maxLength();
    dialog.flPhoneNumber->setMaxLength(std::max(phoneLimit, static_cast<int>(old.phone.size())));
    dialog.flPhoneNumber->setText(old.phone);
    dialog.flFileName->setText(old.name);
    FInModify = true;
    const int result = ShowModal(dialog);
    FInModify = false;
    // Taken before the limit comes back, which would cut the field's text again.
    const QString phone = StoredField(dialog.flPhoneNumber->text());
    const QString name = StoredField(dialog.flFileName->text());
    dialog.flPhoneNumber->setMaxLength(phoneLimit);
    // Requests that came from other programs while this dialog was open are served now.
    ScopeExit serve{[this] {
        if (!FAddQueue.empty())
            RunAddLoop();
    }};
    if (result != QDialog::Accepted)
        return;
    FFaxList->Modify(i, phone, name);
}

void TtvMain::tvDeleteClick()
{
    const int i = SelectedEntryWhenIdle();
    if (i < 0)
        return;
    FFaxList->Delete(i);
    if (tvFaxListBox->count() > 0)
        tvFaxListBox->setCurrentRow(tvFaxListBox->count() - 1);
    else
        SetListButtons(false);
}

void TtvMain::RemoveListEntry(int index)
{
    if (index < 0 || index >= FaxListCount())
        return;
    // The list is left without a selected line: the toolkit would move the selection to the
    // next line, and the send run would then send that one too.
    FFaxList->TakeOff(index);
    tvFaxListBox->setCurrentRow(-1);
    tvFaxListBox->clearSelection();
}

void TtvMain::tvSettingClick()
{
    if (FBusy) {
        Beep();
        return;
    }
    ShowModal(*FForms.tvSetup);
}

void TtvMain::tvExitClick()
{
    FAddQueue.clear(); // requests never shown are dropped
    close();
}

void TtvMain::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TtvMain::FormClose()
{
    StoreFields();
    DeleteWorkingFiles(FScan);
}

void TtvMain::Dispatch(quint32 msg, quint32 wParam)
{
    if (msg == WM_ADDFAXJOB)
        WMAddFaxJob(wParam);
}

void TtvMain::WMAddFaxJob(quint32 wParam)
{
    TakeFaxJob(wParam);
    ServeAddQueue();
}

void TtvMain::TakeFaxJob(quint32 wParam)
{
    const QString key = QStringLiteral("Job %1").arg(wParam & 0xFF);
    ProfileStatus status{};
    const QString job = getPrivateProfileString(kJobSection, key, {}, kJobTextSize, kJobFile, &status);
    if (status == ProfileStatus::Unreadable || status == ProfileStatus::NotText)
        std::fprintf(stderr, "telvane: %s is %s; the request for \"%s\" opens the add dialog empty\n",
                     qPrintable(privateProfilePath(kJobFile)),
                     status == ProfileStatus::NotText ? "not an INI file" : "unreadable", qPrintable(key));
    deletePrivateProfileKey(kJobSection, key, kJobFile);
    PushAddRequest(job, {}, {});
}

void TtvMain::ServeAddQueue()
{
    // A running loop takes the request in turn; so does Modify once its dialog closes, as the
    // one dialog cannot be shown twice at once.
    if (!FInAddLoop && !FInModify)
        RunAddLoop();
}
