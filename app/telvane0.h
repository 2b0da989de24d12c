#pragma once

#include "app/busyguard.h"
#include "app/messagebox.h"
#include "app/recipients.h"
#include "app/scanpage.h"
#include "base/adexcept_codes.h"

#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TApdBaseComponent;
class TApdComPort;
class TApdCustomAbstractFax;
class TApdFaxConverter;
class TApdFaxLog;
class TApdFaxStatus;
class TApdTapiDevice;
class TApdTelvane;
class TFaxListBox;
class TFaxListModel;
class TMessageServer;
struct TFont;
struct TStoredSettings;
struct TtvForms;

// A request to show the add dialog with these initial texts.
struct TAddEntry {
    QString NameText;
    QString CoverText;
    QString PhoneText;
};

// The main window: the recipient list (one model, FFaxList, which the list box shows and which
// keeps the stored value in step), the station ID and header fields, and the buttons.
class TtvMain : public QWidget
{
    Q_OBJECT
public:
    static constexpr quint32 WM_ADDFAXJOB = 0x7E8C;

    // Listens for messages from other programs on `messageSocket` (empty: do not listen).
    TtvMain(TtvForms& forms, const QString& messageSocket);
    ~TtvMain() override;

    // Controls.
    QGroupBox* GroupBox1;
    QLabel* Label1; // column heading "Phone Number"
    QLabel* Label4; // column heading "Recipient"
    TFaxListBox* tvFaxListBox;
    QPushButton* tvAdd;
    QPushButton* tvModify;
    QPushButton* tvDelete;
    QPushButton* CvrFontBtn; // hidden
    QPushButton* HdrFontBtn; // hidden
    QLabel* Label3;
    QLineEdit* tvStationID;
    QLabel* Label2;
    QLineEdit* tvHeader;
    QPushButton* tvSetting;
    QPushButton* Telvane; // Send
    QPushButton* tvExit;

    // Non-visual components, owned through FComponents; created with the window.
    TApdComPort* ApdComPort1 = nullptr;
    TApdTapiDevice* ApdTapiDevice1 = nullptr;
    TApdTelvane* ApdTelvane1 = nullptr;
    TApdFaxStatus* ApdFaxStatus1 = nullptr;
    TApdFaxLog* ApdFaxLog1 = nullptr;
    TApdFaxConverter* FaxConverter = nullptr;

    // How dialogs are shown modally, how the window beeps and how message boxes are shown; tests
    // replace them.
    std::function<int(QDialog&)> ShowModal;
    std::function<void()> Beep;
    TShowMessage ShowMessage;

    // The entries ("phone^name" or the phone alone), in list order.
    QStringList FaxListEntries() const;
    int FaxListCount() const;
    bool Busy() const { return FBusy; }
    // As if a run were (or no longer were) active.
    void SetBusy(bool busy);
    bool InAddLoop() const { return FInAddLoop; }
    int AddCount() const { return static_cast<int>(FAddQueue.size()); }

    void tvAddClick();
    void tvModifyClick();
    void tvDeleteClick();
    void tvSettingClick();
    void tvExitClick();
    // Deletes the working files; runs whenever the window closes, also during a run.
    void FormClose();

    // The send run.
    void TelvaneClick();
    // The stored settings into the send and converter components, and the chosen modem into the
    // line device.
    void ApplyStoredSettings(const TStoredSettings& settings);
    void ApdTapiDevice1TapiPortOpen();
    void ApdTapiDevice1TapiPortClose();
    void ApdTelvane1FaxNext(TApdCustomAbstractFax* CP, std::string& APhoneNumber, std::string& AFaxFile,
                            std::string& ACoverFile);
    void ApdTelvane1FaxLog(TApdCustomAbstractFax* CP, TFaxLogCode LogCode);
    void ApdTelvane1FaxFinish(TApdCustomAbstractFax* CP, std::int32_t ErrorCode);
    void tvStationIDChange();
    void tvHeaderChange();
    void HdrFontBtnClick();
    void CvrFontBtnClick();

    // The scanned page's location, read when the window is shown.
    const TScanLocation& ScanLocation() const { return FScan; }

    // Another instance listens for requests, so it owns the stored list; this one must not edit it.
    bool AnotherInstanceRuns() const;

    // A message from another program; only WM_ADDFAXJOB is handled, others are ignored.
    void Dispatch(quint32 msg, quint32 wParam);
    // Queues the add request of job wParam & 0xFF from TELVANE.INI and serves the queue.
    void WMAddFaxJob(quint32 wParam);

    void PushAddRequest(const QString& nameText, const QString& coverText, const QString& phoneText);
    // Takes the oldest request; false (and the outputs unchanged) when there is none.
    bool PopAddRequest(QString& nameText, QString& coverText, QString& phoneText);
    void RunAddLoop();

    // Takes entry `index` off the list and the list box only; its stored pair stays (the send run
    // removes sent recipients this way).
    void RemoveListEntry(int index);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Reads and deletes job wParam & 0xFF from TELVANE.INI and queues it; opens no window.
    void TakeFaxJob(quint32 wParam);
    // Runs the add loop for queued requests unless a dialog is already open.
    void ServeAddQueue();
    void FormShow();
    void LoadFaxList();
    void SetListButtons(bool enabled);
    // The selected entry's index, or -1 when nothing is selected or a run is busy (with a beep).
    int SelectedEntryWhenIdle();
    void CreateFaxComponents();
    // Converts the scanned page into the fax file; false (after telling the user) when it fails.
    bool ConvertScannedPage();
    // Opens the line (or the port) and starts the transmission.
    void StartRun();
    // The run has given the line back: Send, Setting and the list work again.
    void EndRun();
    // Reads where the scanner utility left the page.
    void ReadScanner();
    // The station ID and header as they stand, for the next start; registry errors are shown.
    void StoreFields();
    void LoadFields();
    void StoreChosenDevice();
    // Controls and their layout, made by the constructor.
    void CreateListControls();
    void CreateFieldControls();
    void LayOutControls();
    void ConnectControls();
    void ListenForMessages(const QString& messageSocket);
    void ChooseFont(const std::function<TFont()>& current, const std::function<void(const TFont&)>& store);

    TtvForms& FForms;
    std::unique_ptr<TApdBaseComponent> FComponents;
    TScanLocation FScan;
    quint16 FFaxIndex = 0; // one past the list index of the entry last handed out
    int FSentCount = 0;    // faxes of this run that went through
    QString FScanBase;     // the scanned page without extension, ending in "."
    TFaxListModel* FFaxList = nullptr;
    bool FBusy = false;             // a send run is active; set and cleared by TBusyGuard only
    std::optional<TBusyGuard> FRun; // the active run's guard, from its start until the line is back
    bool FInAddLoop = false;
    bool FListLoaded = false;
    bool FInModify = false; // the add/modify dialog is open for Modify
    std::deque<TAddEntry> FAddQueue;
    TMessageServer* FMessages = nullptr;
};
