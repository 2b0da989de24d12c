#include "fax/components/adfax_status.h"

#include "fax/components/adfax.h"
#include "fax/messages/adexcept.h"
#include "platform/clock.h"
#include "platform/filenames.h"

#include <cstdio>

std::string FaxTimeText(std::int64_t seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    std::string result = text;
    if (result.size() < 6)
        result.insert(0, 6 - result.size(), ' ');
    return result;
}

int FaxPageProgress(std::int32_t bytes, std::int32_t length)
{
    if (length <= 0 || bytes <= 0)
        return 0;
    const std::int64_t scaled = std::int64_t{bytes} * 100;
    std::int64_t percent = scaled / length;
    const std::int64_t twiceRest = 2 * (scaled % length);
    if (twiceRest > length || (twiceRest == length && percent % 2 == 1))
        ++percent;
    return static_cast<int>(percent);
}

void TFaxStatusValues::runClocks(const TFaxFacts& fax)
{
    const int code = fax.FaxProgress;
    if (!elapsedRunning_ && (code == fpGotRemoteID || code == fpSessionParams)) {
        elapsedTimer_.StartNow();
        elapsedRunning_ = true;
    } else if (elapsedRunning_ && (code == fpFinished || code == fpCancel || code == fpGotHangup)) {
        elapsedRunning_ = false;
    }
    if (!redialRunning_ && code == fpBusyWait) {
        redialTimer_.StartSecs(fax.DialRetryWait);
        redialRunning_ = true;
    } else if (redialRunning_ && code != fpBusyWait) {
        redialRunning_ = false;
    }
}

TFaxStatusTexts TFaxStatusValues::Update(const TFaxFacts& fax)
{
    runClocks(fax);
    TFaxStatusTexts t;
    t.FaxFileName = ShortFileName(fax.FaxFile);
    if (fax.Sender) {
        t.PhoneNumber = fax.PhoneNumber;
        t.CoverFileName = ShortFileName(fax.CoverFile);
        t.DialAttempt = std::to_string(fax.DialAttempt);
    } else {
        t.DialAttempt = "1";
    }
    t.TotalPages = std::to_string(fax.TotalPages);
    t.RemoteID = fax.RemoteID;
    t.ConnectBPS = std::to_string(fax.SessionBPS);
    t.Resolution = fax.SessionFine ? "high" : "standard";
    t.Width = fax.SessionWide ? "2048" : "1728";
    t.ErrorControl = fax.SessionECM ? "on" : "off";
    t.CurrentPage = fax.CurrentPage == 0 ? "<cover page>" : std::to_string(fax.CurrentPage);
    t.PageLength = std::to_string(fax.PageLength);
    t.BytesTransferred = std::to_string(fax.BytesTransferred);
    t.ElapsedTime = elapsedRunning_ ? FaxTimeText(Ticks2Secs(elapsedTimer_.ElapsedTicks())) : "00:00";
    char status[256];
    t.Status = afStatusMsg(status, static_cast<std::uint16_t>(fax.FaxProgress));
    if (t.Status.size() > 80)
        t.Status.resize(80);
    if (fax.FaxProgress == fpBusyWait)
        t.Status += FaxTimeText(redialRunning_ ? Ticks2Secs(redialTimer_.RemainingTicks()) : 0);
    t.ProgressVisible = fax.Sender;
    t.PageProgress = fax.Sender ? FaxPageProgress(fax.BytesTransferred, fax.PageLength) : 0;
    return t;
}

TApdAbstractFaxStatus::TApdAbstractFaxStatus(TApdBaseComponent* owner) : TApdBaseComponent(owner) {}

TApdAbstractFaxStatus::~TApdAbstractFaxStatus()
{
    SetFax(nullptr);
}

void TApdAbstractFaxStatus::adoptDisplayLook(const TFaxDisplayLook& designed)
{
    setLook(designed);
    SetCaption("Fax Status");
}

void TApdAbstractFaxStatus::setLook(const TFaxDisplayLook& look)
{
    if (look == look_)
        return;
    look_ = look;
    applyLook(look_);
}

void TApdAbstractFaxStatus::SetPosition(TFormPosition position)
{
    TFaxDisplayLook look = look_;
    look.Position = position;
    setLook(look);
}

void TApdAbstractFaxStatus::SetCtl3D(bool on)
{
    TFaxDisplayLook look = look_;
    look.Ctl3D = on;
    setLook(look);
}

void TApdAbstractFaxStatus::SetVisible(bool on)
{
    TFaxDisplayLook look = look_;
    look.Visible = on;
    setLook(look);
}

void TApdAbstractFaxStatus::SetCaption(const std::string& caption)
{
    TFaxDisplayLook look = look_;
    look.Caption = caption;
    setLook(look);
}

void TApdAbstractFaxStatus::SetFax(TApdCustomAbstractFax* fax)
{
    Relink(fax_, fax);
}

void TApdAbstractFaxStatus::Notification(TApdBaseComponent* component, TOperation operation)
{
    TApdBaseComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && fax_ && component == fax_)
        fax_ = nullptr;
}
