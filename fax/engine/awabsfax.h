#pragma once

// The fax session records and the common fax services: creation and release, the fax list, the
// start and stop of a session on its port, the notifications to the component's window and the
// header-line expansion.
//
// Contract for the component layer:
//  - Every function takes the session first and answers 0 or a negative code; nothing throws.
//  - Threads: the setters, getters and afStartFax run on the window thread while no session is
//    active, or inside the component's handling of a message that the engine sent (the engine
//    waits meanwhile). The trigger handler runs on the port's dispatch thread only; a cancel
//    (fFaxTransmit with FaxMsgCancel) may come from any thread: it is handed to the dispatch
//    thread as an event and never runs the handler itself, so it never waits for the GUI.
//  - Units: ticks are 55 ms; StatusInterval is in seconds; ReplyWait, TransmitWait, DialWait and
//    RetryWait are in ticks.
//  - The port and window: fax/link/faxport.h gives a TFaxLink over a TApdBaseDispatcher
//    (DispatcherFaxLink) and a TFaxWindow over a NotifyWindow (NotifyFaxWindow), and fFaxTransmit,
//    the trigger procedure to pass to afStartFax with fPrepareFaxTransmit; the component's cancel
//    calls fFaxTransmit(FaxMsgCancel, 0, port handle << 16) while SessionActive is set.
//  - Release: after FaxMsgFinish the handler is deregistered; call the port's
//    WaitForDeliveries before fDoneC12Telvane, so that no handler call still runs.
//  - Messages to the window: FaxMsgNextFax (reply 1 after afSetNextFax, 0 for none; 2000 ms),
//    FaxMsgStatus (wParam 1 starting, 2 ending, 3 both), FaxMsgLog (wParam TFaxLogCode),
//    FaxMsgError (wParam the code), all with lParam the session pointer (FaxMsgError 0) and a
//    1000 ms limit; FaxMsgFinish is posted with wParam the low 16 bits of the run's code.

#include "base/adexcept_codes.h"
#include "fax/apf/awfaxcvt_coder.h"
#include "fax/engine/awfax_rates.h"
#include "fax/engine/faxlink.h"
#include "fax/engine/sendstates.h"
#include "fax/engine/shortstring.h"

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// Messages from the engine to the component's window (and the cancel to the engine).
inline constexpr unsigned FaxMsgCancel = 0x7EA0;
inline constexpr unsigned FaxMsgNextFax = 0x7EA1;
inline constexpr unsigned FaxMsgStatus = 0x7EA2;
inline constexpr unsigned FaxMsgLog = 0x7EA3;
inline constexpr unsigned FaxMsgName = 0x7EA4;
inline constexpr unsigned FaxMsgAccept = 0x7EA5;
inline constexpr unsigned FaxMsgError = 0x7EA6;
inline constexpr unsigned FaxMsgFinish = 0x7EA7;

inline constexpr int FaxSendTimeoutMs = 1000;
inline constexpr int FaxNextFaxTimeoutMs = 2000;

enum ClassType : std::uint8_t { ctUnknown = 0, ctDetect = 1, ctClass1 = 2, ctClass2 = 3, ctClass2_0 = 4 };

// Option bits of FaxOptions.
inline constexpr std::uint32_t fopAbortNoConnect = 0x0001;
inline constexpr std::uint32_t fopExitOnError = 0x0002;
inline constexpr std::uint32_t fopSoftwareFlow = 0x0008;

// Engine constants.
inline constexpr int PhysicalTopMargin = 8;
inline constexpr int AbortDelay = 1000;       // ms
inline constexpr int PreCommandDelay = 100;   // ms
inline constexpr int PreFaxDelay = 40;        // ms
inline constexpr int ExtraCommandDelay = 200; // ms
inline constexpr int PreEOPDelay = 500;       // ms
inline constexpr int InterCharDelay = 0;      // ms
inline constexpr int BaudChangeDelay = 9;     // ticks
inline constexpr int FlushWait = 500;         // ms
inline constexpr int FrameWait = 20;          // ms
inline constexpr unsigned DefConnectAttempts = 1;
inline constexpr int DefMaxRetries = 2;
inline constexpr int DefStatusTimeout = 1; // s
inline constexpr std::uint32_t DefFaxOptions = 0;
inline constexpr const char* DefNormalInit = "ATE0Q0V1X4S0=0S2=43";
inline constexpr const char* DefBlindInit = "ATE0Q0V1X3S0=0S2=43";
inline constexpr const char* DefNoDetectBusyInit = "ATE0Q0V1X2S0=0S2=43";
inline constexpr const char* DefX1Init = "ATE0Q0V1X1S0=0S2=43";
inline constexpr const char* DefTapiInit = "ATE0Q0V1S0=0S2=43";
inline constexpr int DefMaxSendCount = 50;
inline constexpr int DefBufferMinimum = 1000;

inline constexpr int SendBufferSize = 8192;
inline constexpr int ResponseMax = 128;

// Protocol bytes.
inline constexpr char kDLE = 0x10;
inline constexpr char kETX = 0x03;
inline constexpr char kXON = 0x11;
inline constexpr char kCR = 0x0D;

// The engine's own clock-free timer: a deadline in milliseconds of the handed-in time.
struct TFaxTimer {
    std::int64_t ExpireMs = 0;
    void Start(std::int64_t nowMs, std::int64_t ticks);
    bool Expired(std::int64_t nowMs) const { return nowMs >= ExpireMs; }
};

struct TFaxEntry {
    TFaxNumber Number;
    TPassString FaxName;
    TPassString CoverName;
    TFaxEntry* Next = nullptr;
};
using PFaxEntry = TFaxEntry*;

struct TFaxData {
    int StatusTrigger = 0;
    int TimeoutTrigger = 0;
    int OutBuffFreeTrigger = 0;
    int OutBuffUsedTrigger = 0;
    std::int32_t StatusInterval = DefStatusTimeout;
    TFaxWindow* NotifyWindow = nullptr;
    TFaxLink* ComPort = nullptr;
    TFaxTriggerProc TriggerProc = nullptr;
    bool Sending = false;
    bool SendingCover = false;
    std::atomic<bool> SessionActive{false};
    std::uint32_t ConnectAttempts = DefConnectAttempts;
    std::uint32_t ConnectCount = 0;
    // Why the run waits to redial: ecFaxBusy, or ecNoAnswer when the call went unanswered.
    std::int32_t RedialReason = 0;
    std::uint32_t RetryWait = 0;
    std::uint32_t FaxOptions = DefFaxOptions;
    std::int32_t FaxProgress = 0;
    std::int32_t FaxListCount = 0;
    std::int32_t ErrorCode = 0;
    std::int32_t CurrentPage = 1;
    std::int32_t PageCount = 0;
    std::int32_t CoverCount = 0;
    std::int32_t DataCount = 0;
    std::int32_t PageLength = 0;
    PFaxEntry FaxListHead = nullptr;
    PFaxEntry FaxListTail = nullptr;
    PFaxEntry FaxListNext = nullptr;
    ClassType ClassInUse = ctUnknown;
    Str20 StationID;
    Str20 RemoteID;
    TPassString DestinationDir;
    TPassString FaxFileExt;
    TPassString FaxFileName;
    TPassString CoverFile;
    TFaxNumber PhoneNum;
    TPassString Title;
    TPassString RecipientName;
    TPassString SenderName;
    bool ManualTransmit = false;
    bool ConcatTempFile = false;
    bool HandlerRegistered = false;
    bool TapiMode = false;

    // Our own: the engine's two extra timer triggers (scheduled output, and the wake-up that
    // brings a cancel to the dispatch thread), the cancel request, and the time of this event.
    int DelayTrigger = 0;
    std::atomic<int> WakeTrigger{0}; // read by a cancel from another thread
    std::atomic<bool> CancelRequested{false};
    // The polled preparation runs (before SessionActive): a cancel ends its waits.
    std::atomic<bool> Preparing{false};
    std::int64_t NowMs = 0;
    // The run has ended; FaxMsgFinish goes once the scheduled hang-up is on the wire (or, should
    // it not get there, when TimeoutTrigger or a cancel gives up on it).
    bool FinishPending = false;
    // Why the modem could not be set up ("ERROR to AT+FLID=..."): a refusal that would come
    // again for every recipient, so the run ends with it. Empty otherwise.
    std::string SetupRefused;
};

// One piece of scheduled output: the deliberate pauses of the protocol are kept on the wire as
// due times, never as waits on the dispatch thread.
struct TWireItem {
    enum class Kind : std::uint8_t {
        Bytes,
        FlushIn,
        FlushBoth,
        Dtr,
        Rts,
        Baud,
        SWFlowOn,
        SWFlowOff,
        ResetLinesIfCarrier
    };
    std::int64_t DueMs = 0;
    Kind What = Kind::Bytes;
    std::string Bytes;
    std::int32_t Value = 0;
    bool Command = false; // an AT command: what arrives before it is written cannot answer it
};

// How page rows go on the line: one-dimensional (MH), two-dimensional (MR), or T.6 (MMR, inside
// error correction only). Auto takes the best both ends and the choice of ECM allow.
enum class TLineCoding : std::uint8_t { Auto = 0, MH = 1, MR = 2, MMR = 3 };

class PageRecoder;

// The error-correction (T.30 Annex A) side of a Class 1 page: the page's coded data, cut into
// numbered frames, sent in partial pages of at most 256 frames.
struct TEcmSend {
    std::vector<std::uint8_t> Page; // the page's coded data
    std::size_t FrameSize = 256;    // octets of data in a frame: 256 or 64
    std::size_t BlockStart = 0;     // the partial page's first byte in Page
    int Block = 0;                  // partial pages of this page before this one
    int PageCounter = 0;            // pages sent in this call, modulo 256 on the line
    int Frames = 0;                 // frames in this partial page
    std::bitset<256> ToSend;        // frames of the partial page still to go in this burst
    int NextFrame = 0;              // the next frame to consider in this burst
    int RcpSent = 0;
    int PprCount = 0;         // PPRs for this partial page since the last CTR
    int CtcCount = 0;         // CTCs for this partial page
    bool LongTrain = false;   // the next burst trains long (after CTC/CTR)
    std::uint8_t Command = 0; // the frame the next post-page exchange carries
    std::int64_t T5EndMs = 0; // while the receiver is busy (RNR), until T5 runs out
    int PagesWithErrors = 0;  // pages the remote kept with frames missing (after EOR)
};

// The page as the line has it, for the status. The file moves on to the next page as soon as a
// page's data is out (the post-page message must say what follows), and an ECM page is coded
// into memory before any of it goes; while `Held`, these stand in for CurrentPage, DataCount
// and PageLength.
struct TLinePage {
    bool Held = false;
    bool Cover = false;
    std::int32_t Page = 0;
    std::int32_t Bytes = 0;  // of the page handed to the port
    std::int32_t Length = 0; // 0 while an ECM page is coded
    bool Queued = false;     // some of Bytes may still wait in the output buffer
};

struct TC12AbsData {
    bool ForceStatus = false;
    bool MorePages = false;
    bool SessionFine = false;
    bool SessionWide = false;
    bool SessionECM = false;
    bool RemoteFine = false;
    bool RemoteWide = false;
    bool RemoteTwoD = false; // the remote's DIS offers MR
    bool FinalFrame = false;
    bool ToneDial = true;
    bool LengthWords = false;
    bool CoverIsApf = false;
    bool InitSent = false;
    bool AtInitBaud = false;
    bool CFRReceived = false;
    bool BlindDial = false;
    bool DetectBusy = true;
    char ECMChar = '0';
    TLineCoding CodingChoice = TLineCoding::Auto;
    TLineCoding SessionCoding = TLineCoding::MH;
    // Every page to send holds line records, so that its rows can be coded again.
    bool LineRecords = true;
    std::shared_ptr<PageRecoder> Recoder; // MR and ECM: the page's rows coded again
    std::vector<std::uint8_t> CodedScratch;
    TEcmSend Ecm;
    char ResChar = ' ';
    char PrevResChar = ' ';
    std::uint8_t ScanCode = 0;
    std::uint8_t LastFCF = 0;
    std::string LastFif; // the information field of the last frame received
    std::uint8_t CRLFMatch = 0;
    std::uint8_t DLEETXMatch = 0;
    std::uint16_t ReplyWait = 182;
    std::uint16_t TransmitWait = 1092;
    std::uint16_t MaxFaxBPS = 9600;
    std::uint16_t SpeedIndex = 1;
    std::uint16_t MinBytesPerLine = 0;
    std::int16_t HangupCode = 0;
    std::uint16_t PostPageTries = 0;
    std::int32_t LastReadCount = 0;
    std::int32_t DialWait = 1092;
    std::int32_t SessionBPS = 0;
    std::int32_t NormalBaud = 0;
    std::int32_t InitBaud = 0;
    std::vector<std::uint8_t> LineBuffer = std::vector<std::uint8_t>(FaxLineBufferSize);
    std::FILE* FaxFile = nullptr;
    TFaxHeaderRec ApfHeader{};
    TPageHeaderRec PageHeader{};
    std::array<TClass2Str, 14> ClassStrings{};
    ShortString<3> TrainModulation;
    ShortString<40> DefaultInit;
    ShortString<40> ModemInit;
    std::string LastCommand; // the command line last written, for messages
    std::string LastRefusal; // "ERROR to ..." of the last refused command
    ShortString<40> DialPrefix;
    char DialChar = 'T';
    TModemResponse Response;
    TPassString FaxPathName;
    TFaxTimer ReplyTimer;
    std::array<bool, 7> ModemSpeeds{};  // index 1..6
    std::array<bool, 7> RemoteSpeeds{}; // index 1..6
    std::vector<std::uint8_t> SendBuffer = std::vector<std::uint8_t>(SendBufferSize);
    bool EnhTextEnabled = false;
    TFont EnhHeaderFont;
    TFont EnhFont;

    // Our own: an HDLC frame being received (between DLE escapes), and the scheduled output.
    bool InFrameEscape = false;
    std::deque<TWireItem> Wire;
    // The bytes waiting in Wire, for the status: page data queued there has not left us yet.
    // Read by the window thread while the dispatch thread runs on.
    std::atomic<std::size_t> WireBytes{0};
    // The modem takes page data (after its CONNECT, before the end-of-data sequence): a hang-up
    // must first end the data, or the modem would send the commands as page data.
    bool DataMode = false;
    // The page just sent, so that a page the remote rejects (RTN) can be sent again.
    bool SentCover = false;
    std::int32_t SentPage = 0;
    TPassString SentCoverFile;
    TLinePage LinePage;
    // Class 1 rates: the "+FTM" codes the modem lists, the kClass1Rates entries the remote's DIS
    // offers, the entry in use, the trainings tried at it, and the end of T1 once the answering
    // fax's signal has begun (0: not running).
    std::bitset<256> ModemCodes;
    std::array<bool, kClass1RateCount> RemoteRates{};
    std::size_t RateChoice = 0;
    std::uint16_t TrainTries = 0;
    std::int64_t T1EndMs = 0;
};

struct TFaxRec {
    TFaxData* Data = nullptr;
};

struct TC12FaxData : TFaxRec {
    TC12AbsData* CData = nullptr;
};

struct TC12Telvane : TC12FaxData {
    bool SafeMode = true;
    std::uint16_t MaxSendCount = DefMaxSendCount;
    std::uint16_t BufferMinimum = DefBufferMinimum;
    bool ConnectSeen = false;
    std::int32_t RetryCount = 0;
    std::int32_t MaxRetries = DefMaxRetries;
    // Codes the rows of the header line and of text covers; TextDrawer draws them.
    TAbsFaxCvt HeaderCoder;
    std::unique_ptr<TFaxTextDrawer> TextDrawer;
    bool TextDrawerEnh = false; // which kind TextDrawer is
    SendStates State = tfNone;
    TPassString HeaderLine;
    std::unique_ptr<TFaxTextFile> CoverReader;
    bool CoverReaderOpen = false;
    bool FastPage = true;
    // tfGetEntry's re-entrance guard, per session (a process-wide one would let one session's
    // request hold back another's).
    bool InGetEntry = false;
    // The abort under way is the user's cancel: the run ends with it.
    bool CancelAbort = false;
};

using TStartProc = int (*)(TFaxRec* fax);

// Creation and release.
int afInitFaxData(TFaxData*& data, const Str20& stationID, TFaxLink* port, TFaxWindow* window);
int afDoneFaxData(TFaxData*& data);
int cInitC12AbsData(TC12AbsData*& data);
int cDoneC12AbsData(TC12AbsData*& data);
int fInitC12Telvane(TFaxRec*& fax, const Str20& stationID, TFaxLink* port, TFaxWindow* window);
int fDoneC12Telvane(TFaxRec*& fax);

// Setters and getters of the common record.
void afSetComHandle(TFaxRec* fax, TFaxLink* port);
void afSetWindow(TFaxRec* fax, TFaxWindow* window);
void afSetTitle(TFaxRec* fax, std::string_view text);
void afSetRecipientName(TFaxRec* fax, std::string_view text);
void afSetSenderName(TFaxRec* fax, std::string_view text);
void afSetFaxName(TFaxRec* fax, std::string_view text);
void afSetStationID(TFaxRec* fax, std::string_view text);
void afSetDestinationDir(TFaxRec* fax, std::string_view text);
void afSetConnectAttempts(TFaxRec* fax, std::uint16_t attempts, std::uint16_t retryWait);
void afSetNextFax(TFaxRec* fax, std::string_view number, std::string_view faxFile, std::string_view coverFile);
std::string afGetFaxName(TFaxRec* fax);
std::int16_t afGetFaxProgress(TFaxRec* fax);
void afOptionsOn(TFaxRec* fax, std::uint16_t mask);
void afOptionsOff(TFaxRec* fax, std::uint16_t mask);
bool afOptionsAreOn(TFaxRec* fax, std::uint16_t mask);
// The text of a progress code 4801..4843, else empty; `size` is the buffer's size with its NUL.
void afStatusMsg(char* buffer, std::size_t size, int code);

// The fax list.
int afAddFaxEntry(TFaxRec* fax, std::string_view number, std::string_view faxFile, std::string_view coverFile);
bool afNextFaxList(TFaxRec* fax, std::string& number, std::string& faxFile, std::string& coverFile);
void afClearFaxEntries(TFaxRec* fax);

// Session start and stop.
int afStartFax(TFaxRec* fax, TStartProc startProc, TFaxTriggerProc triggerProc);
int afStopFax(TFaxRec* fax);
int afSignalFinish(TFaxRec* fax);

// Notifications. None may be made while a session lock is held.
bool afNextFax(TFaxRec* fax);
void afFaxStatus(TFaxRec* fax, bool starting, bool ending);
void afLogFax(TFaxRec* fax, TFaxLogCode code);
void afReportError(TFaxRec* fax, int code);

// Header-line expansion for page `CurrentPage`. The time of day is the caller's (local time).
std::string afConvertHeaderString(TFaxRec* fax, std::string_view templ);
