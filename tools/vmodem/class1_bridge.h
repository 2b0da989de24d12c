// Class 1: spandsp's T.31 modem faces the DTE; its audio is wired, block by block, to a spandsp
// fax terminal in answering mode that runs T.30 as the receiver (the remote fax machine).
#pragma once

#include <cstdint>
#include <string>

#include "ecm_spoiler.h"
#include "hdlc_bit_stream.h"
#include "line_faults.h"
#include "modem_host.h"
#include "options.h"
#include "reception_progress.h"
#include "remote_fax.h"

struct t31_state_s;
struct fax_state_s;
struct t30_state_s;

namespace vmodem {

class Class1Bridge
{
public:
    Class1Bridge(ModemHost& host, RemoteFax& remote, const Options& options);
    ~Class1Bridge();
    Class1Bridge(const Class1Bridge&) = delete;
    Class1Bridge& operator=(const Class1Bridge&) = delete;

    // A complete command line ("AT..." without CR) for T.31, fed as a serial line would.
    void forwardLine(const std::string& line);
    // The same, with T.31's answer thrown away (used to bring its settings in line with ours).
    void silentLine(const std::string& line);

    bool inCommandMode() const;                         // T.31 reads AT commands, not data or frames
    bool inPageData() const;                            // T.31 takes page data (or a training check)
    std::size_t acceptable() const;                     // DTE bytes T.31 takes now
    std::size_t data(const char* bytes, std::size_t n); // frame or page data; returns bytes used
    void advance(std::int64_t samples);                 // runs the line for this many samples
    void escape();
    void abandon(const std::string& result, const std::string& why); // the call ends here
    bool onHook() const { return !callActive_; }
    // T.31 sends the DTE's page data, training check or ECM frames at a high-speed modulation.
    // The remote only listens meanwhile, so that stretch of the line may run faster than real
    // time without changing any turnaround the DTE sees.
    bool sendingHighSpeed() const;

    // Called from spandsp.
    void atOutput(const char* bytes, int len);
    int modemControl(int op, const char* num);
    void frame(bool incoming, const std::uint8_t* msg, int len);
    void phaseE(int result);

private:
    void startRemote();
    void stopRemote();
    void finishCall(const std::string& result, const std::string& text);
    void finishWithRemoteResult();
    void runPendingEvent();
    void runBlock();
    void feed(const char* bytes, int n);
    bool startHighSpeedFrames(const std::string& upperLine);
    std::size_t highSpeedData(const char* bytes, std::size_t n);
    void highSpeedFrameEnds();
    void feedHighSpeed();
    void feedLine(const std::string& command);
    void listenForFrames(const std::string& command);
    void judgePage();
    void countEcmFrame(bool incoming, int fcf);
    void checkDcs(const std::uint8_t* msg, int len);
    void recordPage();

    ModemHost& host_;
    RemoteFax& remote_;
    const Options& options_;
    LineFaults faults_;
    EcmSpoiler spoiler_;
    ReceptionProgress progress_;
    int frameSize_ = 0;      // ECM frame size the last DCS chose; 0 without ECM
    bool remoteDcn_ = false; // the remote sent DCN and left
    t31_state_s* t31_ = nullptr;
    fax_state_s* fax_ = nullptr;
    struct Noise;
    Noise* noise_ = nullptr;
    bool silent_ = false;
    bool callActive_ = false;   // the DTE dialled and the call has not ended
    bool remoteOnLine_ = false; // the fax terminal is connected to the line
    std::int64_t pendingEventAt_ = -1;
    DialOutcome outcome_ = DialOutcome::Answer;
    std::int64_t residue_ = 0; // samples owed to the next block
    bool hangupAfterPage_ = false;
    bool judged_ = false;   // the post-page message of this page has been judged
    int realBadRows_ = 0;   // bad rows the pages really had
    int remoteResult_ = -1; // T.30 completion code once the remote has finished
    std::string rxPath_;
    bool keepPages_ = false; // --tiff was given; else the pages go to a scratch file

    // HDLC frames from the DTE
    std::string frame_;
    bool frameDle_ = false;
    bool waitingConnect_ = false; // a non-final frame went out; the next waits for CONNECT
    int connectsSaid_ = 0;        // CONNECT responses sent to the DTE so far
    bool earlyCounted_ = false;

    // HDLC frames at a high-speed modulation: T.31 runs it as a bit stream, the framing is ours
    HdlcBitStream hdlcBits_;
    bool highSpeed_ = false;     // AT+FTH=<mod> with mod other than 3 is in progress
    bool hsFinal_ = false;       // the final frame has been taken
    bool hsConnectOwed_ = false; // the DTE gets CONNECT for its next frame once lineOut_ is in T.31
    std::string lineOut_;        // framed line octets, DLE-stuffed for T.31, not yet taken

    // Page data
    int underruns_ = 0;
    bool wasEmpty_ = false;
    bool underrunWatch_ = false;
};

} // namespace vmodem
