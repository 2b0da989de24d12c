// The abstract fax component's properties, run-time information, modem queries and TAPI
// handling: everything that reads or writes the session records.
#include "fax/components/adfax.h"

#include "fax/engine/awfax.h"
#include "fax/messages/adexcept.h"
#include "platform/clock.h"
#include "platform/devices/tapidevice.h"
#include "platform/messaging/eventpump.h"
#include "platform/messaging/eventtimer.h"
#include "platform/serial/comport.h"

namespace {

// Both helpers dereference without checks, so FSession must already hold its records. cdata also
// assumes the session is a TC12FaxData.
TFaxData& data(TFaxRec* fax)
{
    return *fax->Data;
}
TC12AbsData& cdata(TFaxRec* fax)
{
    return *static_cast<TC12FaxData*>(fax)->CData;
}

// Turns one option mask on or off through the engine's option calls.
void setOption(TFaxRec* fax, std::uint16_t mask, bool on)
{
    if (on)
        afOptionsOn(fax, mask);
    else
        afOptionsOff(fax, mask);
}

} // namespace

std::int32_t TApdCustomAbstractFax::InitBaud() const
{
    return cdata(FSession).InitBaud;
}
void TApdCustomAbstractFax::SetInitBaud(std::int32_t baud)
{
    // Passes the current NormalBaud along, so changing the init rate leaves the normal rate as it
    // was.
    fSetInitBaudRate(FSession, baud, NormalBaud(), true);
}
std::int32_t TApdCustomAbstractFax::NormalBaud() const
{
    return cdata(FSession).NormalBaud;
}
void TApdCustomAbstractFax::SetNormalBaud(std::int32_t baud)
{
    // Written straight into the record, unlike InitBaud, which goes through fSetInitBaudRate.
    cdata(FSession).NormalBaud = baud;
}
TFaxClass TApdCustomAbstractFax::FaxClass() const
{
    // The cast relies on TFaxClass and ClassType sharing their values.
    return static_cast<TFaxClass>(data(FSession).ClassInUse);
}
void TApdCustomAbstractFax::SetFaxClass(TFaxClass value)
{
    data(FSession).ClassInUse = static_cast<ClassType>(value);
}
std::string TApdCustomAbstractFax::ModemInit() const
{
    return cdata(FSession).ModemInit.str();
}
void TApdCustomAbstractFax::SetModemInit(const std::string& init)
{
    fSetModemInit(FSession, init);
}
std::string TApdCustomAbstractFax::StationID() const
{
    return data(FSession).StationID.str();
}
void TApdCustomAbstractFax::SetStationID(const std::string& id)
{
    afSetStationID(FSession, id);
}
bool TApdCustomAbstractFax::AbortNoConnect() const
{
    return afOptionsAreOn(FSession, fopAbortNoConnect);
}
void TApdCustomAbstractFax::SetAbortNoConnect(bool on)
{
    setOption(FSession, fopAbortNoConnect, on);
}
bool TApdCustomAbstractFax::ExitOnError() const
{
    return afOptionsAreOn(FSession, fopExitOnError);
}
void TApdCustomAbstractFax::SetExitOnError(bool on)
{
    setOption(FSession, fopExitOnError, on);
}
bool TApdCustomAbstractFax::SoftwareFlow() const
{
    return afOptionsAreOn(FSession, fopSoftwareFlow);
}
void TApdCustomAbstractFax::SetSoftwareFlow(bool on)
{
    setOption(FSession, fopSoftwareFlow, on);
}
std::uint16_t TApdCustomAbstractFax::StatusInterval() const
{
    return static_cast<std::uint16_t>(data(FSession).StatusInterval);
}
void TApdCustomAbstractFax::SetStatusInterval(std::uint16_t seconds)
{
    data(FSession).StatusInterval = seconds;
}
std::uint16_t TApdCustomAbstractFax::DesiredBPS() const
{
    return cdata(FSession).MaxFaxBPS;
}
void TApdCustomAbstractFax::SetDesiredBPS(std::uint16_t bps)
{
    cdata(FSession).MaxFaxBPS = bps;
}
bool TApdCustomAbstractFax::DesiredECM() const
{
    // Any character other than '0' reads as on; the setter only ever stores '1' or '0'.
    return cdata(FSession).ECMChar != '0';
}
void TApdCustomAbstractFax::SetDesiredECM(bool on)
{
    cdata(FSession).ECMChar = on ? '1' : '0';
}
TLineCoding TApdCustomAbstractFax::LineCoding() const
{
    return fGetLineCoding(FSession);
}
void TApdCustomAbstractFax::SetLineCoding(TLineCoding coding)
{
    fSetLineCoding(FSession, coding);
}
std::string TApdCustomAbstractFax::FaxFileExt() const
{
    return data(FSession).FaxFileExt.str();
}
void TApdCustomAbstractFax::SetFaxFileExt(const std::string& ext)
{
    data(FSession).FaxFileExt = ext;
}

std::string TApdCustomAbstractFax::GetFaxFile() const
{
    return FFaxFile;
}
void TApdCustomAbstractFax::SetFaxFile(const std::string& name)
{
    // Stored as PassString returns it; GetFaxFile hands it back unchanged.
    FFaxFile = PassString(name);
}

int TApdCustomAbstractFax::GetFaxProgress() const
{
    return afGetFaxProgress(FSession);
}
std::int32_t TApdCustomAbstractFax::GetFaxError() const
{
    return data(FSession).ErrorCode;
}
bool TApdCustomAbstractFax::GetInProgress() const
{
    return data(FSession).SessionActive;
}
std::string TApdCustomAbstractFax::GetRemoteID() const
{
    return fGetRemoteID(FSession);
}

std::string TApdCustomAbstractFax::GetSetupRefused() const
{
    return fGetSetupRefused(FSession);
}
std::uint16_t TApdCustomAbstractFax::GetSessionBPS() const
{
    // The engine's rate is cut to 16 bits.
    return static_cast<std::uint16_t>(cdata(FSession).SessionBPS);
}
bool TApdCustomAbstractFax::GetSessionResolution() const
{
    return cdata(FSession).SessionFine;
}
bool TApdCustomAbstractFax::GetSessionWidth() const
{
    return cdata(FSession).SessionWide;
}
bool TApdCustomAbstractFax::GetSessionECM() const
{
    return cdata(FSession).SessionECM;
}
TLineCoding TApdCustomAbstractFax::GetSessionCoding() const
{
    return fGetSessionCoding(FSession);
}
std::int32_t TApdCustomAbstractFax::GetRedialReason() const
{
    return data(FSession).RedialReason;
}
std::uint16_t TApdCustomAbstractFax::GetHangupCode() const
{
    return static_cast<std::uint16_t>(cdata(FSession).HangupCode);
}

// Each page getter makes its own fGetPageInfoC12 query and keeps one of the four outputs.
// FaxFactsOf's four page fields therefore come from four separate queries.
std::uint16_t TApdCustomAbstractFax::GetTotalPages() const
{
    std::int32_t pages = 0, page = 0, bytes = 0, length = 0;
    fGetPageInfoC12(FSession, pages, page, bytes, length);
    // Counts above 65535 lose their high bits in the cast.
    return static_cast<std::uint16_t>(pages);
}

std::uint16_t TApdCustomAbstractFax::GetCurrentPage() const
{
    std::int32_t pages = 0, page = 0, bytes = 0, length = 0;
    fGetPageInfoC12(FSession, pages, page, bytes, length);
    return static_cast<std::uint16_t>(page);
}

std::int32_t TApdCustomAbstractFax::GetBytesTransferred() const
{
    std::int32_t pages = 0, page = 0, bytes = 0, length = 0;
    fGetPageInfoC12(FSession, pages, page, bytes, length);
    return bytes;
}

std::int32_t TApdCustomAbstractFax::GetPageLength() const
{
    std::int32_t pages = 0, page = 0, bytes = 0, length = 0;
    fGetPageInfoC12(FSession, pages, page, bytes, length);
    return length;
}

// The result is taken modulo 2^32, so it stays right across a wrap of the low 32 clock bits. Start
// 0xFFFFFF00 and a current low part of 0x100 give 512 ms.
std::uint32_t TApdCustomAbstractFax::GetElapsedTime() const
{
    return static_cast<std::uint32_t>(ClockMs()) - FStartTime;
}

std::vector<TFaxClass> TApdCustomAbstractFax::GetSupportedFaxClasses()
{
    // While a session uses the modem, no query is made and the list from the last query is
    // returned.
    if (GetInProgress())
        return FSupportedClasses;
    CheckPort();
    bool class1 = false, class2 = false, class2_0 = false;
    fGetModemClassSupport(FSession, class1, class2, class2_0, false);
    // Cleared before filling, so repeated queries do not duplicate entries. The order is always
    // class 1, class 2, class 2.0.
    FSupportedClasses.clear();
    if (class1)
        FSupportedClasses.push_back(fcClass1);
    if (class2)
        FSupportedClasses.push_back(fcClass2);
    if (class2_0)
        FSupportedClasses.push_back(fcClass2_0);
    return FSupportedClasses;
}

// The three identification texts come from one modem query, made when the text asked for has
// not been cached and no session is using the modem.
const std::string& TApdCustomAbstractFax::modemText(const std::string& cached)
{
    // One fGetModemInfo call fills all three cached texts. A text the modem leaves empty is
    // queried again on every call. During a session the cache is returned as it stands, possibly
    // empty.
    if (cached.empty() && !GetInProgress()) {
        CheckPort();
        char classChar = ' ';
        fGetModemInfo(FSession, classChar, FModemModel, FModemChip, FModemRevision, false);
    }
    return cached;
}

std::string TApdCustomAbstractFax::GetModemModel()
{
    return modemText(FModemModel);
}
std::string TApdCustomAbstractFax::GetModemChip()
{
    return modemText(FModemChip);
}
std::string TApdCustomAbstractFax::GetModemRevision()
{
    return modemText(FModemRevision);
}

std::int32_t TApdCustomAbstractFax::GetModemBPS()
{
    // Unlike the identification texts, the features are queried on every call outside a session.
    // The call also refreshes FModemECM.
    if (!GetInProgress()) {
        CheckPort();
        char ecm = '0';
        fGetModemFeatures(FSession, FModemBPS, ecm);
        FModemECM = ecm == '1';
    }
    return FModemBPS;
}

bool TApdCustomAbstractFax::GetModemECM()
{
    // Called for its query side effect, so the ECM flag is as current as the rate.
    GetModemBPS();
    return FModemECM;
}

void TApdCustomAbstractFax::PrepareTapi()
{
    // Returns at once if already prepared, so the handlers saved by the first call are not
    // overwritten by the fax's own.
    if (FTapiPrepared || !tapiDevice_)
        return;
    FWaitingForTapi = false;
    data(FSession).TapiMode = true;
    FSavedTapiPortOpen = tapiDevice_->OnTapiPortOpen;
    FSavedTapiPortClose = tapiDevice_->OnTapiPortClose;
    FSavedTapiStatus = tapiDevice_->OnTapiStatus;
    // The fax's handler calls the saved ones in turn, so the user's handlers still see open and
    // close events.
    tapiDevice_->OnTapiPortOpen = [this](TApdTapiDevice* d) { FaxTapiPortOpenClose(d); };
    tapiDevice_->OnTapiPortClose = [this](TApdTapiDevice* d) { FaxTapiPortOpenClose(d); };
    FTapiPrepared = true;
}

void TApdCustomAbstractFax::UnprepareTapi()
{
    data(FSession).TapiMode = false;
    // Restores the handlers only after a matching PrepareTapi; otherwise the empty saved handlers
    // would replace the device's current ones.
    if (tapiDevice_ && FTapiPrepared) {
        tapiDevice_->OnTapiPortOpen = FSavedTapiPortOpen;
        tapiDevice_->OnTapiPortClose = FSavedTapiPortClose;
    }
    FTapiPrepared = false;
}

void TApdCustomAbstractFax::FaxTapiPortOpenClose(TApdTapiDevice* device)
{
    // Open or closed is judged from the device's port at callback time, not from which event
    // fired.
    const bool open = device->ComPort() && device->ComPort()->Open();
    if (open && FSavedTapiPortOpen)
        FSavedTapiPortOpen(device);
    else if (!open && FSavedTapiPortClose)
        FSavedTapiPortClose(device);
    // Clearing the flag ends the loop in WaitForTapi.
    FWaitingForTapi = false;
}

void TApdCustomAbstractFax::OpenTapiPort()
{
    // Set before ConfigAndOpen: a callback fired inside that call clears the flag, and setting it
    // afterwards would leave WaitForTapi running until the timer expires.
    FWaitingForTapi = true;
    tapiDevice_->ConfigAndOpen();
    WaitForTapi();
}

void TApdCustomAbstractFax::CloseTapiPort()
{
    // While the device is answering, the call is kept and nothing is waited for.
    if (tapiDevice_->Answering())
        return;
    FWaitingForTapi = true;
    tapiDevice_->CancelCall();
    WaitForTapi();
}

// Pumps events until a port callback clears FWaitingForTapi, the timer started with 91 expires, or
// pumpPendingEvents returns false.
void TApdCustomAbstractFax::WaitForTapi()
{
    EventTimer timer;
    timer.Start(91);
    while (FWaitingForTapi && !timer.Expired()) {
        if (!pumpPendingEvents())
            break;
    }
}
