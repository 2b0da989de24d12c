// The modem as the DTE sees it: reads command lines, keeps the settings common to every class,
// answers the class query and selection, and hands the rest to the Class 1 bridge or to the
// Class 2/2.0 emulation. It also keeps the record of each call and writes the report.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "at_command.h"
#include "call_report.h"
#include "class1_bridge.h"
#include "class2_modem.h"
#include "modem_host.h"
#include "options.h"
#include "remote_fax.h"

namespace vmodem {

class VirtualModem final : public ModemHost
{
public:
    using Clock = std::chrono::steady_clock;
    using Writer = std::function<void(std::string_view)>;

    VirtualModem(const Options& options, Writer toDte);
    ~VirtualModem() override;

    std::size_t acceptable() const;              // DTE bytes the modem takes now
    void feed(const char* bytes, std::size_t n); // bytes from the DTE
    void advance(std::int64_t samples);          // the line clock moved
    // A faster line clock (--speed) applies now. Class 1 keeps real time except while the DTE's
    // high-speed data goes out: T.30's turnarounds (the remote's answer after a training check
    // or a page, its preamble, the pauses of T.31) are what a Class 1 sender is timed against.
    bool lineMayRunFast() const;
    void dteGone(const std::string& why, bool reset);
    int callsDone() const { return callsDone_; }
    // Bytes the DTE sent since the dial command of the call in progress.
    long long callBytes() const { return callBytes_; }
    // The modem is about to vanish from the DTE's port: the call in progress ends here.
    void vanish();

    // ModemHost
    void respond(std::string_view text) override;
    void sendRaw(std::string_view bytes) override;
    std::int64_t now() const override { return now_; }
    double wallSeconds() const override;
    CallRecord& call() override { return call_; }
    void beginCall(const std::string& dial) override;
    void endCall(const std::string& result, const std::string& text) override;
    bool inCall() const override { return callOpen_; }
    std::string tiffPath() const override;
    void log(const std::string& text) override;

private:
    bool dataMode() const;
    void process();
    bool softwareFlow() const; // the DTE is held back with XON/XOFF in page data
    void updateFlow();
    void sendXon(); // hands the bytes in the inbox to whoever reads them now
    void commandChar(char ch);
    void handleLine(const std::string& line, bool overflow);
    bool routeToClass1(const std::vector<AtCommand>& cmds) const;
    enum class Status { Ok, Error, Pending };
    Status common(const AtCommand& cmd);
    void resetSettings();
    void checkEscape();

    const Options& options_;
    Writer toDte_;
    RemoteFax remote_;
    Class2Modem class2_;
    std::unique_ptr<Class1Bridge> class1_;
    CommandLineReader reader_;
    std::string fclass_ = "0";
    bool echo_ = true;
    bool verbose_ = true;
    bool quiet_ = false;

    std::int64_t now_ = 0;
    CallRecord call_;
    bool callOpen_ = false;
    std::vector<std::string> pendingCommands_; // lines seen before the next dial
    std::vector<std::string> pendingNotes_;
    std::string forwardedDial_; // the dial string of the last line given to T.31
    std::int64_t callStartLine_ = 0;
    Clock::time_point callStartWall_;
    int callsDone_ = 0;
    long long callBytes_ = 0;
    std::size_t garbageReported_ = 0;

    // Escape sequence: "+++" alone, with a pause before and after it.
    std::string held_;
    bool xoffSent_ = false;
    std::string inbox_; // DTE bytes read but not yet taken (T.31 busy with a frame)
    Clock::time_point lastData_;
    Clock::time_point heldSince_;
};

} // namespace vmodem
