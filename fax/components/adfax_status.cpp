/*
 * Computes the texts and numbers of the fax status window from TFaxFacts snapshots.
 * TFaxStatusValues keeps state between calls: each Update runs the elapsed and redial clocks,
 * follows the dial attempts and then fills every field. Reset returns it to the state of a new
 * window. The free functions format times and the page percentage. TApdAbstractFaxStatus holds the
 * window's look and its link to the fax.
 */
#include "fax/components/adfax_status.h"

#include "base/edition.h"
#include "fax/components/adfax.h"
#include "fax/engine/awfax.h"
#include "fax/messages/adexcept.h"
#include "platform/clock.h"
#include "platform/files/filenames.h"

#include <algorithm>
#include <cstdio>

// Formats as m:ss, left-padded with spaces to six characters, so 125 gives "  2:05".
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

// Formats as mm:ss without padding, so 125 gives "02:05"; 100 minutes or more widen the text.
std::string FaxElapsedText(std::int64_t seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

// Rounds half to even and is 0 when either value is not positive. It is not capped at 100, so 300
// of 200 gives 150. The product is taken in 64 bits because bytes times 100 can exceed 32 bits.
int FaxPageProgress(std::int32_t bytes, std::int32_t length)
{
    if (length <= 0 || bytes <= 0)
        return 0;
    const std::int64_t scaled = std::int64_t{bytes} * 100;
    std::int64_t percent = scaled / length;
    const std::int64_t twiceRest = 2 * (scaled % length);
    // 3 of 200 gives 1 with twice the rest equal to 200; 1 is odd, so the result is 2. 1 of 200
    // stays 0.
    if (twiceRest > length || (twiceRest == length && percent % 2 == 1))
        ++percent;
    return static_cast<int>(percent);
}

namespace {

// Texts of this window beyond the engine's progress messages: English, Simplified Chinese.
struct EditionText {
    const char* english;
    const char* chinese;
    // The edition is checked on each call, not once.
    std::string text() const { return isChineseEdition() ? chinese : english; }
};
constexpr EditionText kNoAnswerWait{"No answer, waiting until redial...", "无人应答，等待重拨..."};
constexpr EditionText kRedialsWithoutEnd{"  Dialled again until you press Cancel.", "  将一直重拨，直到您按“取消”。"};
constexpr EditionText kPageFinishing{"Finishing the page; waiting for the receiver to confirm it...",
                                     "正在结束本页，等待接收方确认..."};

// The cap applied to engine messages in statusText.
constexpr std::size_t kStatusChars = 80;

} // namespace

bool FaxPageFinishing(const TFaxFacts& fax)
{
    // A page is finishing once all its bytes are sent, or while the engine waits on the page
    // status.
    return (fax.FaxProgress == fpSendPage && fax.PageLength > 0 && fax.BytesTransferred >= fax.PageLength)
           || fax.FaxProgress == fpSendPageStatus;
}

std::string FaxPageFinishingText()
{
    return kPageFinishing.text();
}

void TFaxStatusValues::Reset()
{
    elapsedRunning_ = false;
    redialRunning_ = false;
    sessionKnown_ = false;
    redialsWithoutEnd_ = false;
    lastPhone_.clear();
    lastAttempt_ = 0;
    lastProgress_ = 0;
    elapsedShown_ = FaxElapsedText(0);
}

void TFaxStatusValues::runClocks(const TFaxFacts& fax)
{
    const int code = fax.FaxProgress;
    // The elapsed clock starts at the first remote ID or session parameters. It freezes at finish,
    // cancel or hangup, and a new dial while it is stopped shows 00:00 again.
    if (!elapsedRunning_ && (code == fpGotRemoteID || code == fpSessionParams)) {
        elapsedTimer_.StartNow();
        elapsedRunning_ = true;
    } else if (elapsedRunning_ && (code == fpFinished || code == fpCancel || code == fpGotHangup)) {
        // The call's time stays on show: a cancelled or finished call says how long it took.
        elapsedShown_ = FaxElapsedText(Ticks2Secs(elapsedTimer_.ElapsedTicks()));
        elapsedRunning_ = false;
    } else if (!elapsedRunning_ && code == fpDialing) {
        elapsedShown_ = FaxElapsedText(0);
    }
    // The redial countdown starts on entering busy wait with DialRetryWait seconds and stops with
    // any other progress code.
    if (!redialRunning_ && code == fpBusyWait) {
        redialTimer_.StartSecs(fax.DialRetryWait);
        redialRunning_ = true;
    } else if (redialRunning_ && code != fpBusyWait) {
        redialRunning_ = false;
    }
}

void TFaxStatusValues::followCall(const TFaxFacts& fax)
{
    switch (fax.FaxProgress) {
    case fpSessionParams:
    case fpGotRemoteID: sessionKnown_ = true; break;
    case fpInitModem:
    case fpBusyWait:
    case fpConnecting: sessionKnown_ = false; break;
    case fpDialing:
        sessionKnown_ = false;
        // Judged once per attempt: the status repeats every second while the number is dialled.
        if (lastProgress_ == fpDialing && fax.DialAttempt == lastAttempt_ && fax.PhoneNumber == lastPhone_)
            break;
        // The same recipient from its first attempt again: its earlier attempts all failed.
        redialsWithoutEnd_ = fax.PhoneNumber == lastPhone_ && (redialsWithoutEnd_ || fax.DialAttempt <= lastAttempt_);
        lastPhone_ = fax.PhoneNumber;
        lastAttempt_ = fax.DialAttempt;
        break;
    default: break;
    }
}

std::string TFaxStatusValues::statusText(const TFaxFacts& fax) const
{
    std::string status;
    // A no-answer wait is named before any other status text.
    if (fax.FaxProgress == fpBusyWait && fax.RedialReason == ecNoAnswer) {
        status = kNoAnswerWait.text();
    } else if (fax.Sender && fax.FaxProgress == fpSendPage && FaxPageFinishing(fax)) {
        status = kPageFinishing.text();
    } else {
        char text[256];
        // afStatusMsg writes into the buffer; its text is cut to kStatusChars.
        status = afStatusMsg(text, static_cast<std::uint16_t>(fax.FaxProgress));
        if (status.size() > kStatusChars)
            status.resize(kStatusChars);
    }
    if (fax.FaxProgress == fpBusyWait)
        status += FaxTimeText(redialRunning_ ? Ticks2Secs(redialTimer_.RemainingTicks()) : 0);
    // The engine's texts stay English in both editions; the Chinese note goes with the attempt
    // count instead, so that no line mixes the two languages.
    if (!isChineseEdition() && redialsUntilCancel(fax))
        status += kRedialsWithoutEnd.text();
    return status;
}

bool TFaxStatusValues::redialsUntilCancel(const TFaxFacts& fax) const
{
    const bool waiting = fax.FaxProgress == fpBusyWait || fax.FaxProgress == fpDialing;
    // Redialling goes on until Cancel when the attempt setting is 0 or when the same number has
    // started its attempts over.
    return fax.Sender && waiting && (redialsWithoutEnd_ || fax.DialAttempts == 0);
}

TFaxStatusTexts TFaxStatusValues::Update(const TFaxFacts& fax)
{
    // runClocks and followCall compare against the previous call's progress, so lastProgress_ is
    // updated only after them.
    runClocks(fax);
    followCall(fax);
    lastProgress_ = fax.FaxProgress;
    TFaxStatusTexts t;
    t.FaxFileName = ShortFileName(fax.FaxFile);
    if (fax.Sender) {
        t.PhoneNumber = fax.PhoneNumber;
        t.CoverFileName = ShortFileName(fax.CoverFile);
        // After the last busy attempt the engine's count is one past the setting.
        const unsigned attempt = fax.DialAttempts > 0 ? std::min(fax.DialAttempt, fax.DialAttempts) : fax.DialAttempt;
        t.DialAttempt = std::to_string(attempt);
    } else {
        // A receiving component always shows attempt 1.
        t.DialAttempt = "1";
    }
    t.TotalPages = std::to_string(fax.TotalPages);
    // Session fields stay empty until remote ID or session parameters arrive, and again from init,
    // dialling or busy wait onwards.
    if (sessionKnown_) {
        t.RemoteID = fax.RemoteID;
        t.ConnectBPS = std::to_string(fax.SessionBPS);
        t.Resolution = fax.SessionFine ? "high" : "standard";
        t.Width = fax.SessionWide ? "2048" : "1728";
        t.ErrorControl = fax.SessionECM ? "on" : "off";
        t.LineCoding = LineCodingName(fax.SessionCoding);
    }
    t.CurrentPage = fax.CurrentPage == 0 ? "<cover page>" : std::to_string(fax.CurrentPage);
    t.PageLength = std::to_string(fax.PageLength);
    t.BytesTransferred = std::to_string(fax.BytesTransferred);
    t.ElapsedTime = elapsedRunning_ ? FaxElapsedText(Ticks2Secs(elapsedTimer_.ElapsedTicks())) : elapsedShown_;
    t.Status = statusText(fax);
    // In the Chinese edition the note goes after the attempt count instead of the status line.
    if (isChineseEdition() && redialsUntilCancel(fax))
        t.DialAttempt += kRedialsWithoutEnd.text();
    t.ProgressVisible = fax.Sender;
    t.PageProgress = fax.Sender ? FaxPageProgress(fax.BytesTransferred, fax.PageLength) : 0;
    t.PageFinishing = fax.Sender && FaxPageFinishing(fax);
    return t;
}

TApdAbstractFaxStatus::TApdAbstractFaxStatus(TApdBaseComponent* owner) : TApdBaseComponent(owner) {}

TApdAbstractFaxStatus::~TApdAbstractFaxStatus()
{
    SetFax(nullptr);
}

void TApdAbstractFaxStatus::adoptDisplayLook(const TFaxDisplayLook& designed)
{
    // Applying the designed look first lets the fixed caption replace whatever caption the
    // designed look held.
    setLook(designed);
    SetCaption("Fax Status");
}

void TApdAbstractFaxStatus::setLook(const TFaxDisplayLook& look)
{
    // An unchanged look skips applyLook, so the setters below cost nothing when the value is the
    // same.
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
    // Only a removal of the linked fax itself clears the pointer.
    if (operation == TOperation::opRemove && fax_ && component == fax_)
        fax_ = nullptr;
}
