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

} // namespace

int main(int argc, char** argv)
{
    using namespace vmodem;
    using Clock = std::chrono::steady_clock;

    std::string error;
    const auto options = parseOptions(argc, argv, error);
    if (!options) {
        std::cerr << "telvane-vmodem: " << error;
        return 2;
    }

    struct sigaction sa {
    };
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    PseudoTerminal pty;
    if (!pty.open(options->link, error)) {
        std::cerr << "telvane-vmodem: " << error << '\n';
        return 1;
    }
    std::cout << pty.slaveName() << std::endl;
    std::cerr << "telvane-vmodem: " << options->link << " -> " << pty.slaveName() << ", classes "
              << options->classList() << ", speed " << options->speed << '\n';

    VirtualModem modem(*options, [&pty](std::string_view bytes) { pty.write(bytes); });

    const auto start = Clock::now();
    const double samplesPerWallSecond = options->speed * kSampleRate;
    std::int64_t lineSamples = 0;
    bool dtePresent = false;
    bool dtrLow = false;
    auto lastDteByte = Clock::now();
    std::optional<Clock::time_point> allDone;
    constexpr std::int64_t kBlock = 160;
    constexpr std::int64_t kMaxLag = kSampleRate; // beyond a second behind, line time slips

    while (!g_stop) {
        const auto now = Clock::now();
        const double wall = std::chrono::duration<double>(now - start).count();
        if (options->timeout > 0 && wall >= options->timeout)
            break;
        // After the last call, give the DTE a moment for its closing commands (ATH0 ...).
        if (options->calls > 0 && modem.callsDone() >= options->calls && !modem.inCall()) {
            if (!allDone)
                allDone = now;
            if (!dtePresent || now - *allDone > std::chrono::seconds(5)
                || (lastDteByte > *allDone && now - lastDteByte > std::chrono::seconds(1)))
                break;
        }

        // The line clock follows wall time times the speed; a loaded machine lets it slip
        // rather than run the line in a burst.
        std::int64_t target = static_cast<std::int64_t>(wall * samplesPerWallSecond);
        if (target - lineSamples > kMaxLag)
            lineSamples = target - kMaxLag;
        for (int i = 0; i < 25 && target - lineSamples >= kBlock; ++i) {
            modem.advance(kBlock);
            lineSamples += kBlock;
            pty.flushOutput();
        }

        // Bytes from the DTE, no more than the modem takes now (flow control by the pty).
        char buf[4096];
        bool readAny = false;
        for (int i = 0; i < 8; ++i) {
            std::size_t want = std::min(modem.acceptable(), sizeof buf);
            if (want == 0)
                break;
            std::size_t got = 0;
            auto r = pty.read(buf, want, got);
            if (r == PseudoTerminal::ReadResult::NoDte) {
                if (dtePresent) {
                    dtePresent = false;
                    pty.discardOutput();
                    tcflush(pty.fd(), TCIOFLUSH);
                    modem.dteGone("the DTE closed the port", true);
                }
                break;
            }
            if (r == PseudoTerminal::ReadResult::Nothing)
                break;
            dtePresent = true;
            readAny = true;
            lastDteByte = Clock::now();
            modem.feed(buf, got);
        }
        const bool low = pty.dtrDropped();
        if (low && !dtrLow && modem.inCall())
            modem.dteGone("the DTE dropped DTR", false);
        dtrLow = low;
        pty.flushOutput();
        if (readAny)
            continue;

        // Sleep until the next block of line time is due or the DTE writes.
        const double nextWall = static_cast<double>(lineSamples + kBlock) / samplesPerWallSecond;
        const double waitSec = nextWall - std::chrono::duration<double>(Clock::now() - start).count();
        int waitMs = static_cast<int>(std::min(20.0, std::max(0.0, waitSec * 1000)));
        if (!dtePresent) {
            // With no slave open the master reports hangup at once; sleep instead of spinning.
            if (waitMs > 0) {
                timespec ts{0, waitMs * 1000000L};
                nanosleep(&ts, nullptr);
            }
            std::size_t got = 0;
            if (modem.acceptable() > 0
                && pty.read(buf, std::min(modem.acceptable(), sizeof buf), got) == PseudoTerminal::ReadResult::Data) {
                dtePresent = true;
                modem.feed(buf, got);
            }
            continue;
        }
        pollfd pfd{pty.fd(), 0, 0};
        if (modem.acceptable() > 0)
            pfd.events |= POLLIN;
        if (pty.outputPending())
            pfd.events |= POLLOUT;
        poll(&pfd, 1, waitMs);
    }
    return 0;
}
