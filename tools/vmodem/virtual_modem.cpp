/*
 * Runs the modem's command side and carries the DTE's bytes to whichever fax class is active. feed
 * holds a possible "+++" escape and queues the rest in an inbox. process hands the inbox to the AT
 * command reader, or in data mode to the Class 1 bridge or the Class 2 modem. Command lines meant
 * for Class 1 are forwarded whole to the bridge after the shared settings are mirrored here; other
 * lines are run command by command in common. advance drives the line clock, escape detection,
 * queued input and both classes, while XON/XOFF flow and each call's record and report are kept
 * here.
 */
#include "virtual_modem.h"

#include <cctype>
#include <cstdio>
#include <iostream>

namespace vmodem {

namespace {

// Pause that must come both before and after "+++" for it to count as the escape.
constexpr auto kGuardTime = std::chrono::milliseconds(500);
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;
// During XON/XOFF page data the inbox may hold up to 16384 bytes. XOFF goes out above 2048 queued
// bytes and XON once fewer than 512 remain, so the gap keeps the DTE from being toggled on every
// byte.
constexpr std::size_t kSoftInbox = 16384;
constexpr std::size_t kXoffLevel = 2048;
constexpr std::size_t kXonLevel = 512;

// Maps a verbose result to its ATV0 digit. -1 means the text has no code, such as "000" or a class
// list, and such text is then sent in full.
int numericCode(std::string_view text)
{
    static const std::pair<const char*, int> codes[] = {{"OK", 0},         {"CONNECT", 1},  {"RING", 2},
                                                        {"NO CARRIER", 3}, {"ERROR", 4},    {"NO DIALTONE", 6},
                                                        {"BUSY", 7},       {"NO ANSWER", 8}};
    for (const auto& [name, code] : codes)
        if (text == name)
            return code;
    return -1;
}

} // namespace

VirtualModem::VirtualModem(const Options& options, Writer toDte)
    : options_(options), toDte_(std::move(toDte)), remote_(options.remote), class2_(*this, remote_)
{
    if (options_.offers("1"))
        class1_ = std::make_unique<Class1Bridge>(*this, remote_, options_);
    lastData_ = Clock::now();
}

VirtualModem::~VirtualModem()
{
    // Each class abandons its part with the same result before the record here is closed; endCall
    // returns at once when no call is open.
    const std::string text = "the virtual modem was stopped during the call";
    if (class1_)
        class1_->abandon("modem-stopped", text);
    class2_.abandon("modem-stopped", text);
    if (callOpen_)
        endCall("modem-stopped", text);
}

void VirtualModem::log(const std::string& text)
{
    if (options_.verbose)
        std::cerr << "vmodem: " << text << '\n';
}

void VirtualModem::respond(std::string_view text)
{
    log("-> " + std::string(text));
    if (xoffSent_)
        sendXon(); // a DTE held by XOFF could not send its next command
    // ATQ1 silences the answer text but not the XON above. With ATV0, "CONNECT" goes out as "1\r".
    if (quiet_)
        return;
    if (verbose_) {
        toDte_("\r\n");
        toDte_(text);
        toDte_("\r\n");
        return;
    }
    const int code = numericCode(text);
    if (code >= 0)
        toDte_(std::to_string(code) + "\r");
    else
        toDte_(std::string(text) + "\r\n");
}

void VirtualModem::sendRaw(std::string_view bytes)
{
    if (xoffSent_)
        sendXon(); // T.31's answers come this way
    toDte_(bytes);
}

double VirtualModem::wallSeconds() const
{
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

std::string VirtualModem::tiffPath() const
{
    // Call 1 writes the configured path; later calls get a numbered one.
    return tiffPathForCall(options_.tiff, call_.number);
}

void VirtualModem::beginCall(const std::string& dial)
{
    call_ = CallRecord{};
    // Numbers follow callsDone_, so a call is numbered even when earlier ones failed.
    call_.number = callsDone_ + 1;
    call_.faxClass = fclass_;
    // T.31 hands over the number without its dial modifiers; report what the DTE wrote.
    call_.dial = fclass_ == "1" && !forwardedDial_.empty() ? forwardedDial_ : dial;
    forwardedDial_.clear();
    // Commands and notes gathered before the dial move into this call's record, so its report
    // shows the commands that set it up. The clears leave both pending lists empty.
    call_.commands.swap(pendingCommands_);
    pendingCommands_.clear();
    call_.notes.swap(pendingNotes_);
    pendingNotes_.clear();
    callOpen_ = true;
    callBytes_ = 0;
    callStartLine_ = now_;
    callStartWall_ = Clock::now();
}

void VirtualModem::endCall(const std::string& result, const std::string& text)
{
    if (!callOpen_)
        return;
    callOpen_ = false;
    call_.result = result;
    call_.resultText = text;
    // now_ counts samples, so line time is the sample span divided by kSampleRate.
    call_.lineSeconds = static_cast<double>(now_ - callStartLine_) / kSampleRate;
    call_.wallSeconds = std::chrono::duration<double>(Clock::now() - callStartWall_).count();
    // Incremented only here, so the next beginCall takes the next number.
    ++callsDone_;
    if (!options_.report.empty() && !appendReport(options_.report, call_))
        std::cerr << "telvane-vmodem: cannot write the report " << options_.report << '\n';
    std::cerr << "telvane-vmodem: call " << call_.number << " (class " << call_.faxClass << "): " << result << ", "
              << call_.pages << " page(s)" << (call_.tiff.empty() ? "" : " in " + call_.tiff) << '\n';
}

bool VirtualModem::dataMode() const
{
    // Class 0 is never in data mode. Class 1 is in data mode whenever the bridge has left command
    // mode.
    if (fclass_ == "1" && class1_)
        return !class1_->inCommandMode();
    if (fclass_ == "2" || fclass_ == "2.0")
        return class2_.inDataMode();
    return false;
}

bool VirtualModem::softwareFlow() const
{
    // Only page data: XON and XOFF among HDLC frames would be taken for frame bytes.
    if (fclass_ == "1")
        return class1_ && class1_->inPageData();
    // Class 2 uses XON/XOFF only when its flow-control setting is 1.
    return (fclass_ == "2" || fclass_ == "2.0") && class2_.flowControl() == 1;
}

void VirtualModem::updateFlow()
{
    // Outside data mode, or without software flow, a pending XOFF is lifted at once so the DTE is
    // never left stopped.
    if (!dataMode() || !softwareFlow()) {
        if (xoffSent_)
            sendXon();
        return;
    }
    // Example: with 3000 bytes queued XOFF goes out, and XON follows only once the inbox falls
    // below 512.
    if (!xoffSent_ && inbox_.size() > kXoffLevel) {
        xoffSent_ = true;
        toDte_(std::string(1, kXoff));
    } else if (xoffSent_ && inbox_.size() < kXonLevel) {
        sendXon();
    }
}

void VirtualModem::sendXon()
{
    xoffSent_ = false;
    toDte_(std::string(1, kXon));
}

std::size_t VirtualModem::acceptable() const
{
    if (!held_.empty())
        return 3; // keep reading, to see whether the escape stands alone
    // With XON/XOFF the DTE's bytes are read at once and wait here, so that XOFF, not the
    // pty's own buffer, is what holds the DTE back.
    if (dataMode() && softwareFlow())
        return inbox_.size() < kSoftInbox ? kSoftInbox - inbox_.size() : 0;
    // Example: Class 2 data mode with room 4096 and 1000 bytes queued allows 3096 more. A full
    // inbox allows 0, so the bytes stay in the pty and its buffer holds the DTE back.
    std::size_t room = 4096;
    if (fclass_ == "1" && class1_ && !class1_->inCommandMode())
        room = class1_->acceptable();
    else if ((fclass_ == "2" || fclass_ == "2.0") && class2_.inDataMode())
        room = class2_.acceptable();
    return room > inbox_.size() ? room - inbox_.size() : 0;
}

void VirtualModem::feed(const char* bytes, std::size_t n)
{
    if (n == 0)
        return;
    // Counts every byte read during a call, held '+' bytes included.
    if (callOpen_)
        callBytes_ += static_cast<long long>(n);
    const auto t = Clock::now();
    if (dataMode() && inbox_.empty()) {
        // "+++" after a pause may be the escape: hold it until the pause after it shows.
        bool allPlus = n <= 3 - held_.size();
        for (std::size_t k = 0; allPlus && k < n; ++k)
            allPlus = bytes[k] == '+';
        if (allPlus && (!held_.empty() || t - lastData_ >= kGuardTime)) {
            held_.append(bytes, n);
            heldSince_ = t;
            return;
        }
    }
    // Any other byte ends the hold: the held '+' bytes go first to keep the byte order, and the
    // guard time restarts.
    lastData_ = t;
    inbox_.append(held_);
    held_.clear();
    inbox_.append(bytes, n);
    process();
}

void VirtualModem::process()
{
    std::size_t i = 0;
    // dataMode is checked again for every byte, since a command can switch into data mode partway
    // through the buffer; the remaining bytes then go to the class.
    while (i < inbox_.size()) {
        if (!dataMode()) {
            commandChar(inbox_[i++]);
            continue;
        }
        const std::size_t used = fclass_ == "1" ? class1_->data(inbox_.data() + i, inbox_.size() - i)
                                                : class2_.data(inbox_.data() + i, inbox_.size() - i);
        if (used == 0)
            break; // the modem takes more later; the bytes wait here
        i += used;
    }
    inbox_.erase(0, i);
    updateFlow();
}

void VirtualModem::checkEscape()
{
    // Runs on each advance. Once the guard time has passed since the last held '+', exactly "+++"
    // in data mode is the escape. A shorter run, or one left after data mode ended, is passed on
    // as ordinary input.
    if (held_.empty() || Clock::now() - heldSince_ < kGuardTime)
        return;
    std::string h;
    h.swap(held_);
    if (h == "+++" && dataMode()) {
        log("escape sequence");
        if (fclass_ == "1")
            class1_->escape();
        else
            class2_.escape();
        lastData_ = Clock::now();
        return;
    }
    inbox_.append(h);
    process();
}

void VirtualModem::commandChar(char ch)
{
    const CommandLineReader::Event e = reader_.put(ch);
    if (e == CommandLineReader::Event::None)
        return;
    handleLine(reader_.line(), e == CommandLineReader::Event::Overflow);
}

bool VirtualModem::routeToClass1(const std::vector<AtCommand>& cmds) const
{
    // Example: "AT+FCLASS=1" goes to T.31 even in class 0, while "AT+FCLASS=2" or "AT+FCLASS=?"
    // stays here even in class 1. A line without +FCLASS follows the current class.
    if (!class1_)
        return false;
    bool selects1 = false;
    for (const AtCommand& c : cmds) {
        if (c.name != "+FCLASS")
            continue;
        if (c.kind == AtCommand::Kind::Test)
            return false; // we answer with every class offered
        if (c.kind == AtCommand::Kind::Set) {
            if (c.arg == "1" || c.arg == "1.0")
                selects1 = true;
            else
                return false; // leaving Class 1
        }
    }
    return selects1 || fclass_ == "1";
}

void VirtualModem::handleLine(const std::string& line, bool overflow)
{
    // garbage() is a running total, so only its growth since the last report becomes a note. The
    // note goes to the open call, or otherwise waits for the next one.
    const std::size_t garbage = reader_.garbage();
    if (garbage > garbageReported_) {
        const std::string note = std::to_string(garbage - garbageReported_) + " byte(s) outside command lines ignored";
        (callOpen_ ? call_.notes : pendingNotes_).push_back(note);
        garbageReported_ = garbage;
        log(note);
    }
    if (overflow) {
        log("<- command line too long");
        (callOpen_ ? call_.commands : pendingCommands_).push_back(line.substr(0, 40) + "...");
        // In class 1 the line is not echoed here.
        if (echo_ && fclass_ != "1")
            toDte_(line + "\r");
        respond("ERROR");
        return;
    }
    log("<- " + line);
    (callOpen_ ? call_.commands : pendingCommands_).push_back(line);
    // The line is parsed without its first two characters.
    const auto cmds = parseCommandLine(std::string_view(line).substr(2));

    // Settings that respond and updateFlow use are mirrored before the whole line is forwarded, so
    // answers made here agree with T.31's once it leaves class 1.
    if (cmds && routeToClass1(*cmds)) {
        for (const AtCommand& c : *cmds) {
            if (c.name == "E")
                echo_ = c.arg != "0";
            else if (c.name == "V")
                verbose_ = c.arg != "0";
            else if (c.name == "Q")
                quiet_ = c.arg == "1";
            else if (c.name == "Z" || c.name == "&F")
                resetSettings();
            else if (c.name == "D")
                forwardedDial_ = c.arg;
            else if (c.name == "+FCLASS" && c.kind == AtCommand::Kind::Set && fclass_ != "1") {
                // T.31 keeps its own settings; bring them in line with ours first.
                class1_->silentLine(std::string("ATE") + (echo_ ? "1" : "0") + "V" + (verbose_ ? "1" : "0") + "Q"
                                    + (quiet_ ? "1" : "0"));
                fclass_ = "1";
            }
        }
        class1_->forwardLine(line);
        return;
    }

    if (echo_)
        toDte_(line + "\r");
    if (!cmds) {
        respond("ERROR");
        return;
    }
    // Commands run left to right. The first Error answers ERROR and drops the rest. Pending leaves
    // the answer to later code, so no OK follows a result like NO CARRIER, and OK comes only when
    // all succeed.
    for (const AtCommand& c : *cmds) {
        Status s = common(c);
        if (s == Status::Error) {
            respond("ERROR");
            return;
        }
        if (s == Status::Pending)
            return;
    }
    respond("OK");
}

void VirtualModem::resetSettings()
{
    // Restores E1, V1, Q0 and class 0 and resets the Class 2 side. The Class 1 bridge is left
    // alone; callers reach it with ATZ themselves.
    echo_ = true;
    verbose_ = true;
    quiet_ = false;
    fclass_ = "0";
    class2_.reset();
}

VirtualModem::Status VirtualModem::common(const AtCommand& c)
{
    using K = AtCommand::Kind;
    const std::string& n = c.name;
    if (n == "E")
        echo_ = c.arg != "0";
    else if (n == "V")
        verbose_ = c.arg != "0";
    else if (n == "Q")
        quiet_ = c.arg == "1";
    else if (n == "X" || n == "L" || n == "M" || n == "B" || n == "P" || n == "T") {
    } else if (n[0] == 'S' && n.size() > 1) {
        if (c.kind == K::Query)
            respond("000");
    } else if (n[0] == '&' || n[0] == '\\' || n[0] == '%') {
        if (n == "&F")
            resetSettings();
    } else if (n == "Z") {
        // ATZ first hangs up a Class 2 call through H0.
        if (!class2_.onHook())
            class2_.command(AtCommand{"H", K::Action, "0"});
        resetSettings();
    } else if (n == "I") {
        respond(c.arg == "3" ? "Telvane virtual fax modem" : "Telvane");
    } else if (n == "+FCLASS") {
        if (c.kind == K::Test)
            respond(options_.classList());
        else if (c.kind == K::Query)
            respond(fclass_);
        else if (c.kind != K::Set)
            return Status::Error;
        else if (c.arg == "0")
            fclass_ = "0";
        else if ((c.arg == "2" || c.arg == "2.0") && options_.offers(c.arg)) {
            // Class 2 can be chosen only on hook, so a switch during a call is an error.
            if (!class2_.onHook())
                return Status::Error;
            fclass_ = c.arg;
            class2_.select(c.arg == "2.0");
        } else {
            return Status::Error; // a class this modem does not offer
        }
    } else if (fclass_ == "2" || fclass_ == "2.0") {
        // Any other command in Class 2 goes to the Class 2 modem, and its status is passed
        // through.
        switch (class2_.command(c)) {
        case Class2Modem::Status::Ok: return Status::Ok;
        case Class2Modem::Status::Error: return Status::Error;
        case Class2Modem::Status::Pending: return Status::Pending;
        }
    } else if (n == "H") {
    } else if (n == "D") {
        // No data modem here: a dial outside the fax classes finds no carrier.
        beginCall(c.arg);
        respond("NO CARRIER");
        endCall("no-carrier", "dialled outside a fax class");
        return Status::Pending;
    } else if (n == "A") {
        respond("NO CARRIER");
        return Status::Pending;
    } else
        return Status::Error;
    return Status::Ok;
}

void VirtualModem::advance(std::int64_t samples)
{
    // Per tick: the clock moves, then escape detection, then queued input is flushed (which may
    // also send a pending XON). Both classes act last, on input that has already been handed over.
    now_ += samples;
    checkEscape();
    if (!inbox_.empty() || xoffSent_)
        process();
    if (class1_)
        class1_->advance(samples);
    class2_.tick();
}

bool VirtualModem::lineMayRunFast() const
{
    // Line time may run fast except while Class 1 is active and not sending at high speed.
    return fclass_ != "1" || !class1_ || class1_->sendingHighSpeed();
}

void VirtualModem::vanish()
{
    // The report tells whether the vanishing struck during page data in either class.
    const bool pageData = (fclass_ == "1" && class1_ && class1_->inPageData()) || class2_.inDataMode();
    const std::string why = "the modem vanished after " + std::to_string(callBytes_) + " bytes of the call"
                            + (pageData ? ", in page data" : "");
    if (class1_)
        class1_->abandon("vanished", why);
    class2_.abandon("vanished", why);
    if (callOpen_)
        endCall("vanished", why);
}

void VirtualModem::dteGone(const std::string& why, bool reset)
{
    // Held and queued input is dropped because no DTE remains to receive answers to it. With
    // reset, both sides return to defaults, T.31 through a silent ATZ.
    held_.clear();
    inbox_.clear();
    if (class1_)
        class1_->abandon("dte-gone", why);
    class2_.abandon("dte-gone", why);
    if (callOpen_)
        endCall("dte-gone", why);
    reader_.reset();
    if (reset) {
        resetSettings();
        if (class1_)
            class1_->silentLine("ATZ");
    }
}

} // namespace vmodem
