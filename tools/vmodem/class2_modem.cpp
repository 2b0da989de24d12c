/*
 * Emulates the sending side of a Class 2 or Class 2.0 fax modem. command() passes each AT command
 * to the call, session and modem groups in turn. A phase machine advanced by tick() takes a call
 * from dialing through phase B, training, page data, drain and the post-page verdict, using delays
 * set with after(). The remote fax picks the dial outcome and each page's verdict. Page bytes come
 * in through data(), paced by acceptable(), and are DLE-unstuffed into page_. Accepted pages go to
 * a TIFF writer that finishCall() commits; phase_, session_ and dcsReported_ are shared by all
 * these steps.
 */
#include "class2_modem.h"

#include <algorithm>
#include <cstdlib>

namespace vmodem {

namespace {

constexpr std::uint8_t kDle = 0x10;
constexpr std::uint8_t kEtx = 0x03;
constexpr std::uint8_t kSub = 0x1a;
constexpr char kXon = 0x11;
// Counted in raw DTE bytes, DLE stuffing included, since acceptable() and pageEnded() compare it
// with pageBytesIn_.
constexpr std::size_t kModemBuffer = 4096; // page data the modem holds ahead of the line
constexpr std::size_t kMaxPageBytes = 16 * 1024 * 1024;
// Measured on the host's wall clock, not the line's sample clock, so it holds even while the line
// runs faster than real time.
constexpr double kDteSilenceLimit = 60.0; // wall seconds without page data before giving up
// Indexed like session_: [0] resolution, [1] rate code, [2] width code, [4] two-dimensional
// coding; reset() restores these.
constexpr std::array<int, 8> kDefaultCaps{1, 5, 0, 2, 0, 0, 0, 0};
// Each entry is the highest value setCapabilities() accepts for the field with the same index;
// kCapRanges is the same limits as text for the test form of the command.
constexpr std::array<int, 8> kCapLimits{1, 5, 2, 2, 3, 0, 0, 7}; // no ECM, no file transfer
constexpr const char* kCapRanges = "(0,1),(0-5),(0-2),(0-2),(0-3),(0),(0),(0-7)";

// Hangup codes of the Class 2 report (decimal in Class 2, the same digits in Class 2.0).
constexpr int kHangupNormal = 0;
constexpr int kHangupAborted = 2;
constexpr int kHangupNoAnswer = 11;
constexpr int kHangupUnderflow = 43;
constexpr int kHangupNoMpsResponse = 52;
constexpr int kHangupNoEopResponse = 54;
constexpr int kHangupNoEomResponse = 56;

// Swaps nibbles, then bit pairs, then adjacent bits: 0x01 becomes 0x10, then 0x40, then 0x80.
std::uint8_t reverseBits(std::uint8_t b)
{
    b = static_cast<std::uint8_t>((b & 0xf0) >> 4 | (b & 0x0f) << 4);
    b = static_cast<std::uint8_t>((b & 0xcc) >> 2 | (b & 0x33) << 2);
    return static_cast<std::uint8_t>((b & 0xaa) >> 1 | (b & 0x55) << 1);
}

// Accepts only 1 to 6 decimal digits, so there are no signs or spaces and atoi cannot overflow
// int; "007" gives 7 and "-1" fails.
bool parseInt(const std::string& s, int& out)
{
    if (s.empty() || s.size() > 6)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    out = std::atoi(s.c_str());
    return true;
}

// The defaults give "1,5,0,2,0,0,0,0", the form used for +FDCS/+FCS reports and for capability
// queries.
std::string capsText(const std::array<int, 8>& caps)
{
    std::string out;
    for (std::size_t i = 0; i < caps.size(); ++i)
        out += (i ? "," : "") + std::to_string(caps[i]);
    return out;
}

} // namespace

Class2Modem::Class2Modem(ModemHost& host, RemoteFax& remote) : host_(host), remote_(remote)
{
    reset();
}

Class2Modem::~Class2Modem() = default;

void Class2Modem::select(bool class20)
{
    class20_ = class20;
}

// Clears only the DTE-set parameters; phase_, session_ and any call in progress are left alone, so
// +FIP during a call does not end it.
void Class2Modem::reset()
{
    dteCaps_ = kDefaultCaps;
    localId_.clear();
    flowControl_ = 1;
    reports_ = {0, 0, 0, 0};
    bitOrder_ = 0;
}

std::string Class2Modem::prefix(const char* class2, const char* class20) const
{
    return class20_ ? class20 : class2;
}

// Class 2.0 pads to two digits and Class 2 does not: code 2 gives "+FHS:02" or "+FHNG:2".
std::string Class2Modem::hangupLine(int code) const
{
    char buf[16];
    std::snprintf(buf, sizeof buf, class20_ ? "+FHS:%02d" : "+FHNG:%d", code);
    return buf;
}

// Each group returns nullopt for names it does not own, so the order only matters if two groups
// claim the same name; a name no group takes is an ERROR.
Class2Modem::Status Class2Modem::command(const AtCommand& cmd)
{
    if (const auto status = callCommand(cmd))
        return *status;
    if (const auto status = sessionCommand(cmd))
        return *status;
    if (const auto status = modemCommand(cmd))
        return *status;
    return Status::Error;
}

// Dialling, answering, pages and hanging up.
std::optional<Class2Modem::Status> Class2Modem::callCommand(const AtCommand& cmd)
{
    using K = AtCommand::Kind;
    const std::string& n = cmd.name;
    if (n == "D")
        return dial(cmd);
    if (n == "H") {
        if (phase_ != Phase::Idle)
            finishCall("dte-hangup", "the DTE hung up with ATH");
        return Status::Ok;
    }
    if (n == "A") {
        // The DTE gets NO CARRIER as its answer and Pending instead of Ok.
        host_.respond("NO CARRIER"); // nobody is calling in
        return Status::Pending;
    }
    if (n == "O")
        return Status::Error;

    if (n == "+FDT")
        return cmd.kind == K::Action ? startPage() : Status::Error;
    // Only the set form with a plain number is taken; the allowed range and the phase are checked
    // by postPageCommand().
    if (n == "+FET") {
        int code = 0;
        if (cmd.kind != K::Set || !parseInt(cmd.arg, code))
            return Status::Error;
        return postPageCommand(code);
    }
    if (n == "+FKS" || n == "+FK") {
        // Outside a call this is just OK; during one, the DTE gets the aborted hangup code before
        // the call ends.
        if (phase_ != Phase::Idle) {
            host_.call().hangupCode = kHangupAborted;
            host_.respond(hangupLine(kHangupAborted));
            finishCall("aborted", "the DTE ended the session with AT+FKS");
        }
        return Status::Ok;
    }
    return std::nullopt;
}

// The session's parameters, the local ID and the reports the DTE asks for.
std::optional<Class2Modem::Status> Class2Modem::sessionCommand(const AtCommand& cmd)
{
    using K = AtCommand::Kind;
    const std::string& n = cmd.name;
    // The parameter and current-session commands of each dialect share dteCaps_, so setting either
    // changes what startPage() offers next.
    if (n == (class20_ ? "+FIS" : "+FDIS") || n == (class20_ ? "+FCC" : "+FDCC")) {
        if (cmd.kind == K::Test) {
            host_.respond(kCapRanges);
            return Status::Ok;
        }
        if (cmd.kind == K::Query) {
            host_.respond(capsText(dteCaps_));
            return Status::Ok;
        }
        if (cmd.kind != K::Set)
            return Status::Error;
        Status s = setCapabilities(cmd, dteCaps_);
        // A change of parameters between pages asks for a new DCS before the next page.
        if (s == Status::Ok && phase_ == Phase::Online)
            dcsReported_ = false;
        return s;
    }
    if (n == (class20_ ? "+FLI" : "+FLID"))
        return localIdCommand(cmd);
    if (n == "+FNR")
        return reportsCommand(cmd);
    return std::nullopt;
}

Class2Modem::Status Class2Modem::localIdCommand(const AtCommand& cmd)
{
    using K = AtCommand::Kind;
    if (cmd.kind == K::Test) {
        host_.respond("(20)(32-127)");
        return Status::Ok;
    }
    if (cmd.kind == K::Query) {
        host_.respond("\"" + localId_ + "\"");
        return Status::Ok;
    }
    if (cmd.kind != K::Set)
        return Status::Error;
    // Exactly one field of at most 20 printable ASCII characters; anything else leaves localId_
    // unchanged.
    std::vector<std::string> args = splitArgs(cmd.arg);
    if (args.size() != 1 || args[0].size() > 20)
        return Status::Error;
    for (char c : args[0])
        if (c < 0x20 || c > 0x7e)
            return Status::Error;
    localId_ = args[0];
    return Status::Ok;
}

Class2Modem::Status Class2Modem::reportsCommand(const AtCommand& cmd)
{
    using K = AtCommand::Kind;
    if (cmd.kind == K::Test) {
        host_.respond("(0,1),(0,1),(0,1),(0,1)");
        return Status::Ok;
    }
    if (cmd.kind == K::Query) {
        host_.respond(std::to_string(reports_[0]) + "," + std::to_string(reports_[1]) + ","
                      + std::to_string(reports_[2]) + "," + std::to_string(reports_[3]));
        return Status::Ok;
    }
    if (cmd.kind != K::Set)
        return Status::Error;
    // Up to four fields, each 0 or 1, and empty fields keep their value. Only fields 0 to 2 are
    // read, by the DCS, DIS and CSI reports, and only in Class 2.0.
    std::vector<std::string> args = splitArgs(cmd.arg);
    if (args.size() > 4)
        return Status::Error;
    for (std::size_t i = 0; i < args.size(); ++i) {
        int v = 0;
        if (args[i].empty())
            continue;
        if (!parseInt(args[i], v) || v > 1)
            return Status::Error;
        reports_[i] = v;
    }
    return Status::Ok;
}

// The modem's identity, its port settings and the settings it takes without effect.
std::optional<Class2Modem::Status> Class2Modem::modemCommand(const AtCommand& cmd)
{
    using K = AtCommand::Kind;
    const std::string& n = cmd.name;
    // Both dialects' names give the same answer; only the query form is valid.
    static const struct {
        const char* class2;
        const char* class20;
        const char* answer;
    } identity[] = {
        {"+FMFR", "+FMI", "Telvane"},
        {"+FMDL", "+FMM", "Virtual fax modem"},
        {"+FREV", "+FMR", "1.0"},
    };
    for (const auto& id : identity)
        if (n == id.class2 || n == id.class20) {
            if (cmd.kind != K::Query)
                return Status::Error;
            host_.respond(id.answer);
            return Status::Ok;
        }
    if (n == "+FLO")
        return numberSetting(cmd, flowControl_, 2);
    // Both names set the same value, and judgePage() reads only bit 0 of it.
    if (n == "+FBOR" || n == "+FBO")
        return numberSetting(cmd, bitOrder_, 3);
    if (n == "+FIP") {
        if (cmd.kind != K::Action)
            return Status::Error;
        reset();
        return Status::Ok;
    }
    if (n == "+FPS" || n == "+FPTS") {
        // The rejection itself was the ERROR after the page; the page status goes no further
        // here, since a DTE asking for it next expects only the final result.
        return cmd.kind == K::Query || cmd.kind == K::Set ? Status::Ok : Status::Error;
    }
    // Settings a sending DTE may make that change nothing on this modem.
    static const char* const ignored[] = {"+FCR",  "+FAA",  "+FPHCTO", "+FCT",     "+FBUG",    "+FTBC", "+FCIG", "+FCQ",
                                          "+FSPL", "+FLPL", "+FMINSP", "+FIE",     "+FPP",     "+FAP",  "+FEA",  "+FRQ",
                                          "+FHS",  "+FHNG", "+FAXERR", "+FBADLIN", "+FBADMUL", "+FECM", "+FIT",  "+FPI",
                                          "+FPID", "+FNS",  "+FNSS",   "+FSP",     "+FCHA"};
    // Each query of these answers "0", whatever was set before.
    for (const char* name : ignored)
        if (n == name) {
            if (cmd.kind == K::Query)
                host_.respond("0");
            return Status::Ok;
        }
    return std::nullopt;
}

// A number setting from 0 to `most`: its range, its value, or a new value.
Class2Modem::Status Class2Modem::numberSetting(const AtCommand& cmd, int& value, int most)
{
    using K = AtCommand::Kind;
    // A failed set leaves value unchanged: with most 2, AT+FLO=3 gives ERROR and flowControl_
    // keeps its old value.
    int v = 0;
    if (cmd.kind == K::Test)
        host_.respond("(0-" + std::to_string(most) + ")");
    else if (cmd.kind == K::Query)
        host_.respond(std::to_string(value));
    else if (cmd.kind != K::Set || !parseInt(cmd.arg, v) || v > most)
        return Status::Error;
    else
        value = v;
    return Status::Ok;
}

// Builds a copy so that one bad field rejects the whole command: "1,,2" sets field 0 to 1, keeps
// field 1 and sets field 2 to 2, while "1,9" changes nothing.
Class2Modem::Status Class2Modem::setCapabilities(const AtCommand& cmd, std::array<int, 8>& caps)
{
    std::vector<std::string> args = splitArgs(cmd.arg);
    if (args.size() > caps.size())
        return Status::Error;
    std::array<int, 8> next = caps;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].empty())
            continue; // an empty field keeps its value
        int v = 0;
        if (!parseInt(args[i], v) || v > kCapLimits[i])
            return Status::Error;
        next[i] = v;
    }
    caps = next;
    return Status::Ok;
}

// The remote picks the outcome now; the DTE only hears it when tick() finds the delay over and
// calls finishDial().
Class2Modem::Status Class2Modem::dial(const AtCommand& cmd)
{
    if (phase_ != Phase::Idle)
        return Status::Error;
    host_.beginCall(cmd.arg);
    outcome_ = remote_.dial(cmd.arg);
    pageNumber_ = 1;
    dcsReported_ = false;
    page_.clear();
    tiff_.reset();
    phase_ = Phase::Dialing;
    after(RemoteFax::secondsUntilResult(outcome_));
    host_.log("dialling " + cmd.arg + ": " + RemoteFax::keyword(outcome_));
    return Status::Pending;
}

// Only Answer keeps the call going; every other outcome ends it at once, and only NO ANSWER
// records a hangup code.
void Class2Modem::finishDial()
{
    switch (outcome_) {
    case DialOutcome::Answer:
        host_.respond(prefix("+FCON", "+FCO"));
        phase_ = Phase::PhaseB;
        after(3.0); // CED, then the remote's NSF, CSI and DIS
        return;
    case DialOutcome::Busy:
        host_.respond("BUSY");
        finishCall(RemoteFax::keyword(outcome_), RemoteFax::reason(outcome_));
        return;
    case DialOutcome::NoAnswer:
        host_.respond("NO ANSWER");
        host_.call().hangupCode = kHangupNoAnswer;
        finishCall(RemoteFax::keyword(outcome_), RemoteFax::reason(outcome_));
        return;
    case DialOutcome::Voice:
        host_.respond("VOICE");
        finishCall(RemoteFax::keyword(outcome_), RemoteFax::reason(outcome_));
        return;
    case DialOutcome::NoDialtone:
        host_.respond("NO DIALTONE");
        finishCall(RemoteFax::keyword(outcome_), RemoteFax::reason(outcome_));
        return;
    case DialOutcome::NoNumber:
        host_.respond("NO CARRIER");
        finishCall(RemoteFax::keyword(outcome_), RemoteFax::reason(outcome_));
        return;
    }
}

// Class 2 always reports CSI and DIS, while Class 2.0 needs the matching +FNR field set; the OK
// ends the pending dial command.
void Class2Modem::reportPhaseB()
{
    if (!class20_ || reports_[2])
        host_.respond(prefix("+FCSI:", "+FCI:") + "\"" + remote_.behaviour().id + "\"");
    if (!class20_ || reports_[1])
        host_.respond(prefix("+FDIS:", "+FIS:") + remote_.capabilityReport());
    host_.respond("OK");
    phase_ = Phase::Online;
}

PageFormat Class2Modem::negotiated() const
{
    PageFormat f;
    f.fine = session_[0] == 1;
    // Width code 0 gives 1728, 1 gives 2048 and any other code 2432.
    f.width = session_[2] == 0 ? 1728 : session_[2] == 1 ? 2048 : 2432;
    f.twoDimensional = session_[4] == 1;
    return f;
}

// Each DCS field is the lower of the DTE's offer and the remote's ability; fields 5 to 7 stay 0. A
// DTE rate code 5 with remote rateCode 3 gives 3.
Class2Modem::Status Class2Modem::startPage()
{
    if (phase_ != Phase::Online)
        return Status::Error;
    const RemoteBehaviour& r = remote_.behaviour();
    std::array<int, 8> dcs{};
    dcs[0] = std::min(dteCaps_[0], r.fine ? 1 : 0);
    dcs[1] = std::min(dteCaps_[1], remote_.rateCode());
    dcs[2] = std::min(dteCaps_[2], r.wide ? 1 : 0);
    dcs[3] = std::min(dteCaps_[3], 2);
    dcs[4] = std::min(dteCaps_[4], r.mr ? 1 : 0);
    double setup = 0.3; // no new DCS: the next page follows at once
    // A new DCS is reported when one is owed (first page, EOM, RTN, changed parameters) or when
    // the result differs from the last session.
    if (!dcsReported_ || dcs != session_) {
        session_ = dcs;
        dcsReported_ = true;
        if (!class20_ || reports_[0])
            host_.respond(prefix("+FDCS:", "+FCS:") + capsText(session_));
        setup = 2.5; // DCS, training check, CFR
    }
    CallRecord& call = host_.call();
    call.bitRate = rateForCode(session_[1]);
    call.resolution = session_[0] ? "fine" : "standard";
    call.width = negotiated().width;
    call.stationId = localId_;
    phase_ = Phase::Training;
    after(setup);
    return Status::Pending;
}

// Lets the DTE stay kModemBuffer bytes ahead of what the line has sent since CONNECT. At rate
// 9600, once kSampleRate samples (one second) have passed, onLine is 1200, so room is 4096 + 1200
// - pageBytesIn_.
std::size_t Class2Modem::acceptable() const
{
    if (phase_ != Phase::PageData)
        return 0;
    const std::int64_t elapsed = std::max<std::int64_t>(0, host_.now() - pageStart_);
    const std::int64_t onLine = elapsed * rateForCode(session_[1]) / 8 / kSampleRate;
    const std::int64_t room =
        static_cast<std::int64_t>(kModemBuffer) + onLine - static_cast<std::int64_t>(pageBytesIn_);
    return room > 0 ? static_cast<std::size_t>(room) : 0;
}

// Stops taking bytes as soon as a page-end marker leaves PageData, so bytes after it are returned
// as unused for the next command.
std::size_t Class2Modem::data(const char* bytes, std::size_t n)
{
    std::size_t used = 0;
    if (n > 0)
        lastData_ = host_.wallSeconds();
    while (used < n && phase_ == Phase::PageData) {
        const auto b = static_cast<std::uint8_t>(bytes[used++]);
        ++pageBytesIn_;
        // DLE DLE is one data DLE and DLE ETX ends the page, with +FET still to come. The Class
        // 2.0 pairs , ; . end it with MPS, EOM or EOP directly, and DLE SUB stands for two data
        // DLEs.
        if (dlePending_) {
            dlePending_ = false;
            if (b == kDle)
                page_.push_back(kDle);
            else if (b == kEtx)
                pageEnded(PostPage::Eop, true);
            else if (class20_ && b == ',')
                pageEnded(PostPage::Mps, false);
            else if (class20_ && b == ';')
                pageEnded(PostPage::Eom, false);
            else if (class20_ && b == '.')
                pageEnded(PostPage::Eop, false);
            else if (class20_ && b == kSub)
                page_.insert(page_.end(), {kDle, kDle});
            // Any other DLE pair is not data; it is dropped as a modem would.
        } else if (b == kDle) {
            dlePending_ = true;
        } else {
            page_.push_back(b);
        }
        // Bounds page_ so a DTE that never sends the end marker cannot grow it without limit.
        if (page_.size() > kMaxPageBytes) {
            hangUp(kHangupUnderflow, "page-too-long", "the page data never ended", true);
            return used;
        }
    }
    return used;
}

// Sets the drain deadline to when the line would finish sending every byte taken. 12000 bytes at
// 9600 gives lineTime = 12000*8*kSampleRate/9600, ten seconds of samples after pageStart_, but
// never earlier than now.
void Class2Modem::pageEnded(PostPage ppm, bool needFet)
{
    ppm_ = ppm;
    needFet_ = needFet;
    phase_ = Phase::PageDrain;
    // The line still has to send what the modem holds.
    const std::int64_t lineTime = static_cast<std::int64_t>(pageBytesIn_) * 8 * kSampleRate / rateForCode(session_[1]);
    deadline_ = std::max(host_.now(), pageStart_ + lineTime);
}

Class2Modem::Status Class2Modem::postPageCommand(int code)
{
    if (phase_ != Phase::AwaitFet)
        return Status::Error;
    // Codes 3 to 5 repeat 0 to 2: 0 and 3 are MPS, 1 and 4 are EOM, and 2 and 5 are EOP.
    static const PostPage byCode[] = {PostPage::Mps, PostPage::Eom, PostPage::Eop,
                                      PostPage::Mps, PostPage::Eom, PostPage::Eop};
    if (code < 0 || code > 5)
        return Status::Error;
    ppm_ = byCode[code];
    phase_ = Phase::PostPage;
    after(1.5); // post-page message and the remote's answer
    return Status::Pending;
}

// Takes the page out of page_ first, so page_ is empty whatever the verdict.
void Class2Modem::judgePage()
{
    CallRecord& call = host_.call();
    verdict_ = remote_.judgePage(pageNumber_);
    std::vector<std::uint8_t> data;
    data.swap(page_);
    if (verdict_ == PageVerdict::HangUp) {
        // The hangup code names the post-page message the remote left unanswered.
        const int code = ppm_ == PostPage::Mps   ? kHangupNoMpsResponse
                         : ppm_ == PostPage::Eom ? kHangupNoEomResponse
                                                 : kHangupNoEopResponse;
        hangUp(code, "remote-hangup", "the remote hung up after page " + std::to_string(pageNumber_), true);
        return;
    }
    // A rejected page is reported as ERROR in Class 2.0 and as +FPTS:2 then OK in Class 2; the
    // call stays online for a retry.
    if (verdict_ == PageVerdict::Reject) {
        ++call.pagesRejected;
        lastPageStatus_ = 2;
        dcsReported_ = false; // after RTN the sender trains again
        if (class20_) {
            host_.respond("ERROR");
        } else {
            host_.respond("+FPTS:2");
            host_.respond("OK");
        }
        phase_ = Phase::Online;
        return;
    }

    lastPageStatus_ = 1;
    if (bitOrder_ & 1)
        for (auto& b : data)
            b = reverseBits(b);
    // The writer is made on the first accepted page, and only when a TIFF path was given;
    // otherwise the page is counted but not decoded.
    if (!tiff_ && !host_.tiffPath().empty())
        tiff_ = std::make_unique<TiffWriter>(host_.tiffPath());
    if (tiff_) {
        PageResult pr;
        if (!tiff_->addPage(negotiated(), data, pr))
            call.notes.push_back("page " + std::to_string(pageNumber_) + " could not be decoded");
        call.badRows += pr.badRows;
    }
    ++call.pages;
    ++pageNumber_;
    if (!class20_)
        host_.respond("+FPTS:1");
    // EOP ends the call after the normal hangup report; MPS and EOM return to Online for the next
    // +FDT.
    if (ppm_ == PostPage::Eop) {
        call.hangupCode = kHangupNormal;
        host_.respond(hangupLine(kHangupNormal));
        host_.respond("OK");
        finishCall("ok", "the fax was received");
        return;
    }
    if (ppm_ == PostPage::Eom)
        dcsReported_ = false; // a new phase B follows
    host_.respond("OK");
    phase_ = Phase::Online;
}

// The hangup code is recorded and reported before the optional ERROR, then the call ends.
void Class2Modem::hangUp(int code, const std::string& result, const std::string& text, bool error)
{
    host_.call().hangupCode = code;
    host_.respond(hangupLine(code));
    if (error)
        host_.respond("ERROR");
    finishCall(result, text);
}

// The TIFF is committed here, so pages accepted before an early hangup or abandon are still kept.
void Class2Modem::finishCall(const std::string& result, const std::string& text)
{
    if (tiff_) {
        host_.call().tiff = tiff_->commit();
        tiff_.reset();
    }
    page_.clear();
    dlePending_ = false;
    phase_ = Phase::Idle;
    host_.endCall(result, text);
}

void Class2Modem::tick()
{
    // Checked before due() so a silent DTE is caught even while no delay is pending.
    if (phase_ == Phase::PageData && host_.wallSeconds() - lastData_ > kDteSilenceLimit) {
        hangUp(kHangupUnderflow, "dte-silent", "the page data stopped without its end", true);
        return;
    }
    if (!due())
        return;
    switch (phase_) {
    case Phase::Idle:
    case Phase::Online:
    case Phase::AwaitFet:
    // These phases wait for the DTE, not for a timer.
    case Phase::PageData: return;
    case Phase::Dialing: finishDial(); return;
    case Phase::PhaseB: reportPhaseB(); return;
    // The page counters restart here, and pageStart_ becomes the sample time that acceptable() and
    // pageEnded() measure from.
    case Phase::Training:
        host_.respond("CONNECT");
        if (!class20_)
            host_.sendRaw(std::string(1, kXon)); // the DTE may start sending
        phase_ = Phase::PageData;
        pageStart_ = host_.now();
        pageBytesIn_ = 0;
        dlePending_ = false;
        page_.clear();
        lastData_ = host_.wallSeconds();
        return;
    case Phase::PageDrain:
        // After DLE ETX the DTE gets OK and must send +FET; the Class 2.0 markers already named
        // the post-page message, so it goes out at once.
        if (needFet_) {
            host_.respond("OK");
            phase_ = Phase::AwaitFet;
        } else {
            phase_ = Phase::PostPage;
            after(1.5);
        }
        return;
    case Phase::PostPage: judgePage(); return;
    }
}

// Outside page data the escape does nothing. Inside it, the partial page is dropped uncounted and
// the modem returns to Online, where +FDT may start the page again.
void Class2Modem::escape()
{
    if (phase_ != Phase::PageData)
        return;
    host_.call().notes.push_back("the DTE left page data with the escape sequence");
    page_.clear();
    dlePending_ = false;
    phase_ = Phase::Online;
    host_.respond("OK");
}

// Does nothing without a call, so it can be called whatever the phase.
void Class2Modem::abandon(const std::string& result, const std::string& why)
{
    if (phase_ == Phase::Idle)
        return;
    finishCall(result, why);
}

} // namespace vmodem
