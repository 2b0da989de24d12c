/*
 * Ties a fax component to its serial port, TAPI device, status display and history log, and keeps
 * these links two-way as components come and go. The engine reaches the component through a hidden
 * NotifyWindow. faxWndProc turns each message into an apwFax* handler, which updates the linked
 * display or log and then fires the matching On* event. Before a session uses the port, CheckPort
 * validates it and builds the TFaxLink the engine talks through. CancelFax uses the handle that
 * CheckPort recorded.
 */
#include "fax/components/adfax.h"

#include "fax/components/adfax_log.h"
#include "fax/components/adfax_status.h"
#include "fax/engine/awfax.h"
#include "fax/link/faxport.h"
#include "fax/messages/adexcept.h"
#include "platform/clock.h"
#include "platform/devices/tapidevice.h"
#include "platform/messaging/eventpump.h"
#include "platform/messaging/eventtimer.h"
#include "platform/messaging/notifywindow.h"
#include "platform/serial/comport.h"

#include <cstdio>

namespace {

// The first component among `owner`'s (depth first into the components they own) that `match`
// accepts.
template <typename T, typename Match>
T* searchOwned(TApdBaseComponent* owner, Match match)
{
    // The search is depth first: a component is tested before the components it owns, and the
    // first match anywhere wins.
    if (!owner)
        return nullptr;
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        TApdBaseComponent* c = owner->Components(i);
        if (auto* found = dynamic_cast<T*>(c); found && match(found))
            return found;
        if (T* inner = searchOwned<T>(c, match))
            return inner;
    }
    return nullptr;
}

// A code carried in the low 16 bits of wParam.
std::int32_t code16(std::uintptr_t wParam)
{
    // The low 16 bits are sign-extended, so a wParam of 0xFFFF yields -1.
    return static_cast<std::int16_t>(wParam & 0xFFFF);
}

} // namespace

TApdCustomAbstractFax::TApdCustomAbstractFax(TApdBaseComponent* owner) : TApdBaseComponent(owner)
{
    // At creation, the fax picks up a port found by SearchComPort and the first display and log
    // that no other fax has claimed yet.
    linkFoundComponents(owner);
}

TApdCustomAbstractFax::~TApdCustomAbstractFax()
{
    // Passing null releases the display and log, clearing their back-link only where it still
    // names this fax.
    SetStatusDisplay(nullptr);
    SetFaxLog(nullptr);
    if (comPort_)
        comPort_->RemoveFreeNotification(this);
    if (tapiDevice_)
        tapiDevice_->RemoveFreeNotification(this);
}

void TApdCustomAbstractFax::linkFoundComponents(TApdBaseComponent* owner)
{
    if (TApdComPort* port = SearchComPort(owner))
        SetComPort(port);
    if (auto* display = searchOwned<TApdAbstractFaxStatus>(owner, [](auto* d) { return d->Fax() == nullptr; }))
        SetStatusDisplay(display);
    if (auto* log = searchOwned<TApdFaxLog>(owner, [](auto* l) { return l->Fax() == nullptr; }))
        SetFaxLog(log);
}

void TApdCustomAbstractFax::applyPortSettings()
{
    // Every newly linked port gets these fixed settings: 8 data bits, no parity, 1 stop bit, 19200
    // baud and RTS/CTS flow. The 8192-byte output buffer meets the minimum that CheckPort demands.
    comPort_->SetDataBits(8);
    comPort_->SetStopBits(1);
    comPort_->SetParity(pNone);
    comPort_->SetBaud(19200);
    comPort_->SetInSize(8192);
    comPort_->SetOutSize(8192);
    comPort_->SetHWFlowOptions(static_cast<THWFlowOptions>(hwfUseRTS | hwfRequireCTS));
}

void TApdCustomAbstractFax::clearModemCaches()
{
    FModemModel.clear();
    FModemChip.clear();
    FModemRevision.clear();
    FModemBPS = 0;
}

void TApdCustomAbstractFax::SetComPort(TApdComPort* port)
{
    // Nothing more is done when Relink returns false.
    if (!Relink(comPort_, port))
        return;
    // A port that is still loading keeps its own settings.
    if (comPort_ && !comPort_->Loading())
        applyPortSettings();
    // The cached modem answers belonged to the previous port.
    clearModemCaches();
}

void TApdCustomAbstractFax::SetTapiDevice(TApdTapiDevice* device)
{
    Relink(tapiDevice_, device);
}

void TApdCustomAbstractFax::SetStatusDisplay(TApdAbstractFaxStatus* display)
{
    // A display that has already been handed to another fax keeps that link. Passing the current
    // display again only repeats SetFax(this).
    if (statusDisplay_ && statusDisplay_ != display && statusDisplay_->Fax() == this)
        statusDisplay_->SetFax(nullptr);
    statusDisplay_ = display;
    if (statusDisplay_)
        statusDisplay_->SetFax(this);
}

void TApdCustomAbstractFax::SetFaxLog(TApdFaxLog* log)
{
    if (faxLog_ && faxLog_ != log && faxLog_->Fax() == this)
        faxLog_->SetFax(nullptr);
    faxLog_ = log;
    if (faxLog_)
        faxLog_->SetFax(this);
}

void TApdCustomAbstractFax::Notification(TApdBaseComponent* component, TOperation operation)
{
    TApdBaseComponent::Notification(component, operation);
    // On removal the pointers are dropped without calling SetFax on the departing component.
    if (operation == TOperation::opRemove) {
        if (component == comPort_)
            SetComPort(nullptr);
        if (component == tapiDevice_)
            SetTapiDevice(nullptr);
        if (component == statusDisplay_)
            statusDisplay_ = nullptr;
        if (component == faxLog_)
            faxLog_ = nullptr;
        return;
    }
    // For other operations, a newly added component is adopted only when this fax has no link of
    // that kind yet. A display or log must also be unclaimed.
    if (auto* port = dynamic_cast<TApdComPort*>(component); port && !comPort_)
        SetComPort(port);
    if (auto* display = dynamic_cast<TApdAbstractFaxStatus*>(component); display && !statusDisplay_ && !display->Fax())
        SetStatusDisplay(display);
    if (auto* log = dynamic_cast<TApdFaxLog*>(component); log && !faxLog_ && !log->Fax())
        SetFaxLog(log);
}

void TApdCustomAbstractFax::Loaded()
{
    TApdBaseComponent::Loaded();
    // Zero means the stored form had no FakeProperty marker, so StatusInterval falls back to 1.
    // Setting the marker to 1 keeps a second Loaded from doing this again.
    if (FVersionCheck == 0) {
        SetStatusInterval(1);
        FVersionCheck = 1;
    }
}

void TApdCustomAbstractFax::CreateFaxMessageHandler()
{
    // The callback captures this, so messages reach faxWndProc only while the window lives.
    // FFaxWindow refers to *FHandlerWindow and must be made after it.
    FHandlerWindow = std::make_unique<NotifyWindow>(
        [this](unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) { return faxWndProc(msg, wParam, lParam); });
    FFaxWindow = std::make_unique<NotifyFaxWindow>(*FHandlerWindow);
}

std::intptr_t TApdCustomAbstractFax::faxWndProc(unsigned msg, std::uintptr_t wParam, std::intptr_t)
{
    switch (msg) {
    case FaxMsgNextFax: return nextFaxRequest();
    // A wParam of 1 marks the first status call and 2 marks the last; any other value is neither.
    case FaxMsgStatus: apwFaxStatus(this, wParam == 1, wParam == 2); return 0;
    case FaxMsgLog: apwFaxLog(this, static_cast<TFaxLogCode>(wParam)); return 0;
    case FaxMsgError: apwFaxError(this, code16(wParam)); return 0;
    case FaxMsgFinish: apwFaxFinish(this, code16(wParam)); return 0;
    default:
        // FaxMsgName and FaxMsgAccept belong to reception, which a sender never gets.
        return 0;
    }
}

void TApdCustomAbstractFax::apwFaxStatus(TApdCustomAbstractFax* CP, bool First, bool Last)
{
    // The start time is cleared at the first status call and set once, at the first call that
    // reports fpGotRemoteID. ClockMs is truncated to 32 bits.
    if (First)
        FStartTime = 0;
    if (GetFaxProgress() == fpGotRemoteID && FStartTime == 0)
        FStartTime = static_cast<std::uint32_t>(ClockMs());
    // The display is refreshed before the application event fires.
    if (statusDisplay_)
        statusDisplay_->UpdateDisplay(First, Last);
    if (OnFaxStatus)
        OnFaxStatus(CP, First, Last);
}

void TApdCustomAbstractFax::apwFaxLog(TApdCustomAbstractFax* CP, TFaxLogCode LogCode)
{
    // The history is written before the application hears of the entry.
    if (faxLog_)
        faxLog_->UpdateLog(LogCode);
    if (OnFaxLog)
        OnFaxLog(CP, LogCode);
}

void TApdCustomAbstractFax::apwFaxError(TApdCustomAbstractFax* CP, std::int32_t ErrorCode)
{
    if (OnFaxError)
        OnFaxError(CP, ErrorCode);
}

void TApdCustomAbstractFax::apwFaxFinish(TApdCustomAbstractFax* CP, std::int32_t ErrorCode)
{
    // Only a file this component made is removed: after a concatenation that stopped at a
    // missing entry, FConcatName names that entry, which is not ours to delete.
    if (FSession->Data->ConcatTempFile && FConcatOwned) {
        // The temporary file goes before OnFaxFinish, so a handler never sees it.
        std::remove(FConcatName.c_str());
        FConcatOwned = false;
    }
    if (OnFaxFinish)
        OnFaxFinish(CP, ErrorCode);
    // The session's fax name is cleared only after the event, so handlers can still read it.
    afSetFaxName(FSession, "");
    if (tapiDevice_) {
        CloseTapiPort();
        UnprepareTapi();
    }
}

TApdComPort* TApdCustomAbstractFax::CheckPort()
{
    // The checks run in a fixed order: a linked port, no Winsock layer, then an open dispatcher.
    if (!comPort_)
        throw EPortNotAssigned(ecPortNotAssigned);
    if (comPort_->DeviceLayer() == dlWinsock)
        throw ECannotUseWithWinSock(ecCannotUseWithWinSock);
    TApdBaseDispatcher* dispatcher = comPort_->GetDispatcher();
    if (!dispatcher)
        throw ECommNotOpen(ecCommNotOpen);
    // A fresh link each time: a port closed and opened again is another dispatcher (with
    // another handle), even when it happens to sit at the same address.
    FLink = std::make_unique<DispatcherFaxLink>(*dispatcher);
    // The handle is kept for CancelFax, which must name the port that this link uses.
    FLinkedHandle = dispatcher->Handle();
    // The session gets the new link before the buffer-size check, so it holds the link even when
    // that check throws.
    fSetFaxPort(FSession, FLink.get());
    if (comPort_->OutSize() < 8192)
        throw EOutputBufferTooSmall(ecOutputBufferTooSmall);
    return comPort_;
}

void TApdCustomAbstractFax::CancelFax()
{
    // During the modem's polled preparation too: a modem that answers nothing would hold it up.
    if (!FTriggerProc || !FSession || !(FSession->Data->SessionActive || FSession->Data->Preparing) || !FLink)
        return;
    // The port handle travels in the high 16 bits of lParam. For example, handle 5 gives
    // 0x00050000.
    FTriggerProc(FaxMsgCancel, 0, static_cast<std::int32_t>(static_cast<std::uint32_t>(FLinkedHandle) << 16));
}

std::string TApdCustomAbstractFax::StatusMsg(int code) const
{
    // The buffer holds the longest text afStatusMsg can write: 255 bytes plus the terminator.
    char text[256];
    std::string result = afStatusMsg(text, static_cast<std::uint16_t>(code));
    // The text is then cut to at most 80 bytes.
    if (result.size() > 80)
        result.resize(80);
    return result;
}

std::string TApdCustomAbstractFax::LogMsg(TFaxLogCode code) const
{
    // An unknown log code gives an empty string.
    return std::string(FaxLogCodeText(code));
}
