// telvane-vmodem: a fax modem on a pseudo-terminal with a software fax machine behind it.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>

#include "options.h"
#include "pseudo_terminal.h"
#include "virtual_modem.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

using Clock = std::chrono::steady_clock;

// One thread runs the line clock and serves the DTE: the line advances with wall time (times
// the speed), the DTE's bytes go to the modem as fast as it takes them, and the loop sleeps
// until the next block of line time or the DTE's next byte.
class ModemLoop
{
public:
    ModemLoop(const vmodem::Options& o, vmodem::PseudoTerminal& pty, vmodem::VirtualModem& modem)
        : o_(o), pty_(pty), modem_(modem)
    {}
    void run();

private:
    enum class Dte { Quiet, Read, Vanished };
    static constexpr std::int64_t kBlock = 160;
    static constexpr std::int64_t kMaxLag = vmodem::kSampleRate; // beyond a second behind, line time slips

    double wall() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
    // Wall seconds that the next block of line time takes at the pace that applies now.
    double blockSeconds() const;
    bool timeToStop();
    void runLine();
    std::size_t wanted() const;
    Dte readDte();
    void waitForWork();

    const vmodem::Options& o_;
    vmodem::PseudoTerminal& pty_;
    vmodem::VirtualModem& modem_;
    const Clock::time_point start_ = Clock::now();
    double lineWall_ = 0; // the wall time the line clock has caught up with
    bool dtePresent_ = false;
    bool dtrLow_ = false;
    Clock::time_point lastDteByte_ = Clock::now();
    std::optional<Clock::time_point> allDone_;
};

bool ModemLoop::timeToStop()
{
    if (g_stop || (o_.timeout > 0 && wall() >= o_.timeout))
        return true;
    if (o_.calls == 0 || modem_.callsDone() < o_.calls || modem_.inCall())
        return false;
    // After the last call, give the DTE a moment for its closing commands (ATH0 ...).
    const auto now = Clock::now();
    if (!allDone_)
        allDone_ = now;
    return !dtePresent_ || now - *allDone_ > std::chrono::seconds(5)
           || (lastDteByte_ > *allDone_ && now - lastDteByte_ > std::chrono::seconds(1));
}

double ModemLoop::blockSeconds() const
{
    const double speed = modem_.lineMayRunFast() ? o_.speed : 1.0;
    return static_cast<double>(kBlock) / (speed * vmodem::kSampleRate);
}

void ModemLoop::runLine()
{
    // The line clock follows wall time, times the speed where the modem allows it; a loaded
    // machine lets it slip rather than run the line in a burst. The pace is asked for each
    // block, so a change of pace (end of a Class 1 page) takes effect at once.
    const double now = wall();
    const double maxLag = blockSeconds() * kMaxLag / kBlock;
    if (now - lineWall_ > maxLag)
        lineWall_ = now - maxLag;
    for (int i = 0; i < 25; ++i) {
        const double step = blockSeconds();
        if (now - lineWall_ < step)
            break;
        modem_.advance(kBlock);
        lineWall_ += step;
        pty_.flushOutput();
    }
}

// What the modem takes now, and never a byte past the point where it is to vanish.
std::size_t ModemLoop::wanted() const
{
    std::size_t want = modem_.acceptable();
    if (o_.vanishAfter >= 0 && modem_.inCall())
        want =
            std::min<std::size_t>(want, static_cast<std::size_t>(std::max(0LL, o_.vanishAfter - modem_.callBytes())));
    return want;
}

ModemLoop::Dte ModemLoop::readDte()
{
    char buf[4096];
    Dte result = Dte::Quiet;
    for (int i = 0; i < 8; ++i) {
        if (o_.vanishAfter >= 0 && modem_.inCall() && modem_.callBytes() >= o_.vanishAfter)
            return Dte::Vanished;
        const std::size_t want = std::min(wanted(), sizeof buf);
        if (want == 0)
            break;
        std::size_t got = 0;
        const auto r = pty_.read(buf, want, got);
        if (r == vmodem::PseudoTerminal::ReadResult::NoDte) {
            if (dtePresent_) {
                dtePresent_ = false;
                pty_.discardOutput();
                tcflush(pty_.fd(), TCIOFLUSH);
                modem_.dteGone("the DTE closed the port", true);
            }
            break;
        }
        if (r == vmodem::PseudoTerminal::ReadResult::Nothing)
            break;
        dtePresent_ = true;
        result = Dte::Read;
        lastDteByte_ = Clock::now();
        modem_.feed(buf, got);
    }
    const bool low = pty_.dtrDropped();
    if (low && !dtrLow_ && modem_.inCall())
        modem_.dteGone("the DTE dropped DTR", false);
    dtrLow_ = low;
    pty_.flushOutput();
    return result;
}

// Sleeps until the next block of line time is due or the DTE writes.
void ModemLoop::waitForWork()
{
    const double nextWall = lineWall_ + blockSeconds();
    const int waitMs = static_cast<int>(std::min(20.0, std::max(0.0, (nextWall - wall()) * 1000)));
    if (!dtePresent_) {
        // With no slave open the master reports hangup at once; sleep instead of spinning.
        if (waitMs > 0) {
            timespec ts{0, waitMs * 1000000L};
            nanosleep(&ts, nullptr);
        }
        char buf[4096];
        std::size_t got = 0;
        const std::size_t want = std::min(wanted(), sizeof buf);
        if (want > 0 && pty_.read(buf, want, got) == vmodem::PseudoTerminal::ReadResult::Data) {
            dtePresent_ = true;
            modem_.feed(buf, got);
        }
        return;
    }
    pollfd pfd{pty_.fd(), 0, 0};
    if (wanted() > 0)
        pfd.events |= POLLIN;
    if (pty_.outputPending())
        pfd.events |= POLLOUT;
    poll(&pfd, 1, waitMs);
}

void ModemLoop::run()
{
    while (!timeToStop()) {
        runLine();
        const Dte dte = readDte();
        if (dte == Dte::Vanished) {
            modem_.vanish();
            return; // the pseudo-terminal closes with us: the DTE's port fails
        }
        if (dte == Dte::Quiet)
            waitForWork();
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    const auto options = vmodem::parseOptions(argc, argv, error);
    if (!options) {
        std::cerr << "telvane-vmodem: " << error;
        return 2;
    }
    if (options->help) {
        std::cout << vmodem::usage();
        return 0;
    }

    struct sigaction sa {
    };
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    vmodem::PseudoTerminal pty;
    if (!pty.open(options->link, error)) {
        std::cerr << "telvane-vmodem: " << error << '\n';
        return 1;
    }
    std::cout << pty.slaveName() << std::endl;
    std::cerr << "telvane-vmodem: " << options->link << " -> " << pty.slaveName() << ", classes "
              << options->classList() << ", speed " << options->speed << '\n';

    vmodem::VirtualModem modem(*options, [&pty](std::string_view bytes) { pty.write(bytes); });
    ModemLoop(*options, pty, modem).run();
    return 0;
}
