#pragma once

#include "fax/components/adfax_types.h"
#include "platform/component.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class NotifyWindow;
class TApdAbstractFaxStatus;
class TApdBaseDispatcher;
class TApdComPort;
class TApdFaxLog;
class TApdTapiDevice;
class TFaxLink;
class TFaxWindow;
struct TFaxRec;
struct TFont;

// The component layer over one fax session of the engine. Everything here runs on the GUI
// thread: the engine's notifications arrive through the hidden NotifyWindow and become the
// apwFax* calls and the On* events below, one at a time, while the engine waits. CancelFax is
// the one call that goes straight into the engine.
class TApdCustomAbstractFax : public TApdBaseComponent
{
public:
    using TFaxStatusEvent = std::function<void(TApdCustomAbstractFax* CP, bool First, bool Last)>;
    using TFaxLogEvent = std::function<void(TApdCustomAbstractFax* CP, TFaxLogCode LogCode)>;
    using TFaxErrorEvent = std::function<void(TApdCustomAbstractFax* CP, std::int32_t ErrorCode)>;
    using TFaxFinishEvent = std::function<void(TApdCustomAbstractFax* CP, std::int32_t ErrorCode)>;

    ~TApdCustomAbstractFax() override;

    // Settings kept in the session records.
    std::int32_t InitBaud() const;
    void SetInitBaud(std::int32_t baud);
    std::int32_t NormalBaud() const;
    void SetNormalBaud(std::int32_t baud);
    TFaxClass FaxClass() const;
    void SetFaxClass(TFaxClass value);
    std::string ModemInit() const;
    void SetModemInit(const std::string& init);
    std::string StationID() const;
    void SetStationID(const std::string& id);
    bool AbortNoConnect() const;
    void SetAbortNoConnect(bool on);
    bool ExitOnError() const;
    void SetExitOnError(bool on);
    bool SoftwareFlow() const;
    void SetSoftwareFlow(bool on);
    std::uint16_t StatusInterval() const;
    void SetStatusInterval(std::uint16_t seconds);
    std::uint16_t DesiredBPS() const;
    void SetDesiredBPS(std::uint16_t bps);
    bool DesiredECM() const;
    void SetDesiredECM(bool on);
    // The coding the user allows on the line; Auto takes the best both ends offer.
    TLineCoding LineCoding() const;
    void SetLineCoding(TLineCoding coding);
    std::string FaxFileExt() const;
    void SetFaxFileExt(const std::string& ext);

    // Links.
    TApdComPort* ComPort() const { return comPort_; }
    void SetComPort(TApdComPort* port);
    TApdTapiDevice* TapiDevice() const { return tapiDevice_; }
    void SetTapiDevice(TApdTapiDevice* device);
    TApdAbstractFaxStatus* StatusDisplay() const { return statusDisplay_; }
    void SetStatusDisplay(TApdAbstractFaxStatus* display);
    TApdFaxLog* FaxLog() const { return faxLog_; }
    void SetFaxLog(TApdFaxLog* log);

    virtual std::string GetFaxFile() const;
    virtual void SetFaxFile(const std::string& name);

    // Run-time information, read from the session.
    int GetFaxProgress() const;
    std::int32_t GetFaxError() const;
    bool GetInProgress() const;
    std::string GetRemoteID() const;
    // Why the modem could not be set up for the last run, empty when it could.
    std::string GetSetupRefused() const;
    std::uint16_t GetSessionBPS() const;
    bool GetSessionResolution() const;
    bool GetSessionWidth() const;
    bool GetSessionECM() const;
    TLineCoding GetSessionCoding() const;
    std::uint16_t GetHangupCode() const;
    // While the run waits to redial: ecNoAnswer after an unanswered call, else ecFaxBusy.
    std::int32_t GetRedialReason() const;
    bool GetLastPageStatus() const { return false; } // only reception sets it
    std::uint16_t GetTotalPages() const;
    std::uint16_t GetCurrentPage() const;
    std::int32_t GetBytesTransferred() const;
    std::int32_t GetPageLength() const;
    std::uint32_t GetElapsedTime() const;

    // Modem queries: run only while no session is active, each after CheckPort (which may
    // throw); the answers are cached until the port changes.
    std::vector<TFaxClass> GetSupportedFaxClasses();
    std::string GetModemModel();
    std::string GetModemChip();
    std::string GetModemRevision();
    std::int32_t GetModemBPS();
    bool GetModemECM();

    // Throws EPortNotAssigned, ECannotUseWithWinSock, ECommNotOpen or EOutputBufferTooSmall.
    TApdComPort* CheckPort();
    // Asks a running session to stop; nothing when none runs.
    void CancelFax();
    std::string StatusMsg(int code) const;
    std::string LogMsg(TFaxLogCode code) const;

    // TAPI handling (only when a TAPI device is linked).
    virtual void PrepareTapi();
    virtual void UnprepareTapi();
    void OpenTapiPort();
    void CloseTapiPort();
    void WaitForTapi();

    // Notification handlers, called on the GUI thread for the engine's messages.
    virtual void apwFaxStatus(TApdCustomAbstractFax* CP, bool First, bool Last);
    virtual void apwFaxLog(TApdCustomAbstractFax* CP, TFaxLogCode LogCode);
    virtual void apwFaxError(TApdCustomAbstractFax* CP, std::int32_t ErrorCode);
    virtual void apwFaxFinish(TApdCustomAbstractFax* CP, std::int32_t ErrorCode);

    TFaxStatusEvent OnFaxStatus;
    TFaxLogEvent OnFaxLog;
    TFaxErrorEvent OnFaxError;
    TFaxFinishEvent OnFaxFinish;

    TFaxRec* Session() const { return FSession; }

    // The stored-form marker: always written as 1; a form without it loads with StatusInterval 1.
    std::int32_t FakeProperty() const { return 1; }
    void SetFakeProperty(std::int32_t value) { FVersionCheck = value; }

protected:
    explicit TApdCustomAbstractFax(TApdBaseComponent* owner);

    void Notification(TApdBaseComponent* component, TOperation operation) override;
    void Loaded() override;

    // The hidden window through which the engine reaches the component.
    void CreateFaxMessageHandler();
    NotifyWindow* HandlerWindow() const { return FHandlerWindow.get(); }
    // The engine's view of the notification window, handed to the session at its creation.
    TFaxWindow* FaxWindow() const { return FFaxWindow.get(); }
    // The reply to FaxMsgNextFax; only a send component gives one.
    virtual std::intptr_t nextFaxRequest() { return 0; }

    TFaxRec* FSession = nullptr;
    TFaxMode FFaxMode = fmNone;
    int (*FPrepareProc)(TFaxRec*) = nullptr;
    void (*FTriggerProc)(unsigned Msg, unsigned wParam, std::int32_t lParam) = nullptr;
    std::string FFaxFile;
    std::string FConcatName;
    // FConcatName names a temporary file of ours (made for this run), removed when it ends.
    bool FConcatOwned = false;
    std::uint32_t FStartTime = 0;
    std::int32_t FVersionCheck = 0;

private:
    std::intptr_t faxWndProc(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);
    void linkFoundComponents(TApdBaseComponent* owner);
    void applyPortSettings();
    void FaxTapiPortOpenClose(TApdTapiDevice* device);
    void clearModemCaches();
    const std::string& modemText(const std::string& cached);

    std::unique_ptr<NotifyWindow> FHandlerWindow;
    std::unique_ptr<TFaxWindow> FFaxWindow;
    // The engine's view of the linked port's dispatcher, made by CheckPort.
    std::unique_ptr<TFaxLink> FLink;
    int FLinkedHandle = 0; // the port handle a cancel names
    TApdComPort* comPort_ = nullptr;
    TApdTapiDevice* tapiDevice_ = nullptr;
    TApdAbstractFaxStatus* statusDisplay_ = nullptr;
    TApdFaxLog* faxLog_ = nullptr;
    bool FWaitingForTapi = false;
    bool FTapiPrepared = false;
    std::function<void(TApdTapiDevice*)> FSavedTapiPortOpen, FSavedTapiPortClose, FSavedTapiStatus;
    std::string FModemModel, FModemChip, FModemRevision;
    std::int32_t FModemBPS = 0;
    bool FModemECM = false;
    std::vector<TFaxClass> FSupportedClasses;
};

class TApdAbstractFax : public TApdCustomAbstractFax
{
protected:
    using TApdCustomAbstractFax::TApdCustomAbstractFax;
};

// The send component: a transmit session, its dialling, header and pacing settings, and the
// answer to the engine's next-fax request (from OnFaxNext, or without it from its own phone
// number and fax files, several of which it joins into one temporary file).
class TApdCustomTelvane : public TApdAbstractFax
{
public:
    using TFaxNextEvent = std::function<void(TApdCustomAbstractFax* CP, std::string& APhoneNumber,
                                             std::string& AFaxFile, std::string& ACoverFile)>;

    // Throws EOutOfMemory when the session cannot be created.
    explicit TApdCustomTelvane(TApdBaseComponent* owner = nullptr);
    ~TApdCustomTelvane() override;

    const std::vector<std::string>& FaxFileList() const { return faxFileList_; }
    void SetFaxFileList(const std::vector<std::string>& files) { faxFileList_ = files; }
    std::string GetFaxFile() const override;
    void SetFaxFile(const std::string& name) override;
    const std::string& CoverFile() const { return coverFile_; }
    void SetCoverFile(const std::string& name) { coverFile_ = PassString(name); }
    const std::string& PhoneNumber() const { return phoneNumber_; }
    void SetPhoneNumber(const std::string& number) { phoneNumber_ = PassString(number); }

    bool EnhTextEnabled() const;
    void SetEnhTextEnabled(bool on);
    TFont EnhHeaderFont() const;
    void SetEnhHeaderFont(const TFont& font);
    TFont EnhFont() const;
    void SetEnhFont(const TFont& font);
    bool BlindDial() const;
    void SetBlindDial(bool on);
    bool DetectBusy() const;
    void SetDetectBusy(bool on);
    bool ToneDial() const;
    void SetToneDial(bool on);
    std::string DialPrefix() const;
    void SetDialPrefix(const std::string& prefix);
    std::uint16_t DialWait() const;
    void SetDialWait(std::uint16_t seconds);
    std::uint16_t DialAttempts() const;
    void SetDialAttempts(std::uint16_t attempts);
    std::uint16_t DialRetryWait() const;
    void SetDialRetryWait(std::uint16_t seconds);
    std::uint16_t MaxSendCount() const;
    void SetMaxSendCount(std::uint16_t count);
    std::uint16_t BufferMinimum() const;
    void SetBufferMinimum(std::uint16_t bytes);
    std::string HeaderLine() const;
    void SetHeaderLine(const std::string& line);
    bool SafeMode() const;
    void SetSafeMode(bool on);
    std::uint16_t DialAttempt() const;
    std::string HeaderSender() const;
    void SetHeaderSender(const std::string& text);
    std::string HeaderRecipient() const;
    void SetHeaderRecipient(const std::string& text);
    std::string HeaderTitle() const;
    void SetHeaderTitle(const std::string& text);
    bool FastPage() const;
    void SetFastPage(bool on);

    TFaxNextEvent OnFaxNext;

    // Starts a run; throws the exceptions of CheckPort and of the concatenation, after which no
    // run has started. Otherwise the run ends with exactly one OnFaxFinish.
    void StartTransmit();
    // A run on a call that is already connected.
    void StartManualTransmit();
    // Writes the files of FaxFileList into one APF file `outputName`.
    void ConcatFaxes(const std::string& outputName);
    // Copies a text file, every line through the session's header-token expansion.
    void ConvertCover(const std::string& inputName, const std::string& outputName);

    virtual void apwFaxNext(TApdCustomAbstractFax* CP, std::string& APhoneNumber, std::string& AFaxFile,
                            std::string& ACoverFile);

protected:
    std::intptr_t nextFaxRequest() override;

private:
    void prepareTapiCall();
    void startConcatenation();
    void removeConcatFile();

    bool FFaxListSent = false;
    std::string coverFile_;
    std::vector<std::string> faxFileList_;
    std::string phoneNumber_;
};

class TApdTelvane : public TApdCustomTelvane
{
public:
    using TApdCustomTelvane::TApdCustomTelvane;
};

// What the history log and the status displays read from `fax` now.
TFaxFacts FaxFactsOf(const TApdCustomAbstractFax& fax);
