#include "class1_bridge.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

extern "C" {
#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>
}

namespace vmodem {

namespace {

constexpr int kBlock = 160;              // 20 ms of audio
constexpr double kAfterRemoteGone = 3.0; // line seconds until the modem notices the remote left
constexpr const char* kHdlcModulations = "3,24,48,72,73,74,96,97,98,121,122,145,146";
// Idle flags kept queued between high-speed frames: more than one block takes at 14400 bit/s
// (36 octets). A dry buffer gets T.31's zero fill, and zeros between a flag and the frame that
// flag opens cost that frame, so the line must never run dry while the DTE is slow to send.
constexpr int kIdleFlagsQueued = 64;

int atTx(at_state_t*, void* user, const uint8_t* buf, size_t len)
{
    static_cast<Class1Bridge*>(user)->atOutput(reinterpret_cast<const char*>(buf), static_cast<int>(len));
    return static_cast<int>(len);
}

int control(t31_state_t*, void* user, int op, const char* num)
{
    return static_cast<Class1Bridge*>(user)->modemControl(op, num);
}

void frameHandler(t30_state_t*, void* user, int incoming, const uint8_t* msg, int len)
{
    if (len >= 3)
        static_cast<Class1Bridge*>(user)->frame(incoming != 0, msg, len);
}

// A bit of a DIS or DCS frame, numbered from 1 as T.30 numbers them (address, control and FCF
// come first); false when the frame is too short to hold it.
bool bit(const uint8_t* msg, int len, int n)
{
    const int octet = 3 + (n - 1) / 8;
    return octet < len && (msg[octet] & (1 << ((n - 1) % 8))) != 0;
}

constexpr int kBit2d = 16;
constexpr int kBitEcm = 27;
constexpr int kBit64Octets = 28;
constexpr int kBitT6 = 31;

const char* codingName(int encoding)
{
    switch (encoding) {
    case T4_COMPRESSION_ITU_T4_2D: return "MR";
    case T4_COMPRESSION_ITU_T6: return "MMR";
    default: return "MH";
    }
}

void phaseEHandler(t30_state_t*, void* user, int result)
{
    static_cast<Class1Bridge*>(user)->phaseE(result);
}

} // namespace

struct Class1Bridge::Noise {
    awgn_state_t* toRemote = nullptr;
    awgn_state_t* toModem = nullptr;
};

Class1Bridge::Class1Bridge(ModemHost& host, RemoteFax& remote, const Options& options)
    : host_(host), remote_(remote), options_(options), faults_(remote.behaviour()), spoiler_(remote.behaviour())
{
    t31_ = t31_init(nullptr, atTx, this, control, this, nullptr, nullptr);
    t31_set_transmit_on_idle(t31_, TRUE);
    if (options_.remote.noiseDb) {
        noise_ = new Noise;
        noise_->toRemote = awgn_init_dbm0(nullptr, 1234567, static_cast<float>(*options_.remote.noiseDb));
        noise_->toModem = awgn_init_dbm0(nullptr, 7654321, static_cast<float>(*options_.remote.noiseDb));
    }
}

Class1Bridge::~Class1Bridge()
{
    stopRemote();
    if (t31_) {
        // spandsp 0.0.6 leaves T.31's receive queue behind when it frees the modem.
        if (t31_->rx_queue)
            queue_free(t31_->rx_queue);
        t31_->rx_queue = nullptr;
        t31_free(t31_);
    }
    if (noise_) {
        awgn_free(noise_->toRemote);
        awgn_free(noise_->toModem);
        delete noise_;
    }
}

void Class1Bridge::atOutput(const char* bytes, int len)
{
    if (silent_ || len <= 0)
        return;
    std::string text(bytes, static_cast<std::size_t>(len));
    if (text.find("CONNECT") != std::string::npos) {
        waitingConnect_ = false;
        ++connectsSaid_;
    }
    host_.sendRaw(text);
}

void Class1Bridge::feed(const char* bytes, int n)
{
    if (n > 0)
        t31_at_rx(t31_, bytes, n);
}

void Class1Bridge::forwardLine(const std::string& line)
{
    std::string upper = line;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // spandsp's T.31 takes HDLC frames at V.21 only: at a faster modulation it carries our
    // framing as a bit stream.
    if (upper == "AT+FTH=?" && !silent_) {
        host_.respond(kHdlcModulations);
        host_.respond("OK");
        return;
    }
    const std::string command = startHighSpeedFrames(upper) ? "AT+FTM=" + upper.substr(7) : line;
    if (upper.rfind("AT+FTM=", 0) == 0 && faults_.transmitStarts(std::atoi(upper.c_str() + 7)))
        ++host_.call().trainings;
    else if (upper.rfind("AT+FRH=", 0) == 0)
        faults_.dteListens();
    if (upper == "AT+FRH=3")
        listenForFrames(command);
    else
        feedLine(command);
}

void Class1Bridge::feedLine(const std::string& command)
{
    // Byte by byte, as a serial line delivers them.
    for (char c : command)
        feed(&c, 1);
    const char cr = '\r';
    feed(&cr, 1);
}

// AT+FRH: a modem answers CONNECT once, then gives the frame and its OK, and reads commands again.
// spandsp's T.31 does otherwise when the frame's flags came in before the command (a DTE slow to
// ask, as on a loaded machine): it queues a CONNECT when the flags begin and another when the frame
// is complete, replays both, says CONNECT once more when a frame still under way completes, and
// after a replayed frame takes the DTE's next command for data that ends the reception. So queued
// CONNECTs that another CONNECT follows are dropped before the command, a CONNECT said for a frame
// still to come counts as said, and after a replayed answer T.31 reads commands again.
void Class1Bridge::listenForFrames(const std::string& command)
{
    std::vector<std::vector<std::uint8_t>> queued;
    std::uint8_t msg[512];
    while (!queue_empty(t31_->rx_queue)) {
        const int n = queue_read_msg(t31_->rx_queue, msg, sizeof msg);
        if (n <= 0)
            break;
        queued.emplace_back(msg, msg + n);
    }
    auto bareConnect = [](const std::vector<std::uint8_t>& m) {
        return m.size() == 1 && m[0] == AT_RESPONSE_CODE_CONNECT;
    };
    // A frame received well brings its own CONNECT; one received spoilt (ERROR) does not.
    auto saysConnect = [&](const std::vector<std::uint8_t>& m) {
        return bareConnect(m) || (m.size() > 1 && m[0] == AT_RESPONSE_CODE_OK);
    };
    bool answered = false; // T.31 replays CONNECTs and then one more message: the answer
    for (std::size_t i = 0; i < queued.size(); ++i) {
        if (bareConnect(queued[i]) && i + 1 < queued.size() && saysConnect(queued[i + 1])) {
            host_.log("AT+FRH after the frame began: a queued CONNECT dropped");
            continue;
        }
        answered = answered || !bareConnect(queued[i]);
        queue_write_msg(t31_->rx_queue, queued[i].data(), static_cast<int>(queued[i].size()));
    }
    const int before = connectsSaid_;
    feedLine(command);
    if (answered && t31_->at_state.at_rx_mode == AT_MODE_DELIVERY) {
        host_.log("AT+FRH after the frame began: the frame was replayed, commands follow");
        at_set_at_rx_mode(&t31_->at_state, AT_MODE_OFFHOOK_COMMAND);
    } else if (connectsSaid_ > before && t31_->at_state.dte_is_waiting && !t31_->rx_frame_received) {
        host_.log("AT+FRH after the frame began: CONNECT said for the frame under way");
        t31_->rx_frame_received = TRUE;
    }
}

void Class1Bridge::silentLine(const std::string& line)
{
    silent_ = true;
    forwardLine(line);
    silent_ = false;
}

bool Class1Bridge::inCommandMode() const
{
    const int mode = t31_->at_state.at_rx_mode;
    return mode == AT_MODE_ONHOOK_COMMAND || mode == AT_MODE_OFFHOOK_COMMAND;
}

bool Class1Bridge::inPageData() const
{
    return !highSpeed_ && t31_->at_state.at_rx_mode == AT_MODE_STUFFED;
}

bool Class1Bridge::sendingHighSpeed() const
{
    // T.31 keeps the transmit modem until the last bit has left, and only then says OK.
    switch (t31_->modem) {
    case FAX_MODEM_V17_TX:
    case FAX_MODEM_V27TER_TX:
    case FAX_MODEM_V29_TX: return true;
    default: return false;
    }
}

std::size_t Class1Bridge::acceptable() const
{
    switch (t31_->at_state.at_rx_mode) {
    case AT_MODE_STUFFED: {
        if (highSpeed_)
            return lineOut_.empty() && !hsConnectOwed_ && !hsFinal_ ? T31_MAX_HDLC_LEN : 0;
        // T.31 drops what does not fit in its buffer, so take only what fits; the rest waits
        // in the pty, which is the DTE's flow control.
        const int held = t31_->tx.in_bytes - t31_->tx.out_bytes;
        const int room = T31_TX_BUF_LEN - 1 - held - 16;
        return room > 0 ? static_cast<std::size_t>(room) : 0;
    }
    case AT_MODE_HDLC: return waitingConnect_ ? 0 : T31_MAX_HDLC_LEN;
    default: return 64;
    }
}

std::size_t Class1Bridge::data(const char* bytes, std::size_t n)
{
    const int mode = t31_->at_state.at_rx_mode;
    if (mode == AT_MODE_STUFFED && highSpeed_)
        return highSpeedData(bytes, n);
    if (mode == AT_MODE_STUFFED) {
        std::size_t take = std::min(n, acceptable());
        // T.31 ignores whatever follows a DLE ETX in the same call: end the call there.
        for (std::size_t i = 0; i + 1 < take; ++i) {
            if (bytes[i] == 0x10 && bytes[i + 1] == 0x10) {
                ++i;
            } else if (bytes[i] == 0x10 && bytes[i + 1] == 0x03) {
                take = i + 2;
                break;
            }
        }
        if (take > 0 && t31_->tx.data_started)
            underrunWatch_ = true;
        std::string onLine(bytes, take);
        faults_.pass(onLine.data(), onLine.size());
        feed(onLine.data(), static_cast<int>(take));
        return take;
    }
    if (mode == AT_MODE_HDLC) {
        if (waitingConnect_) {
            // The DTE sent its next frame before the modem's CONNECT: T.31 would drop it.
            // Keep it until the CONNECT, and count the fault.
            if (!earlyCounted_) {
                ++host_.call().framesSentEarly;
                earlyCounted_ = true;
            }
            return 0;
        }
        std::size_t used = 0;
        while (used < n) {
            const char c = bytes[used++];
            frame_.push_back(c);
            feed(&c, 1);
            if (frameDle_) {
                frameDle_ = false;
                if (c == 0x03) {
                    // Unstuffed byte 2 is the control field: 0x03 means another frame follows
                    // after the modem's next CONNECT.
                    const bool more = frame_.size() > 3 && static_cast<unsigned char>(frame_[1]) == 0x03;
                    frame_.clear();
                    if (more) {
                        waitingConnect_ = true;
                        earlyCounted_ = false;
                    }
                    break;
                }
            } else if (c == 0x10) {
                frameDle_ = true;
            }
        }
        return used;
    }
    // Receiving: any character aborts the reception.
    feed(bytes, 1);
    return 1;
}

bool Class1Bridge::startHighSpeedFrames(const std::string& upper)
{
    highSpeed_ = hsFinal_ = hsConnectOwed_ = false;
    lineOut_.clear();
    frame_.clear();
    frameDle_ = false;
    if (upper.rfind("AT+FTH=", 0) != 0)
        return false;
    char* end = nullptr;
    const long modulation = std::strtol(upper.c_str() + 7, &end, 10);
    const int rate = rateOfModulation(static_cast<int>(modulation));
    if (*end != '\0' || rate == 0)
        return false;
    highSpeed_ = true;
    faults_.transmitStarts(static_cast<int>(modulation));
    hdlcBits_.start(rate / 8 / 5); // 200 ms of flags before the first frame
    return true;
}

std::size_t Class1Bridge::highSpeedData(const char* bytes, std::size_t n)
{
    std::size_t used = 0;
    while (used < n && acceptable() > 0) {
        const char c = bytes[used++];
        frame_.push_back(c);
        if (frameDle_) {
            frameDle_ = false;
            if (c == 0x03)
                highSpeedFrameEnds();
        } else if (c == 0x10) {
            frameDle_ = true;
        }
    }
    feedHighSpeed();
    return used;
}

void Class1Bridge::highSpeedFrameEnds()
{
    const std::string frame = dteUnstuffed(frame_);
    frame_.clear();
    // A DLE ETX without a frame ends the transmission, as at V.21.
    const bool final = frame.size() < 3 || (static_cast<unsigned char>(frame[1]) & 0x10);
    const bool spoil = spoiler_.spoils(frame, progress_.page(), progress_.block());
    std::string line = frame.size() < 3 ? std::string() : hdlcBits_.frame(frame, spoil);
    if (spoil) {
        ++host_.call().framesSpoilt;
        host_.log("ECM frame " + std::to_string(static_cast<unsigned char>(frame[3])) + " of page "
                  + std::to_string(progress_.page()) + " goes out spoilt");
    }
    if (final)
        line += hdlcBits_.flags(4);
    std::string stuffed;
    for (char c : line) {
        stuffed += c;
        if (c == 0x10)
            stuffed += c;
    }
    faults_.pass(stuffed.data(), stuffed.size());
    lineOut_ += stuffed;
    if (final) {
        lineOut_ += "\x10\x03";
        hsFinal_ = true;
    } else {
        hsConnectOwed_ = true;
    }
}

void Class1Bridge::feedHighSpeed()
{
    if (!highSpeed_ || t31_->at_state.at_rx_mode != AT_MODE_STUFFED)
        return;
    const int held = t31_->tx.in_bytes - t31_->tx.out_bytes;
    const int room = T31_TX_BUF_LEN - 1 - held - 16;
    if (!lineOut_.empty()) {
        if (static_cast<int>(lineOut_.size()) > room)
            return; // a frame goes in whole
        feed(lineOut_.data(), static_cast<int>(lineOut_.size()));
        lineOut_.clear();
        if (hsConnectOwed_) {
            hsConnectOwed_ = false;
            host_.respond("CONNECT");
        }
    } else if (!hsFinal_ && held < kIdleFlagsQueued) {
        // Between frames the line carries flags, as a DCE sends them while it waits for the DTE.
        std::string idle = hdlcBits_.flags(kIdleFlagsQueued - held);
        faults_.pass(idle.data(), idle.size());
        feed(idle.data(), static_cast<int>(idle.size()));
    }
}

int Class1Bridge::modemControl(int op, const char* num)
{
    switch (op) {
    case AT_MODEM_CONTROL_CALL: {
        const std::string dial = num ? num : "";
        host_.beginCall(dial);
        host_.call().faxClass = "1";
        callActive_ = true;
        faults_.newCall();
        spoiler_.newCall();
        progress_.newCall();
        frameSize_ = 0;
        outcome_ = remote_.dial(dial);
        pendingEventAt_ = host_.now() + samplesFor(RemoteFax::secondsUntilResult(outcome_));
        host_.log("dialling " + dial + ": " + RemoteFax::keyword(outcome_));
        break;
    }
    case AT_MODEM_CONTROL_HANGUP:
        if (callActive_) {
            if (faults_.remoteLeft())
                finishCall("remote-dcn", "the remote disconnected after asking for a page again");
            else if (remoteResult_ >= 0)
                finishWithRemoteResult();
            else
                finishCall("dte-hangup", "the DTE hung up before the remote finished");
        }
        break;
    default: break;
    }
    return 0;
}

void Class1Bridge::startRemote()
{
    fax_ = fax_init(nullptr, FALSE);
    t30_state_t* t30 = fax_get_t30_state(fax_);
    const RemoteBehaviour& r = remote_.behaviour();
    t30_set_tx_ident(t30, r.id.c_str());
    // T.30 cannot receive without a file: without --tiff the pages go to a scratch file.
    rxPath_ = host_.tiffPath();
    keepPages_ = !rxPath_.empty();
    if (!keepPages_) {
        char scratch[] = "/tmp/telvane-vmodem-XXXXXX";
        const int fd = ::mkstemp(scratch);
        if (fd >= 0)
            ::close(fd);
        rxPath_ = scratch;
    }
    t30_set_rx_file(t30, (rxPath_ + ".partial").c_str(), -1);
    t30_set_ecm_capability(t30, r.ecm ? TRUE : FALSE);
    t30_set_supported_compressions(t30, T30_SUPPORT_T4_1D_COMPRESSION | (r.mr ? T30_SUPPORT_T4_2D_COMPRESSION : 0)
                                            | (r.offersMmr() ? T30_SUPPORT_T6_COMPRESSION : 0));
    // T.30 offers modem families; 2400 and 12000 are not offered on their own.
    int modems = T30_SUPPORT_V27TER;
    if (r.maxRate >= 7200)
        modems |= T30_SUPPORT_V29;
    if (r.maxRate >= 12000)
        modems |= T30_SUPPORT_V17;
    t30_set_supported_modems(t30, modems);
    t30_set_supported_resolutions(t30, T30_SUPPORT_STANDARD_RESOLUTION | T30_SUPPORT_R8_RESOLUTION
                                           | (r.fine ? T30_SUPPORT_FINE_RESOLUTION : 0));
    t30_set_supported_image_sizes(t30, T30_SUPPORT_215MM_WIDTH | T30_SUPPORT_UNLIMITED_LENGTH | T30_SUPPORT_A4_LENGTH
                                           | T30_SUPPORT_B4_LENGTH | T30_SUPPORT_US_LETTER_LENGTH
                                           | T30_SUPPORT_US_LEGAL_LENGTH | (r.wide ? T30_SUPPORT_255MM_WIDTH : 0));
    t30_set_real_time_frame_handler(t30, frameHandler, this);
    t30_set_phase_e_handler(t30, phaseEHandler, this);
    fax_set_transmit_on_idle(fax_, TRUE);
    remoteOnLine_ = true;
    remoteResult_ = -1;
    realBadRows_ = 0;
}

void Class1Bridge::stopRemote()
{
    remoteOnLine_ = false;
    if (fax_) {
        fax_free(fax_); // closes the received file
        fax_ = nullptr;
    }
}

void Class1Bridge::frame(bool incoming, const std::uint8_t* msg, int len)
{
    const int fcf = msg[2] & 0xfe;
    if (fcf == T4_FCD || fcf == T4_RCP)
        return; // ECM page data: too many to log, nothing to judge
    host_.log(std::string(incoming ? "remote <- " : "remote -> ") + t30_frametype(static_cast<uint8_t>(fcf)));
    faults_.remoteFrame(incoming, fcf);
    if (faults_.remoteLeft()) {
        // It has given up: it hears nothing more, and says DCN once the DTE listens.
        if (remoteOnLine_)
            host_.log("remote gives up after its RTN");
        remoteOnLine_ = false;
        return;
    }
    countEcmFrame(incoming, fcf);
    if (incoming && fcf == T30_DCS)
        checkDcs(msg, len);
    switch (progress_.frame(incoming, msg, len)) {
    case ReceptionProgress::Step::PostPage:
        if (progress_.atPageEnd() && !judged_)
            judgePage(); // a repeated post-page message is judged once
        break;
    case ReceptionProgress::Step::PageDone:
        recordPage();
        judged_ = false;
        break;
    case ReceptionProgress::Step::PageRefused: judged_ = false; break;
    default: break;
    }
}

void Class1Bridge::countEcmFrame(bool incoming, int fcf)
{
    CallRecord& call = host_.call();
    if (incoming) {
        call.ctcReceived += fcf == T30_CTC;
        call.eorReceived += fcf == T30_EOR;
    } else {
        call.pprSent += fcf == T30_PPR;
        call.rnrSent += fcf == T30_RNR;
    }
}

void Class1Bridge::checkDcs(const std::uint8_t* msg, int len)
{
    const RemoteBehaviour& r = remote_.behaviour();
    const bool ecm = bit(msg, len, kBitEcm);
    frameSize_ = ecm ? (bit(msg, len, kBit64Octets) ? 64 : 256) : 0;
    // A sender must not choose what the DIS did not offer; say so for the tests that look.
    CallRecord& call = host_.call();
    if (bit(msg, len, kBit2d) && !r.mr)
        call.notes.push_back("the DCS chose 2-D coding, which the remote did not offer");
    if (bit(msg, len, kBitT6) && !r.offersMmr())
        call.notes.push_back("the DCS chose T.6 coding, which the remote did not offer");
    if (ecm && !r.ecm)
        call.notes.push_back("the DCS chose error correction, which the remote did not offer");
}

void Class1Bridge::recordPage()
{
    t30_stats_t stats{};
    t30_get_transfer_statistics(fax_get_t30_state(fax_), &stats);
    host_.call().pageModes.push_back(PageMode{codingName(stats.encoding), stats.error_correcting_mode != 0,
                                              stats.error_correcting_mode ? frameSize_ : 0});
}

void Class1Bridge::judgePage()
{
    judged_ = true;
    t30_state_t* t30 = fax_get_t30_state(fax_);
    realBadRows_ += t30->t4.rx.t4_t6_rx.bad_rows;
    const int page = progress_.page();
    const PageVerdict v = remote_.judgePage(page);
    if (v == PageVerdict::HangUp) {
        host_.log("remote hangs up after page " + std::to_string(page));
        hangupAfterPage_ = true;
        remoteOnLine_ = false;
        pendingEventAt_ = host_.now() + samplesFor(kAfterRemoteGone);
    } else if (v == PageVerdict::Reject && progress_.inEcm()) {
        // Under ECM the remote asks for frames, never for the whole page again.
        host_.call().notes.push_back("page " + std::to_string(page) + " came with ECM, which has no RTN");
    } else if (v == PageVerdict::Reject) {
        // This frame handler runs before T.30 judges the copy quality, which goes by the bad
        // rows of the page: make them many, so that the remote answers RTN.
        t30->t4.rx.t4_t6_rx.bad_rows = 1000000;
        t30->t4.rx.t4_t6_rx.longest_bad_row_run = 1000000;
        ++host_.call().pagesRejected;
    }
}

void Class1Bridge::phaseE(int result)
{
    remoteResult_ = result;
    remoteOnLine_ = false;
    t30_state_t* t30 = fax_get_t30_state(fax_);
    t30_stats_t stats{};
    t30_get_transfer_statistics(t30, &stats);
    CallRecord& call = host_.call();
    call.pages = stats.pages_rx;
    call.bitRate = stats.bit_rate;
    call.resolution = stats.y_resolution >= 7000 ? "fine" : "standard";
    call.width = stats.width;
    call.badRows = realBadRows_; // not the rows made bad to reject a page
    if (const char* id = t30_get_rx_ident(t30)) {
        call.stationId = id;
        // The frame carries 20 characters; the blanks that pad it are not part of the ID.
        const auto first = call.stationId.find_first_not_of(' ');
        const auto last = call.stationId.find_last_not_of(' ');
        call.stationId = first == std::string::npos ? "" : call.stationId.substr(first, last - first + 1);
    }
    host_.log(std::string("remote finished: ") + t30_completion_code_to_str(result));
    // A DTE that does not hang up meets a line without carrier.
    pendingEventAt_ = host_.now() + samplesFor(kAfterRemoteGone);
}

void Class1Bridge::finishWithRemoteResult()
{
    if (remoteResult_ == T30_ERR_OK)
        finishCall("ok", "the fax was received");
    else
        finishCall("fax-error", t30_completion_code_to_str(remoteResult_));
}

void Class1Bridge::finishCall(const std::string& result, const std::string& text)
{
    if (!callActive_)
        return;
    callActive_ = false;
    pendingEventAt_ = -1;
    const int pages = host_.call().pages;
    stopRemote();
    if (!rxPath_.empty()) {
        const std::string partial = rxPath_ + ".partial";
        if (keepPages_ && pages > 0 && std::rename(partial.c_str(), rxPath_.c_str()) == 0)
            host_.call().tiff = rxPath_;
        ::unlink(partial.c_str());
        if (!keepPages_)
            ::unlink(rxPath_.c_str());
        rxPath_.clear();
    }
    host_.call().underruns = underruns_;
    underruns_ = 0;
    waitingConnect_ = false;
    frame_.clear();
    frameDle_ = false;
    hangupAfterPage_ = false;
    remoteDcn_ = false;
    host_.endCall(result, text);
}

void Class1Bridge::runPendingEvent()
{
    pendingEventAt_ = -1;
    if (!callActive_)
        return;
    if (fax_ || hangupAfterPage_) {
        // The remote has left the line (finished, or hung up on purpose).
        t31_call_event(t31_, AT_CALL_EVENT_HANGUP);
        if (remoteDcn_)
            finishCall("remote-dcn", "the remote disconnected after asking for a page again");
        else if (hangupAfterPage_)
            finishCall("remote-hangup", "the remote hung up after page " + std::to_string(progress_.page()));
        else
            finishWithRemoteResult();
        return;
    }
    switch (outcome_) {
    case DialOutcome::Answer:
        startRemote();
        t31_call_event(t31_, AT_CALL_EVENT_CONNECTED);
        return;
    case DialOutcome::Busy:
        t31_call_event(t31_, AT_CALL_EVENT_BUSY);
        finishCall(RemoteFax::keyword(outcome_), RemoteFax::reason(outcome_));
        return;
    case DialOutcome::NoAnswer:
        t31_call_event(t31_, AT_CALL_EVENT_NO_ANSWER);
        finishCall(RemoteFax::keyword(outcome_), RemoteFax::reason(outcome_));
        return;
    case DialOutcome::NoDialtone:
        t31_call_event(t31_, AT_CALL_EVENT_NO_DIALTONE);
        finishCall(RemoteFax::keyword(outcome_), RemoteFax::reason(outcome_));
        return;
    case DialOutcome::Voice:
        silent_ = true;
        t31_call_event(t31_, AT_CALL_EVENT_HANGUP);
        silent_ = false;
        at_put_response(&t31_->at_state, "VOICE");
        finishCall(RemoteFax::keyword(outcome_), RemoteFax::reason(outcome_));
        return;
    case DialOutcome::NoNumber:
        silent_ = true;
        t31_call_event(t31_, AT_CALL_EVENT_HANGUP);
        silent_ = false;
        at_put_response_code(&t31_->at_state, AT_RESPONSE_CODE_NO_CARRIER);
        finishCall(RemoteFax::keyword(outcome_), RemoteFax::reason(outcome_));
        return;
    }
}

void Class1Bridge::runBlock()
{
    int16_t toRemote[kBlock];
    int16_t toModem[kBlock];
    feedHighSpeed();
    int n = t31_tx(t31_, toRemote, kBlock);
    std::fill(toRemote + std::max(n, 0), toRemote + kBlock, 0);
    if (remoteOnLine_ && fax_) {
        if (noise_)
            for (int16_t& s : toRemote)
                s = saturate(static_cast<int32_t>(s) + awgn(noise_->toRemote));
        fax_rx(fax_, toRemote, kBlock);
        n = fax_tx(fax_, toModem, kBlock);
        std::fill(toModem + std::max(n, 0), toModem + kBlock, 0);
        if (noise_)
            for (int16_t& s : toModem)
                s = saturate(static_cast<int32_t>(s) + awgn(noise_->toModem));
    } else if (!faults_.remoteAudio(toModem, kBlock)) {
        std::fill(toModem, toModem + kBlock, 0);
    }
    if (faults_.dcnSent() && !remoteDcn_) {
        remoteDcn_ = true;
        pendingEventAt_ = host_.now() + samplesFor(kAfterRemoteGone);
    }
    t31_rx(t31_, toModem, kBlock);

    // Page data ran dry while the DTE still owed some: T.31 sends fill, which breaks a line.
    if (t31_->at_state.at_rx_mode == AT_MODE_STUFFED && t31_->tx.data_started && !t31_->tx.final) {
        const bool empty = t31_->tx.in_bytes == t31_->tx.out_bytes;
        if (empty && !wasEmpty_ && underrunWatch_)
            ++underruns_;
        wasEmpty_ = empty;
    } else {
        wasEmpty_ = false;
        underrunWatch_ = false;
    }
}

void Class1Bridge::advance(std::int64_t samples)
{
    residue_ += samples;
    while (residue_ >= kBlock) {
        residue_ -= kBlock;
        runBlock();
        if (pendingEventAt_ >= 0 && host_.now() >= pendingEventAt_)
            runPendingEvent();
    }
}

void Class1Bridge::escape()
{
    if (!callActive_)
        return;
    host_.call().notes.push_back("the DTE left data mode with the escape sequence");
    t31_call_event(t31_, AT_CALL_EVENT_HANGUP);
    finishCall("dte-hangup", "the DTE broke off with the escape sequence");
}

void Class1Bridge::abandon(const std::string& result, const std::string& why)
{
    if (!callActive_)
        return;
    silent_ = true;
    t31_call_event(t31_, AT_CALL_EVENT_HANGUP);
    silent_ = false;
    finishCall(result, why);
}

} // namespace vmodem
