// Our own emulation of the modem side of the Class 2 and Class 2.0 fax command sets, as a
// sending DTE uses them. The remote machine is simulated without audio: the phases of the call
// take line time, and the page data is taken at the negotiated bit rate, so a DTE that sends
// faster meets flow control.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "at_command.h"
#include "modem_host.h"
#include "remote_fax.h"
#include "tiff_writer.h"

namespace vmodem {

class Class2Modem
{
public:
    Class2Modem(ModemHost& host, RemoteFax& remote);
    ~Class2Modem();

    void select(bool class20); // AT+FCLASS=2 or =2.0
    bool class20() const { return class20_; }
    void reset(); // ATZ, AT&F

    enum class Status { Ok, Error, Pending };
    // Runs one command of a command line; information lines go out through the host.
    Status command(const AtCommand& cmd);

    bool inDataMode() const { return phase_ == Phase::PageData; }
    std::size_t acceptable() const; // page data bytes the modem takes now
    // Takes page data; returns how many bytes it used (it stops after the end sequence).
    std::size_t data(const char* bytes, std::size_t n);
    void tick();                                                     // the line clock moved
    void escape();                                                   // "+++" with guard times during page data
    void abandon(const std::string& result, const std::string& why); // the call ends here
    bool onHook() const { return phase_ == Phase::Idle; }
    int flowControl() const { return flowControl_; } // +FLO: 0 none, 1 XON/XOFF, 2 RTS/CTS

private:
    enum class Phase {
        Idle,
        Dialing,  // dial result due at deadline_
        PhaseB,   // remote answered; its ID and capabilities due at deadline_
        Online,   // waiting for AT+FDT, AT+FDIS=, AT+FKS, ATH
        Training, // DCS and training sent; CONNECT due at deadline_
        PageData,
        PageDrain, // end of page seen; the line still sends what the modem holds
        AwaitFet,  // Class 2: page sent, waiting for AT+FET
        PostPage,  // post-page message on the line; the remote's answer due at deadline_
    };
    enum class PostPage { Mps, Eom, Eop };

    // command's groups: each answers nothing for a command that is not its own.
    std::optional<Status> callCommand(const AtCommand& cmd);
    std::optional<Status> sessionCommand(const AtCommand& cmd);
    std::optional<Status> modemCommand(const AtCommand& cmd);
    Status localIdCommand(const AtCommand& cmd);
    Status reportsCommand(const AtCommand& cmd);
    Status numberSetting(const AtCommand& cmd, int& value, int most);
    Status dial(const AtCommand& cmd);
    Status startPage();
    Status setCapabilities(const AtCommand& cmd, std::array<int, 8>& caps);
    Status postPageCommand(int code);
    void finishDial();
    void reportPhaseB();
    void pageEnded(PostPage ppm, bool needFet);
    void judgePage();
    void hangUp(int code, const std::string& result, const std::string& text, bool error);
    void finishCall(const std::string& result, const std::string& text);
    std::string hangupLine(int code) const;
    std::string prefix(const char* class2, const char* class20) const;
    PageFormat negotiated() const;
    void after(double seconds) { deadline_ = host_.now() + samplesFor(seconds); }
    bool due() const { return host_.now() >= deadline_; }

    ModemHost& host_;
    RemoteFax& remote_;
    bool class20_ = false;
    Phase phase_ = Phase::Idle;
    std::int64_t deadline_ = 0;
    DialOutcome outcome_ = DialOutcome::Answer;

    std::array<int, 8> dteCaps_{}; // VR,BR,WD,LN,DF,EC,BF,ST set by the DTE
    std::array<int, 8> session_{}; // the DCS in force
    std::string localId_;
    int flowControl_ = 1;
    std::array<int, 4> reports_{}; // +FNR: session params, remote caps, IDs, NSF
    int bitOrder_ = 0;
    bool dcsReported_ = false;

    // Page data
    std::vector<std::uint8_t> page_;
    bool dlePending_ = false;
    std::int64_t pageStart_ = 0;  // line time the page data started
    std::size_t pageBytesIn_ = 0; // bytes taken from the DTE for this page (stuffed)
    double lastData_ = 0;         // wall time of the last page data byte
    PostPage ppm_ = PostPage::Eop;
    bool needFet_ = false;
    int lastPageStatus_ = 1;
    int pageNumber_ = 1; // logical page the remote expects next
    PageVerdict verdict_ = PageVerdict::Accept;
    std::unique_ptr<TiffWriter> tiff_;
};

} // namespace vmodem
