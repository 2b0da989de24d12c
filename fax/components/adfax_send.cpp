// The send component: construction with the session, its properties, the start of a run and
// the answers to the engine's next-fax requests.
#include "fax/components/adfax.h"

#include "fax/engine/awfax.h"
#include "fax/link/faxport.h"
#include "fax/messages/adexcept.h"
#include "platform/clock.h"
#include "platform/devices/tapidevice.h"
#include "platform/ioresult.h"

#include <cstdio>
#include <fstream>

namespace {

TFaxData& data(TFaxRec* fax)
{
    return *fax->Data;
}
TC12AbsData& cdata(TFaxRec* fax)
{
    return *static_cast<TC12FaxData*>(fax)->CData;
}
// tx, like cdata, assumes FSession is the record that fInitC12Telvane set up in the constructor.
TC12Telvane& tx(TFaxRec* fax)
{
    return *static_cast<TC12Telvane*>(fax);
}

// Keeps the low 16 bits, so 70000 becomes 4464.
std::uint16_t low16(std::uint32_t value)
{
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

// The I/O code of the last failure on `name`, never 0.
int ioFailure(const std::string& name)
{
    // Falls back to -101, so a failure is never passed on as 0.
    const int code = ioResultFromLastError(name);
    return code != 0 ? code : -101;
}

} // namespace

TApdCustomTelvane::TApdCustomTelvane(TApdBaseComponent* owner) : TApdAbstractFax(owner)
{
    CreateFaxMessageHandler();
    // The engine's init result goes through CheckException before any property setter touches the
    // records.
    CheckException(this, fInitC12Telvane(FSession, Str20(""), nullptr, FaxWindow()));
    FFaxMode = fmSend;
    // StartTransmit hands these two procedures to afStartFax.
    FPrepareProc = fPrepareFaxTransmit;
    FTriggerProc = fFaxTransmit;
    // Defaults go through the setters, so the engine-side calls such as fSetBlindDial run as they
    // would for user settings.
    SetAbortNoConnect(false);
    SetExitOnError(false);
    SetSoftwareFlow(false);
    SetBlindDial(false);
    SetDetectBusy(true);
    SetToneDial(true);
    // Seconds stored as ticks; 60 reads back as 60 through DialWait.
    SetDialWait(60);
    SetDialAttempts(3);
    SetDialRetryWait(60);
    SetMaxSendCount(50);
    SetBufferMinimum(1000);
    SetSafeMode(true);
}

TApdCustomTelvane::~TApdCustomTelvane()
{
    // A run still going would call into freed records: stop it first.
    if (FSession && data(FSession).SessionActive)
        afStopFax(FSession);
    // Run after the stop and before the records are freed.
    removeConcatFile();
    fDoneC12Telvane(FSession);
}

std::string TApdCustomTelvane::GetFaxFile() const
{
    // Only the first file of the list counts as the fax file; an empty list gives empty text.
    return faxFileList_.empty() ? std::string() : PassString(faxFileList_.front());
}

void TApdCustomTelvane::SetFaxFile(const std::string& name)
{
    // Replaces the whole list with one name, so an OnFaxNext answer drops any earlier list.
    faxFileList_.assign(1, name);
}

bool TApdCustomTelvane::EnhTextEnabled() const
{
    return cdata(FSession).EnhTextEnabled;
}
void TApdCustomTelvane::SetEnhTextEnabled(bool on)
{
    fSetEnhTextEnabled(FSession, on);
}
TFont TApdCustomTelvane::EnhHeaderFont() const
{
    return cdata(FSession).EnhHeaderFont;
}
void TApdCustomTelvane::SetEnhHeaderFont(const TFont& font)
{
    fSetEnhSmallFont(FSession, font);
}
TFont TApdCustomTelvane::EnhFont() const
{
    return cdata(FSession).EnhFont;
}
void TApdCustomTelvane::SetEnhFont(const TFont& font)
{
    fSetEnhStandardFont(FSession, font);
}
bool TApdCustomTelvane::BlindDial() const
{
    return cdata(FSession).BlindDial;
}
void TApdCustomTelvane::SetBlindDial(bool on)
{
    fSetBlindDial(FSession, on);
}
bool TApdCustomTelvane::DetectBusy() const
{
    return cdata(FSession).DetectBusy;
}
void TApdCustomTelvane::SetDetectBusy(bool on)
{
    fSetDetectBusy(FSession, on);
}
bool TApdCustomTelvane::ToneDial() const
{
    return cdata(FSession).ToneDial;
}
void TApdCustomTelvane::SetToneDial(bool on)
{
    cdata(FSession).ToneDial = on;
}
std::string TApdCustomTelvane::DialPrefix() const
{
    return cdata(FSession).DialPrefix.str();
}
void TApdCustomTelvane::SetDialPrefix(const std::string& prefix)
{
    fSetDialPrefix(FSession, prefix);
}
std::uint16_t TApdCustomTelvane::DialWait() const
{
    // Ticks back to seconds, then cut to 16 bits.
    return low16(Ticks2Secs(cdata(FSession).DialWait));
}
void TApdCustomTelvane::SetDialWait(std::uint16_t seconds)
{
    cdata(FSession).DialWait = static_cast<std::int32_t>(Secs2Ticks(seconds));
}
std::uint16_t TApdCustomTelvane::DialAttempts() const
{
    return low16(data(FSession).ConnectAttempts);
}
void TApdCustomTelvane::SetDialAttempts(std::uint16_t attempts)
{
    data(FSession).ConnectAttempts = attempts;
}
std::uint16_t TApdCustomTelvane::DialRetryWait() const
{
    return low16(Ticks2Secs(data(FSession).RetryWait));
}
void TApdCustomTelvane::SetDialRetryWait(std::uint16_t seconds)
{
    data(FSession).RetryWait = static_cast<std::uint32_t>(Secs2Ticks(seconds));
}
std::uint16_t TApdCustomTelvane::MaxSendCount() const
{
    return tx(FSession).MaxSendCount;
}
void TApdCustomTelvane::SetMaxSendCount(std::uint16_t count)
{
    tx(FSession).MaxSendCount = count;
}
std::uint16_t TApdCustomTelvane::BufferMinimum() const
{
    return tx(FSession).BufferMinimum;
}
void TApdCustomTelvane::SetBufferMinimum(std::uint16_t bytes)
{
    tx(FSession).BufferMinimum = bytes;
}
std::string TApdCustomTelvane::HeaderLine() const
{
    return tx(FSession).HeaderLine.str();
}
void TApdCustomTelvane::SetHeaderLine(const std::string& line)
{
    tx(FSession).HeaderLine = line;
}
bool TApdCustomTelvane::SafeMode() const
{
    return tx(FSession).SafeMode;
}
void TApdCustomTelvane::SetSafeMode(bool on)
{
    tx(FSession).SafeMode = on;
}
std::uint16_t TApdCustomTelvane::DialAttempt() const
{
    // The engine's ConnectCount 0 reads as attempt 1.
    return low16(data(FSession).ConnectCount + 1);
}
std::string TApdCustomTelvane::HeaderSender() const
{
    return data(FSession).SenderName.str();
}
void TApdCustomTelvane::SetHeaderSender(const std::string& text)
{
    data(FSession).SenderName = text;
}
std::string TApdCustomTelvane::HeaderRecipient() const
{
    return data(FSession).RecipientName.str();
}
void TApdCustomTelvane::SetHeaderRecipient(const std::string& text)
{
    data(FSession).RecipientName = text;
}
std::string TApdCustomTelvane::HeaderTitle() const
{
    return data(FSession).Title.str();
}
void TApdCustomTelvane::SetHeaderTitle(const std::string& text)
{
    data(FSession).Title = text;
}
bool TApdCustomTelvane::FastPage() const
{
    return tx(FSession).FastPage;
}
void TApdCustomTelvane::SetFastPage(bool on)
{
    tx(FSession).FastPage = on;
}

void TApdCustomTelvane::prepareTapiCall()
{
    // Opens the port and waits for it first. Then the number is replaced by its TAPI translation
    // and the session's dial prefix and dial character are emptied for this call.
    PrepareTapi();
    OpenTapiPort();
    SetPhoneNumber(TApdTapiDevice::TranslateAddress(phoneNumber_));
    cdata(FSession).DefaultInit = DefTapiInit;
    cdata(FSession).DialPrefix = "";
    cdata(FSession).DialChar = ' ';
}

void TApdCustomTelvane::StartTransmit()
{
    if (TapiDevice())
        prepareTapiCall();
    CheckPort();
    removeConcatFile(); // a previous run's file that no finish removed
    // Two or more files without an OnFaxNext handler go through startConcatenation. apwFaxNext
    // then hands the engine FConcatName instead of the first file.
    if (faxFileList_.size() < 2 || OnFaxNext)
        data(FSession).ConcatTempFile = false;
    else
        startConcatenation();
    // Reset so apwFaxNext hands out the stored fax once per run.
    FFaxListSent = false;
    // afStartFax is called only in send mode; the constructor sets fmSend.
    if (FFaxMode == fmSend)
        afStartFax(FSession, FPrepareProc, FTriggerProc);
}

void TApdCustomTelvane::StartManualTransmit()
{
    data(FSession).ManualTransmit = true;
    // A non-empty placeholder keeps the first next-fax request from reading as "no fax" and ending
    // the run.
    if (phoneNumber_.empty())
        phoneNumber_ = "Manual";
    StartTransmit();
}

std::intptr_t TApdCustomTelvane::nextFaxRequest()
{
    // Returns 0 when no phone number comes back, meaning no further fax, and 1 after the engine is
    // given the next fax.
    std::string phone, faxFile, cover;
    apwFaxNext(this, phone, faxFile, cover);
    if (phone.empty())
        return 0;
    afSetNextFax(FSession, phone, faxFile, cover);
    return 1;
}

void TApdCustomTelvane::apwFaxNext(TApdCustomAbstractFax* CP, std::string& APhoneNumber, std::string& AFaxFile,
                                   std::string& ACoverFile)
{
    // Cleared first, so a handler that fills nothing ends the run.
    APhoneNumber.clear();
    AFaxFile.clear();
    ACoverFile.clear();
    if (OnFaxNext) {
        OnFaxNext(CP, APhoneNumber, AFaxFile, ACoverFile);
        APhoneNumber = PassString(APhoneNumber);
        AFaxFile = PassString(AFaxFile);
        ACoverFile = PassString(ACoverFile);
        // The handler's answer becomes the component's current phone, file and cover, so
        // FaxFactsOf, the log and the status report the fax now being sent.
        SetPhoneNumber(APhoneNumber);
        SetFaxFile(AFaxFile);
        SetCoverFile(ACoverFile);
        return;
    }
    // Without a handler the stored fax is handed out once. The second request gets an empty phone
    // and returns 0, even for a concatenated list.
    if (FFaxListSent)
        return;
    FFaxListSent = true;
    APhoneNumber = phoneNumber_;
    AFaxFile = data(FSession).ConcatTempFile ? FConcatName : GetFaxFile();
    ACoverFile = coverFile_;
}

void TApdCustomTelvane::ConvertCover(const std::string& inputName, const std::string& outputName)
{
    // Copies a cover file line by line through afConvertHeaderString and keeps each line's own
    // ending. A failure to open either file is raised with its I/O code.
    std::ifstream in(inputName, std::ios::binary);
    if (!in)
        CheckException(this, ioFailure(inputName));
    std::ofstream out(outputName, std::ios::binary | std::ios::trunc);
    if (!out)
        CheckException(this, ioFailure(outputName));
    std::string line;
    while (std::getline(in, line)) {
        // getline drops only the '\n', so a trailing '\r' marks a CR LF line. "Hi\r\n" is written
        // back as the converted "Hi" plus CR LF; a final line with no newline gets "\n".
        const bool crlf = !line.empty() && line.back() == '\r';
        if (crlf)
            line.pop_back();
        out << afConvertHeaderString(FSession, line) << (crlf ? "\r\n" : "\n");
    }
    out.close();
    // bad() catches read errors but not the normal end of file; fail() after close also catches a
    // failed flush. The partial output is removed before the error is raised.
    if (in.bad() || out.fail()) {
        const int code = ioFailure(outputName);
        std::remove(outputName.c_str());
        CheckException(this, code);
    }
}
