#pragma once

#include "fax/components/adfax_types.h"
#include "platform/component.h"
#include "platform/messaging/eventtimer.h"

#include <string>

class TApdCustomAbstractFax;

// S seconds as the status window writes them: minutes, ":", two-digit seconds, right-aligned in
// 6 characters ("  1:05", "123:20").
std::string FaxTimeText(std::int64_t seconds);
// The connection's time in the elapsed-time field, in one form with its "00:00" before the
// connection: minutes in two digits at least ("00:02", "01:05", "123:20").
std::string FaxElapsedText(std::int64_t seconds);
// Bytes of the page sent, as a whole percentage of its length rounded half to even; 0 for an
// empty page.
int FaxPageProgress(std::int32_t bytes, std::int32_t length);

// The texts of the status window's value fields.
struct TFaxStatusTexts {
    std::string PhoneNumber, FaxFileName, CoverFileName, TotalPages, DialAttempt;
    std::string RemoteID, ConnectBPS, Resolution, Width, ErrorControl, LineCoding;
    std::string CurrentPage, PageLength, BytesTransferred, ElapsedTime, Status;
    int PageProgress = 0;
    // Only a send component has a page-progress bar.
    bool ProgressVisible = true;
    // The page's data is out; the modem and the receiver are finishing it: no count to show.
    bool PageFinishing = false;
};

// All of the page has left our buffer, and the run waits for the modem to send the rest and for
// the receiver to confirm the page.
bool FaxPageFinishing(const TFaxFacts& fax);
// What the status says meanwhile, in the edition's language.
std::string FaxPageFinishingText();

// What the status window shows, with its two clocks: the connection clock (from the remote ID
// to the end of the call) and the redial countdown while a busy number waits. Both read the
// platform clock. Session values are shown only once this call has reported them.
class TFaxStatusValues
{
public:
    // Forgets the previous run: clocks stopped, no session, no redial rounds.
    void Reset();
    TFaxStatusTexts Update(const TFaxFacts& fax);

    bool ElapsedRunning() const { return elapsedRunning_; }
    bool RedialRunning() const { return redialRunning_; }

private:
    void runClocks(const TFaxFacts& fax);
    void followCall(const TFaxFacts& fax);
    std::string statusText(const TFaxFacts& fax) const;
    // The run dials this recipient again and again until Cancel is pressed.
    bool redialsUntilCancel(const TFaxFacts& fax) const;

    int lastProgress_ = 0;
    bool sessionKnown_ = false;
    // The recipient is dialled again after its attempts ran out (a failed fax stays selected).
    bool redialsWithoutEnd_ = false;
    std::string lastPhone_;
    unsigned lastAttempt_ = 0;
    EventTimer elapsedTimer_;
    bool elapsedRunning_ = false;
    // What the field shows while the clock stands: "00:00" before a call, the call's time after it.
    std::string elapsedShown_ = FaxElapsedText(0);
    EventTimer redialTimer_;
    bool redialRunning_ = false;
};

// Where a status window appears.
enum TFormPosition : unsigned char { poDesigned, poDefault, poScreenCenter, poMainFormCenter };

// The window properties a status component keeps for its display.
struct TFaxDisplayLook {
    TFormPosition Position = poScreenCenter;
    bool Ctl3D = true;
    bool Visible = false;
    std::string Caption;
    bool operator==(const TFaxDisplayLook&) const = default;
};

// A status display that a fax component drives with UpdateDisplay for each status notification
// of a run (first, refreshes, last). Derived classes provide the display itself.
class TApdAbstractFaxStatus : public TApdBaseComponent
{
public:
    ~TApdAbstractFaxStatus() override;

    TFormPosition Position() const { return look_.Position; }
    void SetPosition(TFormPosition position);
    bool Ctl3D() const { return look_.Ctl3D; }
    void SetCtl3D(bool on);
    bool Visible() const { return look_.Visible; }
    void SetVisible(bool on);
    const std::string& Caption() const { return look_.Caption; }
    void SetCaption(const std::string& caption);
    void Show() { SetVisible(true); }

    // Set by the fax component's StatusDisplay setter.
    TApdCustomAbstractFax* Fax() const { return fax_; }
    void SetFax(TApdCustomAbstractFax* fax);

    virtual void UpdateDisplay(bool First, bool Last) = 0;

protected:
    explicit TApdAbstractFaxStatus(TApdBaseComponent* owner);

    // A derived constructor calls this once its display exists: the properties take the
    // display's own look, then the caption "Fax Status".
    void adoptDisplayLook(const TFaxDisplayLook& designed);
    // Puts the properties onto the display (when there is one).
    virtual void applyLook(const TFaxDisplayLook& look) = 0;

    void Notification(TApdBaseComponent* component, TOperation operation) override;

private:
    void setLook(const TFaxDisplayLook& look);

    TFaxDisplayLook look_;
    TApdCustomAbstractFax* fax_ = nullptr;
};
