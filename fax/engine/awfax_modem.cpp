// Modem initialisation, class detection, class strings, the Class 1 speed query, baud
// switching, and the settings and queries the component uses.

#include "fax/engine/awfax.h"

#include "base/outsidetext.h"
#include "fax/engine/awfax_parse.h"

#include <algorithm>
#include <cctype>

namespace {

// Turns the port's event-busy flag on for the scope and restores on destruction the value
// SetEventBusy reported before, even on early returns.
struct EventBusyScope {
    explicit EventBusyScope(TFaxLink& p) : port(p) { port.SetEventBusy(wasOn, true); }
    ~EventBusyScope()
    {
        bool ignored;
        port.SetEventBusy(ignored, wasOn);
    }
    TFaxLink& port;
    bool wasOn = false;
};

// Called from both setters, so DefaultInit always matches the current pair of BlindDial and
// DetectBusy.
void chooseDefaultInit(TC12AbsData& c)
{
    if (c.DetectBusy)
        c.DefaultInit = c.BlindDial ? DefBlindInit : DefNormalInit;
    else
        c.DefaultInit = c.BlindDial ? DefX1Init : DefNoDetectBusyInit;
}

// Each character goes through unsigned char because std::toupper takes only unsigned char values
// or EOF.
std::string upper(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    return out;
}

} // namespace

// A switch to 19200 is always scheduled first. The second switch happens only with an init rate
// set and toNormal equal to AtInitBaud: to NormalBaud when at the init rate, or to InitBaud when
// not. AtInitBaud then flips, so a repeated call does not switch again.
void SwitchBaud(TFaxRec* fax, bool toNormal)
{
    using K = TWireItem::Kind;
    TC12AbsData& c = Cd(fax);
    WireSchedule(fax, 0, {0, K::Baud, {}, 19200});
    if (c.InitBaud == 0 || toNormal != c.AtInitBaud)
        return;
    WireSchedule(fax, BaudChangeDelay * 55, {0, K::Baud, {}, toNormal ? c.NormalBaud : c.InitBaud});
    c.AtInitBaud = !toNormal;
}

int fSetInitBaudRate(TFaxRec* fax, std::int32_t initRate, std::int32_t normalRate, bool switchNow)
{
    TC12AbsData& c = Cd(fax);
    c.InitBaud = initRate;
    // A normal rate of 0 takes the port's current baud, but only when a port is set; without a
    // port it stays 0.
    c.NormalBaud = normalRate == 0 && fax->Data->ComPort ? port(fax).GetBaud() : normalRate;
    if (switchNow && fax->Data->ComPort)
        SwitchBaud(fax, false);
    return ecOK;
}

bool fGetModemClassSupport(TFaxRec* fax, bool& class1, bool& class2, bool& class2_0, bool reset)
{
    class1 = class2 = class2_0 = false;
    EventBusyScope busy(port(fax));
    TC12AbsData& c = Cd(fax);
    // DefaultInit is tried at most twice. A refused init returns false at once, with all three
    // class flags false.
    if (reset) {
        bool ok = false;
        for (int i = 0; i < 2 && !ok; ++i) {
            if (!SendCommandWait(fax, c.DefaultInit))
                return false;
            // A bare OK leaves Response empty; an information line asks for one more try.
            ok = c.Response.empty() || contains(c.Response, "OK");
        }
    }
    if (!SendCommandWait(fax, "AT+FCLASS=?"))
        return false;
    // The answer's prefix is stripped before parsing. Class 1 is selected as 1.0 only when the
    // modem lists 1.0.
    ClassSupport s = ParseClassSupport(StripPrefix(c.Response));
    class1 = s.Class1;
    class2 = s.Class2;
    class2_0 = s.Class2_0;
    if (s.Class1)
        c.ClassStrings[0] = s.Class1_0 ? "AT+FCLASS=1.0" : "AT+FCLASS=1";
    return true;
}

ClassType fSetClassType(TFaxRec* fax, ClassType type)
{
    ClassType result = type;
    // Detection prefers Class 2.0, then 2, then 1. A failed query still stores ctUnknown in
    // ClassInUse.
    if (type == ctDetect) {
        bool c1, c2, c20;
        result = ctUnknown;
        if (fGetModemClassSupport(fax, c1, c2, c20, true))
            result = c20 ? ctClass2_0 : c2 ? ctClass2 : c1 ? ctClass1 : ctUnknown;
    }
    fax->Data->ClassInUse = result;
    return result;
}

// The two tables must stay in step entry by entry. Entries 1 to 3 are the info queries
// fGetModemInfo sends, and entry 4 is the capability command fGetModemFeatures probes.
void SetClassStrings(TFaxRec* fax, bool class2_0)
{
    static constexpr const char* kClass2[14] = {"AT+FCLASS=2", "AT+FMDL?", "AT+FMFR?", "AT+FREV?", "AT+FDIS",
                                                "AT+FLID",     "AT+FDCC",  "+FCON",    "+FDIS",    "+FDCS",
                                                "+FTSI",       "+FCSI",    "+FPTS",    "FHNG"};
    static constexpr const char* kClass20[14] = {"AT+FCLASS=2.0", "AT+FMI?", "AT+FMM?", "AT+FMR?", "AT+FIS",
                                                 "AT+FLI",        "AT+FCC",  "+FCO",    "+FIS",    "+FCS",
                                                 "+FTI",          "+FCI",    "+FPS",    "FHS"};
    const auto& table = class2_0 ? kClass20 : kClass2;
    for (int i = 0; i < 14; ++i)
        Cd(fax).ClassStrings[i] = table[i];
}

void QueryClass1Speeds(TFaxRec* fax, bool transmit)
{
    TC12AbsData& c = Cd(fax);
    // A session that sent with Class 2 or 2.0 before still holds that class's strings; Class 1
    // selects itself and uses none of the others.
    if (c.ClassStrings[0].str().rfind("AT+FCLASS=1", 0) != 0)
        for (auto& entry : c.ClassStrings)
            entry.clear();
    // With no stored string, AT+FCLASS=1 is tried and then AT+FCLASS=1.0. If both are refused the
    // function returns before the speeds, codes and index are touched.
    if (c.ClassStrings[0].empty()) {
        c.ClassStrings[0] = "AT+FCLASS=1";
        if (!SendCommandWait(fax, c.ClassStrings[0])) {
            c.ClassStrings[0] = "AT+FCLASS=1.0";
            if (!SendCommandWait(fax, c.ClassStrings[0]))
                return;
        }
    } else if (!SendCommandWait(fax, c.ClassStrings[0])) {
        return;
    }
    // Defaults set before the query stay if the modem's answer holds no comma-separated list.
    c.ModemSpeeds = {false, true, true, false, false, false, false};
    c.ModemCodes = ParseClass1Codes("");
    c.SpeedIndex = 1;
    EventBusyScope busy(port(fax));
    fax->Data->NowMs = port(fax).NowMs();
    // Sending the query restarts ReplyTimer through StartReplyWait, so the first wait uses
    // ReplyWait.
    PutFaxCommand(fax, transmit ? "AT+FTM=?" : "AT+FRM=?");
    std::string line;
    for (;;) {
        char ch;
        bool got = false;
        fax->Data->NowMs = port(fax).NowMs();
        WireRun(fax);
        // A CR ends only a non-empty line. Control characters are dropped, and characters beyond
        // ResponseMax are discarded rather than pushing out the oldest as readLine does.
        while (!got && port(fax).CharReady() && port(fax).GetChar(ch) == 0) {
            if (ch == kCR)
                got = !line.empty();
            else if (static_cast<unsigned char>(ch) >= 0x20 && line.size() < ResponseMax)
                line.push_back(ch);
        }
        if (got) {
            // Only a line holding a comma is taken as the list. SpeedIndex becomes the highest
            // index, from 6 down to 1, that the modem offers.
            if (contains(line, ",")) {
                c.ModemCodes = ParseClass1Codes(line);
                c.ModemSpeeds = ParseClass1Speeds(line);
                for (int i = 6; i >= 1; --i)
                    if (c.ModemSpeeds[i]) {
                        c.SpeedIndex = static_cast<std::uint16_t>(i);
                        break;
                    }
            }
            if (contains(line, "OK") || contains(line, "ERROR"))
                break;
            // Each line that is not OK or ERROR restarts ReplyTimer, so a modem that keeps sending
            // lines keeps the wait alive.
            c.ReplyTimer.Start(fax->Data->NowMs, 36);
            line.clear();
        }
        if (c.ReplyTimer.Expired(fax->Data->NowMs))
            break;
        // The port idles only when no line was completed; after a line, reading resumes at once.
        if (!got) {
            port(fax).Idle();
        }
    }
    // Whatever came after OK, ERROR or the timeout is discarded so it cannot be read as the next
    // command's reply.
    DrainInput(fax);
}

bool fGetModemInfo(TFaxRec* fax, char& classChar, std::string& info1, std::string& info2, std::string& info3,
                   bool reset)
{
    classChar = '0';
    info1.clear();
    info2.clear();
    info3.clear();
    TC12AbsData& c = Cd(fax);
    // ModemInit goes first when set, then DefaultInit; a refusal of either returns false.
    if (reset) {
        fax->Data->NowMs = port(fax).NowMs();
        ResetModemLines(fax);
        if (!c.ModemInit.empty() && !SendCommandWait(fax, c.ModemInit))
            return false;
        if (!SendCommandWait(fax, c.DefaultInit))
            return false;
    }
    // InitSent is set even without a reset.
    c.InitSent = true;
    bool c1, c2, c20;
    if (!fGetModemClassSupport(fax, c1, c2, c20, true))
        return false;
    // Class 2.0 reports 'B', and Class 2 or 2.0 loads its command table. A Class 1 modem uses the
    // entries 1 to 3 that ClassStrings already holds.
    if (c20) {
        SetClassStrings(fax, true);
        classChar = 'B';
    } else if (c2) {
        SetClassStrings(fax, false);
        classChar = '2';
    } else if (c1) {
        classChar = '1';
    } else {
        return false;
    }
    // Each query is sent whatever the one before returned. A refused query leaves its output
    // empty.
    std::string* outs[3] = {&info1, &info2, &info3};
    for (int i = 0; i < 3; ++i)
        if (SendCommandWait(fax, c.ClassStrings[i + 1]))
            *outs[i] = StripPrefix(c.Response);
    return true;
}

void fGetModemFeatures(TFaxRec* fax, std::int32_t& bitRate, char& ecm)
{
    bitRate = 0;
    ecm = '0';
    ClassType cls = fax->Data->ClassInUse;
    // For Class 1 or no class, the outputs stay 0 and '0'.
    if (cls != ctClass2 && cls != ctClass2_0)
        return;
    // The table is reloaded so that entry 4 is the capability command of the class in use.
    SetClassStrings(fax, cls == ctClass2_0);
    std::string command = Cd(fax).ClassStrings[4].str();
    char code = '1';
    // Codes 5 down to 2 are tried, and the first accepted is the modem's highest rate. If all are
    // refused, code 1 is assumed. The +1 offsets the code into kRates: '5' reads kRates[6].
    for (char candidate : {'5', '4', '3', '2'})
        if (SendCommandWait(fax, command + "=0," + candidate + ",0,0,0,0,0,3")) {
            code = candidate;
            break;
        }
    bitRate = kRates[code - '0' + 1];
    // ECM is probed on its own, with every field but EC at 0.
    ecm = SendCommandWait(fax, command + "=0,0,0,0,0,1,0,3") ? '1' : '0';
}

void fSetModemFeatures(TFaxRec* fax, std::int32_t bitRate, char ecm)
{
    // Only stored; no command goes to the modem here.
    Cd(fax).MaxFaxBPS = static_cast<std::uint16_t>(bitRate);
    Cd(fax).ECMChar = ecm;
}

void fSetLineCoding(TFaxRec* fax, TLineCoding coding)
{
    Cd(fax).CodingChoice = coding;
}

void fSetEcmFrameSize(TFaxRec* fax, int octets)
{
    // Any size but 64 gives 256.
    Cd(fax).Ecm.FrameSize = octets == 64 ? 64 : 256;
}

TLineCoding fGetLineCoding(TFaxRec* fax)
{
    return Cd(fax).CodingChoice;
}

std::string_view LineCodingName(TLineCoding coding)
{
    switch (coding) {
    case TLineCoding::Auto: return "auto";
    case TLineCoding::MH: return "MH";
    case TLineCoding::MR: return "MR";
    case TLineCoding::MMR: return "MMR";
    }
    // A value outside the four names falls back to MH's name.
    return "MH";
}

// Compares case-insensitively with the names LineCodingName gives, so "mmr" and "Auto" match.
// Unknown text returns false and leaves coding unchanged.
bool ParseLineCoding(std::string_view text, TLineCoding& coding)
{
    std::string lower;
    for (char ch : text)
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
    for (TLineCoding c : {TLineCoding::Auto, TLineCoding::MH, TLineCoding::MR, TLineCoding::MMR}) {
        std::string name(LineCodingName(c));
        for (char& ch : name)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (lower == name) {
            coding = c;
            return true;
        }
    }
    return false;
}

// The user's init string is one command: control characters (CR, LF) cannot end it early.
void fSetModemInit(TFaxRec* fax, std::string_view text)
{
    // Upper-casing comes before the prefix test, so "at&f" stays "AT&F" and "&f" becomes "AT&F".
    // An empty result clears ModemInit, which fGetModemInfo then skips.
    std::string safe = upper(SafeCommandText(text));
    if (safe.empty()) {
        Cd(fax).ModemInit.clear();
        return;
    }
    if (safe.rfind("AT", 0) != 0)
        safe = "AT" + safe;
    Cd(fax).ModemInit = safe;
}

void fSetBlindDial(TFaxRec* fax, bool on)
{
    Cd(fax).BlindDial = on;
    chooseDefaultInit(Cd(fax));
}
void fSetDetectBusy(TFaxRec* fax, bool on)
{
    Cd(fax).DetectBusy = on;
    chooseDefaultInit(Cd(fax));
}

void fSetToneDial(TFaxRec* fax, bool on)
{
    Cd(fax).ToneDial = on;
    // In TAPI mode DialChar is left as it is, though ToneDial is still recorded.
    if (!fax->Data->TapiMode)
        Cd(fax).DialChar = on ? 'T' : 'P';
}

void fSetDialPrefix(TFaxRec* fax, std::string_view text)
{
    Cd(fax).DialPrefix = DialableText(text);
}
void fSetDialTime(TFaxRec* fax, std::int32_t ticks)
{
    Cd(fax).DialWait = ticks;
}
void fSetMaxRetries(TFaxRec* fax, std::int32_t retries)
{
    Tx(fax).MaxRetries = retries;
}

void fSetYielding(TFaxRec* fax, std::uint16_t maxSendCount, std::uint16_t bufferMinimum)
{
    Tx(fax).MaxSendCount = maxSendCount;
    Tx(fax).BufferMinimum = bufferMinimum;
}

void fSetSafeMode(TFaxRec* fax, bool on)
{
    Tx(fax).SafeMode = on;
}
void fSetHeaderText(TFaxRec* fax, std::string_view text)
{
    Tx(fax).HeaderLine = text;
}
void fSetEnhTextEnabled(TFaxRec* fax, bool on)
{
    Cd(fax).EnhTextEnabled = on;
}
void fSetEnhSmallFont(TFaxRec* fax, const TFont& font)
{
    Cd(fax).EnhHeaderFont = font;
}
void fSetEnhStandardFont(TFaxRec* fax, const TFont& font)
{
    Cd(fax).EnhFont = font;
}
void fSetFaxPort(TFaxRec* fax, TFaxLink* port)
{
    fax->Data->ComPort = port;
}

void fGetPageInfoC12(TFaxRec* fax, std::int32_t& pages, std::int32_t& page, std::int32_t& bytesSent,
                     std::int32_t& pageLength)
{
    const TFaxData& d = *fax->Data;
    // While sending a file, bytes sent are the bytes counted minus those not yet out: the port's
    // buffer plus WireBytes, floored at 0. Example: DataCount 5000, buffer 1200, WireBytes 300
    // gives 3500.
    if (d.Sending && Cd(fax).FaxFile) {
        const TLinePage& line = Cd(fax).LinePage;
        pages = Cd(fax).ApfHeader.NumPages;
        std::size_t used = d.ComPort ? d.ComPort->OutBuffUsed() : 0;
        // A buffer count of exactly 1 is taken as empty.
        if (used == 1)
            used = 0;
        // What waits to go into the output buffer has not left either: without it the count
        // stands still while the buffer drains, and jumps when the pump fills it again.
        used += Cd(fax).WireBytes;
        // A held line page reports its own page and length. Its Bytes lose the unsent count only
        // while Queued; once the modem's OK cleared Queued, Bytes is final.
        if (line.Held) {
            page = line.Cover ? 0 : line.Page;
            bytesSent =
                line.Queued ? std::max<std::int32_t>(0, line.Bytes - static_cast<std::int32_t>(used)) : line.Bytes;
            pageLength = line.Length;
            return;
        }
        page = d.SendingCover ? 0 : d.CurrentPage;
        bytesSent = std::max<std::int32_t>(0, d.DataCount - static_cast<std::int32_t>(used));
        pageLength = d.PageLength;
    } else {
        // Outside a file send, the raw counters are reported and the page count is 0.
        pages = 0;
        page = d.CurrentPage;
        bytesSent = d.DataCount;
        pageLength = 0;
    }
}

// The remote chose these bytes: what is shown or written of them is printable ASCII.
std::string fGetRemoteID(TFaxRec* fax)
{
    return outside::PrintableRemoteID(fax->Data->RemoteID.str());
}

std::string fGetSetupRefused(TFaxRec* fax)
{
    return fax->Data->SetupRefused;
}

TLineCoding fGetSessionCoding(TFaxRec* fax)
{
    return Cd(fax).SessionCoding;
}

void fGetSessionParams(TFaxRec* fax, std::int32_t& bps, bool& fine, bool& ecm)
{
    bps = Cd(fax).SessionBPS;
    fine = Cd(fax).SessionFine;
    ecm = Cd(fax).SessionECM;
}

std::int16_t fGetHangupResult(TFaxRec* fax)
{
    return Cd(fax).HangupCode;
}

// The ST code's line time in ms, by resolution, becomes bytes at bps / 8 bytes a second. Example:
// code 4, normal, 9600 gives 20 * 9600 / 8000 = 24 bytes. Codes outside 0..7 are clamped, and code
// 0 gives 0.
std::uint16_t MinBytesFor(int scanCode, bool fine, std::int32_t bps)
{
    static constexpr int normalMs[8] = {0, 5, 10, 10, 20, 20, 40, 40};
    static constexpr int fineMs[8] = {0, 5, 5, 10, 10, 20, 20, 40};
    int scan = std::clamp(scanCode, 0, 7);
    int ms = fine ? fineMs[scan] : normalMs[scan];
    return static_cast<std::uint16_t>(ms * bps / 8000);
}

// A blank PrevResChar never counts as a change; otherwise only a different resolution character
// does.
bool ParamsChange(const TC12AbsData& C)
{
    return C.PrevResChar != ' ' && C.PrevResChar != C.ResChar;
}
