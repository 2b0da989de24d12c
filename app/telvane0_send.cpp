// The main window's send run: its fax components, the Send button, the send component's events,
// the line device's port events and the font buttons.
#include "app/telvane0.h"

#include "app/deviceproblem.h"
#include "app/faxlistbox.h"
#include "app/faxlistmodel.h"
#include "app/finishmessage.h"
#include "app/runchecks.h"
#include "app/storedsettings.h"
#include "app/stringids.h"
#include "base/edition.h"
#include "fax/components/adfax.h"
#include "fax/components/adfax_log.h"
#include "fax/convert/adfaxcvt.h"
#include "fax/messages/adexcept.h"
#include "fax/window/adfstat.h"
#include "platform/devices/tapidevice.h"
#include "platform/images/textdraw.h"
#include "platform/platformerror.h"
#include "platform/serial/comport.h"
#include "platform/settings/registry.h"
#include "platform/settings/stringtable.h"
#include "platform/widgets/exceptiondisplay.h"

#include <QFontDialog>
#include <QLineEdit>

namespace {

// Component texts hold at most 255 characters; cut by characters so no character is split.
std::string passText(const QString& text)
{
    return text.left(255).toStdString();
}

QFont toQFont(const TFont& font)
{
    QFont q(QString::fromStdString(font.Name));
    if (font.Size > 0)
        q.setPointSize(font.Size);
    q.setBold(font.Bold);
    q.setItalic(font.Italic);
    return q;
}

TFont toTFont(const QFont& font)
{
    return TFont{font.family().toStdString(), font.pointSize() > 0 ? font.pointSize() : 0, font.bold(), font.italic()};
}

} // namespace

void TtvMain::CreateFaxComponents()
{
    FComponents = std::make_unique<TApdBaseComponent>();
    ApdComPort1 = new TApdComPort(FComponents.get());
    ApdComPort1->SetInSize(8192);
    ApdComPort1->SetOutSize(8192);
    ApdComPort1->SetAutoOpen(false);
    ApdComPort1->SetHWFlowOptions(THWFlowOptions(hwfUseRTS | hwfRequireCTS));
    ApdComPort1->SetBufferFull(7372);
    ApdComPort1->SetBufferResume(819);
    ApdComPort1->SetTraceName("TELVANE.TRC");
    ApdComPort1->SetTraceSize(32000);
    ApdComPort1->SetTracing(tlOn);
    ApdComPort1->SetLogName("TELVANE.LOG");
    ApdComPort1->SetLogging(tlOn);
    ApdComPort1->SetTapiMode(tmOn);

    ApdTapiDevice1 = new TApdTapiDevice(FComponents.get());
    ApdTapiDevice1->SetComPort(ApdComPort1);
    ApdTapiDevice1->ShowTapiDevices = true;
    ApdTapiDevice1->ShowPorts = true;
    ApdTapiDevice1->EnableVoice = false;
    ApdTapiDevice1->OnTapiPortOpen = [this](TApdTapiDevice*) { Guarded([this] { ApdTapiDevice1TapiPortOpen(); })(); };
    ApdTapiDevice1->OnTapiPortClose = [this](TApdTapiDevice*) { ApdTapiDevice1TapiPortClose(); };

    ApdFaxStatus1 = new TApdFaxStatus(FComponents.get());
    ApdFaxStatus1->SetPosition(poScreenCenter);
    ApdFaxStatus1->SetCaption("Fax Status");
    ApdFaxLog1 = new TApdFaxLog(FComponents.get());
    ApdFaxLog1->SetFaxHistoryName("APDFAX.HIS");

    ApdTelvane1 = new TApdTelvane(FComponents.get());
    ApdTelvane1->SetComPort(ApdComPort1);
    ApdTelvane1->SetStatusDisplay(ApdFaxStatus1);
    ApdTelvane1->SetFaxLog(ApdFaxLog1);
    ApdTelvane1->SetFaxFileExt("APF");
    ApdTelvane1->SetFaxClass(fcUnknown);
    ApdTelvane1->SetEnhTextEnabled(false);
    // 11 pixels on a 96-dpi screen.
    ApdTelvane1->SetEnhHeaderFont(TFont{"MS Sans Serif", 8});
    ApdTelvane1->SetEnhFont(TFont{"MS Sans Serif", 8});
    ApdTelvane1->OnFaxNext = [this](TApdCustomAbstractFax* cp, std::string& phone, std::string& faxFile,
                                    std::string& coverFile) { ApdTelvane1FaxNext(cp, phone, faxFile, coverFile); };
    ApdTelvane1->OnFaxLog = [this](TApdCustomAbstractFax* cp, TFaxLogCode code) { ApdTelvane1FaxLog(cp, code); };
    ApdTelvane1->OnFaxFinish = [this](TApdCustomAbstractFax* cp, std::int32_t code) {
        Guarded([=, this] { ApdTelvane1FaxFinish(cp, code); })();
    };

    FaxConverter = new TApdFaxConverter(FComponents.get());
    FaxConverter->FontFile = "APFAX.FNT";
    FaxConverter->FontType = ffStandard;
    // 13 pixels on a 96-dpi screen.
    FaxConverter->SetEnhFont(TFont{"MS Sans Serif", 10});
}

void TtvMain::ApplyStoredSettings(const TStoredSettings& settings)
{
    ApdTelvane1->SetDialPrefix(settings.DialPrefix.toStdString());
    ApdTelvane1->SetModemInit(settings.ModemInit.toStdString());
    ApdTelvane1->SetDialAttempts(settings.DialAttempts);
    ApdTelvane1->SetDialRetryWait(settings.DialRetryWait);
    ApdTelvane1->SetFaxClass(static_cast<TFaxClass>(settings.FaxClassItem + fcDetect));
    ApdTelvane1->SetEnhTextEnabled(settings.EnhText);
    ApdTelvane1->SetLineCoding(settings.LineCoding);
    ApdTelvane1->SetDesiredECM(settings.Ecm);
    ApplyToConverter(settings, *FaxConverter);
    // The modem chosen in the settings dialog; without one the line device takes the only modem
    // or asks.
    if (!settings.Device.isEmpty())
        ApdTapiDevice1->SetSelectedDevice(settings.Device.toStdString());
}

void TtvMain::TelvaneClick()
{
    if (FBusy) {
        Beep();
        return;
    }
    // Without a chosen recipient a run would dial nobody and still end as a success.
    const int row = tvFaxListBox->SelectedRow();
    if (row < 0) {
        ShowMessage(EditionText(StringKey::NoRecipientSelected), TMessageIcon::None);
        return;
    }
    // Busy until this click ends, or, once the run got going, until the line is given back.
    TBusyGuard busy(FBusy);
    FSentCount = 0;
    StoreFields();
    // The page may have been scanned since the window opened.
    ReadScanner();
    // A stored number that is not one stops the run before it starts; the user can mend it in the
    // settings and send again.
    const TStoredSettings settings = ReadStoredSettings();
    // Text that would reach the modem is checked before anything is converted or dialled.
    const QString number = SplitFaxEntry(FFaxList->EntryText(row)).phone;
    if (const QString problem = RunInputProblem(settings, tvStationID->text(), &number); !problem.isEmpty()) {
        ShowMessage(QStringLiteral("Error: ") + problem, TMessageIcon::Error);
        return;
    }
    ApplyStoredSettings(settings);
    if (!ConvertScannedPage())
        return;
    ApdTelvane1->SetStationID(tvStationID->text().toStdString());
    ApdTelvane1->SetHeaderLine(passText(tvHeader->text()));
    ApdTelvane1->SetBlindDial(true);
    // From here the run owns the busy state: the line's events end it, even ones handled while
    // the run starts.
    FRun.emplace(std::move(busy));
    try {
        StartRun();
    } catch (const PlatformError& e) {
        EndRun();
        if (e.OsError() == 0)
            throw;
        ShowExceptionMessage(DeviceOpenProblem(e, ApdComPort1->DeviceName()));
    } catch (...) {
        EndRun();
        throw;
    }
}

bool TtvMain::ConvertScannedPage()
{
    FaxConverter->InputDocumentType = idBmp;
    FaxConverter->SetDocumentFile((FScanBase + QStringLiteral("bmp")).toStdString());
    try {
        FaxConverter->ConvertToFile();
    } catch (const EConvertAbort&) {
        // An aborted conversion still lets the run go on.
    } catch (const std::exception& e) {
        const QString reason = FScan.Recorded ? QString::fromStdString(e.what()) : NoScannedPageMessage(FScan);
        ShowMessage(QStringLiteral("Error: ") + reason, TMessageIcon::Error);
        return false;
    }
    return true;
}

void TtvMain::StartRun()
{
    const TTapiMode mode = ApdComPort1->TapiMode();
    if (mode == tmOn || (mode == tmAuto && !ApdTapiDevice1->SelectedDevice().empty())) {
        ApdTapiDevice1->ConfigAndOpen();
        return;
    }
    ApdComPort1->SetOpen(true);
    ApdTelvane1->StartTransmit();
}

void TtvMain::ApdTapiDevice1TapiPortOpen()
{
    StoreChosenDevice();
    try {
        ApdTelvane1->StartTransmit();
    } catch (...) {
        // No run started: the line is given back (the port-close event ends the busy state), so
        // the user can send again.
        if (!ApdTapiDevice1->CancelCall())
            EndRun();
        throw;
    }
}

void TtvMain::ApdTapiDevice1TapiPortClose()
{
    EndRun();
}

void TtvMain::EndRun()
{
    FRun.reset();
}

void TtvMain::ApdTelvane1FaxNext(TApdCustomAbstractFax*, std::string& APhoneNumber, std::string& AFaxFile,
                                 std::string& ACoverFile)
{
    const int selected = tvFaxListBox->SelectedRow();
    FFaxIndex = selected < 0 ? 0xFFFF : static_cast<quint16>(selected);
    if (FFaxIndex >= FaxListCount()) {
        // No line selected, or the selected one is gone: the empty answer ends the run.
        APhoneNumber.clear();
        AFaxFile.clear();
        ACoverFile.clear();
        return;
    }
    const QString entry = FFaxList->EntryText(FFaxIndex);
    const qsizetype mark = entry.indexOf(QLatin1Char('^'));
    // A number that cannot be dialled whole is never dialled in part.
    APhoneNumber = DialledNumber(mark < 0 ? entry : entry.left(mark));
    if (APhoneNumber.empty()) {
        AFaxFile.clear();
        ACoverFile.clear();
        return;
    }
    ApdTelvane1->SetHeaderRecipient(passText(mark < 0 ? entry : entry.mid(mark + 1)));
    ACoverFile.clear();
    AFaxFile = (FScanBase + QStringLiteral("apf")).toStdString();
    ++FFaxIndex;
}

void TtvMain::ApdTelvane1FaxLog(TApdCustomAbstractFax*, TFaxLogCode LogCode)
{
    if (LogCode != lfaxTransmitOk)
        return;
    ++FSentCount;
    --FFaxIndex;
    RemoveListEntry(FFaxIndex);
}

void TtvMain::ApdTelvane1FaxFinish(TApdCustomAbstractFax*, std::int32_t ErrorCode)
{
    // A run that sent nothing is no success, whatever its code says: the program stays open.
    const bool success = ErrorCode == 0 && FSentCount > 0;
    if (ErrorCode == 0 && !success) {
        ShowMessage(EditionText(StringKey::NothingSent), TMessageIcon::None);
    } else {
        // A modem that refused to be set up says which command it refused.
        ShowMessage(FinishMessage(ErrorCode, ApdTelvane1->GetSetupRefused()), TMessageIcon::None);
    }
    // The line is given back on every path, so that the next Send can start a run.
    if (!ApdTapiDevice1->CancelCall())
        ApdComPort1->SetOpen(false);
    EndRun();
    if (success)
        tvExitClick();
}

void TtvMain::StoreChosenDevice()
{
    // A modem chosen when the run asked is the one later runs use, as if chosen in the settings.
    const QString device = QString::fromStdString(ApdTapiDevice1->SelectedDevice());
    try {
        TRegistry reg;
        reg.OpenKey(kSettingsKey, true);
        if (!device.isEmpty() && reg.ReadString(StoredName::Device) != device)
            reg.WriteString(StoredName::Device, device);
    } catch (const ERegistryException& e) {
        ShowException(e); // the run goes on; only the choice is not kept
    }
}

void TtvMain::tvStationIDChange()
{
    ApdTelvane1->SetStationID(tvStationID->text().toStdString());
}

void TtvMain::tvHeaderChange()
{
    ApdTelvane1->SetHeaderLine(passText(tvHeader->text()));
}

void TtvMain::HdrFontBtnClick()
{
    ChooseFont([this] { return ApdTelvane1->EnhHeaderFont(); },
               [this](const TFont& f) { ApdTelvane1->SetEnhHeaderFont(f); });
}

void TtvMain::CvrFontBtnClick()
{
    ChooseFont([this] { return ApdTelvane1->EnhFont(); }, [this](const TFont& f) { ApdTelvane1->SetEnhFont(f); });
}

void TtvMain::ChooseFont(const std::function<TFont()>& current, const std::function<void(const TFont&)>& store)
{
    if (FBusy) {
        Beep();
        return;
    }
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, toQFont(current()), this, {}, QFontDialog::FontDialogOptions());
    if (ok)
        store(toTFont(chosen));
}
