// The serial layer through a pseudo-terminal: throughput without loss, the data-available
// trigger's delay after arrival, and the dispatch threads' CPU while the port is idle.
#include "platform/serial/dispatcher.h"
#include "tests/serial/ptypair.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<TApdBaseDispatcher> openPort(const PtyPair& pty)
{
    // One lock directory serves the whole process and stays alive because it is static. The
    // environment variable is set before each dispatcher is constructed.
    static QTemporaryDir lockDir;
    ::setenv("TELVANE_LOCK_DIR", lockDir.path().toLocal8Bit().constData(), 1);
    TApdBaseDispatcher::Options options;
    // The dispatcher opens the pty's slave side, and the benchmarks play the modem on the master.
    options.Device = pty.SlavePath();
    options.InSize = 8192;
    options.OutSize = 8192;
    return std::make_unique<TApdBaseDispatcher>(options);
}

constexpr std::size_t MiB = 1 << 20;

char pattern(std::size_t i)
{
    // A byte fixed by position, so each end can check data without sharing a buffer. The i / 251
    // term breaks the 256-byte period: pattern(0) is 0 but pattern(256) is 1, so a block slipped
    // by 256 bytes is caught.
    return static_cast<char>((i * 131 + i / 251) & 0xFF);
}

// 1 MiB from the port to the modem: the writer drains our 8192-byte buffer as fast as the
// modem side reads.
void BM_TransmitOneMiB(benchmark::State& state)
{
    PtyPair pty;
    auto port = openPort(pty);
    std::vector<char> data(MiB);
    for (std::size_t i = 0; i < MiB; ++i)
        data[i] = pattern(i);
    for (auto _ : state) {
        std::size_t received = 0;
        bool intact = true;
        // received and intact are written only by this thread and read after join, which orders
        // the two threads.
        std::thread modem([&] {
            std::vector<char> buffer(65536);
            while (received < MiB) {
                pollfd fd{pty.Master(), POLLIN, 0};
                // Gives up after 5 seconds without data, or on a read error, leaving received
                // short so the check after join fails.
                if (::poll(&fd, 1, 5000) <= 0)
                    break;
                const ssize_t n = ::read(pty.Master(), buffer.data(), buffer.size());
                if (n <= 0)
                    break;
                for (ssize_t i = 0; i < n; ++i)
                    intact &= buffer[static_cast<std::size_t>(i)] == data[received + static_cast<std::size_t>(i)];
                received += static_cast<std::size_t>(n);
            }
        });
        std::size_t sent = 0;
        while (sent < MiB) {
            // Offers no more than the output buffer has free and no more than is left to send.
            const std::size_t room = std::min(port->OutBuffFree(), MiB - sent);
            if (room == 0) {
                // The buffer is full, so this waits 100 µs for the writer to drain it.
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                continue;
            }
            // sent advances only when PutBlock returns 0; otherwise the same block is offered
            // again.
            if (port->PutBlock(data.data() + sent, room) == 0)
                sent += room;
        }
        modem.join();
        if (received != MiB || !intact)
            state.SkipWithError("data lost or corrupted");
    }
    // Bytes per iteration times iterations gives the reported throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * MiB));
}
// Uses real time because the work runs in the modem thread and the port's own threads.
BENCHMARK(BM_TransmitOneMiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The trigger handlers take no context, so the port they drain and their tallies live in these
// globals.
std::atomic<TApdBaseDispatcher*> receivingPort{nullptr};
std::atomic<std::size_t> receivedBytes{0};
std::atomic<bool> receivedIntact{true};

void consumeHandler(unsigned msg, unsigned, std::int32_t)
{
    if (msg != ttAvail)
        return;
    char buffer[8192];
    TApdBaseDispatcher* port = receivingPort;
    for (;;) {
        // Keeps taking blocks until GetBlock returns 0, so one trigger may consume many blocks.
        const std::size_t n = port->GetBlock(buffer, sizeof buffer);
        if (n == 0)
            break;
        // Byte i of this block sits at stream offset at + i, and that is what the pattern is
        // checked against.
        const std::size_t at = receivedBytes;
        for (std::size_t i = 0; i < n; ++i)
            if (buffer[i] != pattern(at + i))
                receivedIntact = false;
        receivedBytes += n;
    }
}

// 1 MiB from the modem to the port, taken by a trigger handler as a fax engine would.
void BM_ReceiveOneMiB(benchmark::State& state)
{
    PtyPair pty;
    auto port = openPort(pty);
    receivingPort = port.get();
    port->RegisterProcTriggerHandler(consumeHandler);
    std::vector<char> data(MiB);
    for (std::size_t i = 0; i < MiB; ++i)
        data[i] = pattern(i);
    for (auto _ : state) {
        // Reset before anything is written, so each iteration's count starts at zero.
        receivedBytes = 0;
        receivedIntact = true;
        std::size_t written = 0;
        while (written < MiB) {
            // Writes to the master until all the data is in. A zero or failed write waits up to
            // 100 ms for room before trying again.
            const ssize_t n = ::write(pty.Master(), data.data() + written, MiB - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            else {
                pollfd fd{pty.Master(), POLLOUT, 0};
                ::poll(&fd, 1, 100);
            }
        }
        // Then gives the handler up to 10 seconds to take and verify all the data.
        const auto limit = Clock::now() + std::chrono::seconds(10);
        while (receivedBytes < MiB && Clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (receivedBytes != MiB || !receivedIntact)
            state.SkipWithError("data lost or corrupted");
    }
    port->DeregisterProcTriggerHandler(consumeHandler);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * MiB));
}
BENCHMARK(BM_ReceiveOneMiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

std::atomic<std::int64_t> triggerSeenNs{0};

void stampHandler(unsigned msg, unsigned, std::int32_t)
{
    if (msg != ttAvail)
        return;
    // Stamps first and drains after, so the measured delay excludes the reads.
    triggerSeenNs = Clock::now().time_since_epoch().count();
    char c;
    while (receivingPort.load()->GetChar(c) == 0) {
    }
}

// From a character written on the modem side to the data-available handler's entry.
void BM_AvailTriggerDelay(benchmark::State& state)
{
    PtyPair pty;
    auto port = openPort(pty);
    receivingPort = port.get();
    port->RegisterProcTriggerHandler(stampHandler);
    std::vector<double> delaysUs;
    for (auto _ : state) {
        triggerSeenNs = 0;
        const auto sent = Clock::now();
        [[maybe_unused]] const ssize_t n = ::write(pty.Master(), "x", 1);
        // Spins until the handler stamps; without a stamp this loop never ends.
        while (triggerSeenNs == 0)
            std::this_thread::yield();
        // The difference of two tick counts from the same steady clock, divided by 1000.
        delaysUs.push_back(static_cast<double>(triggerSeenNs - sent.time_since_epoch().count()) / 1000.0);
        // A 2 ms pause lets the handler finish before the next character is sent.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    port->DeregisterProcTriggerHandler(stampHandler);
    std::sort(delaysUs.begin(), delaysUs.end());
    // With 1000 samples, the median is index 500, p99 is index 990 and max is index 999.
    state.counters["median_us"] = delaysUs[delaysUs.size() / 2];
    state.counters["p99_us"] = delaysUs[std::min(delaysUs.size() - 1, delaysUs.size() * 99 / 100)];
    state.counters["max_us"] = delaysUs.back();
}
BENCHMARK(BM_AvailTriggerDelay)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

double processCpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // User plus system time of the whole process, in milliseconds, so the dispatch threads are
    // counted.
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3
           + usage.ru_stime.tv_usec / 1e3;
}

// The port's threads while nothing happens: with a timer trigger armed (the dispatch thread
// looks every 50 ms) and without.
void BM_IdleDispatchCpu(benchmark::State& state)
{
    PtyPair pty;
    auto port = openPort(pty);
    const bool timerArmed = state.range(0) != 0;
    // A timer trigger is added in both cases, but only Arg(1) arms it.
    const int timer = port->AddTimerTrigger();
    if (timerArmed)
        port->SetTimerTrigger(timer, 100000, true);
    double cpuMs = 0, wallMs = 0;
    for (auto _ : state) {
        const double cpuStart = processCpuMs();
        const auto start = Clock::now();
        // One 2-second sleep, during which the only work should be the port's own.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        cpuMs += processCpuMs() - cpuStart;
        wallMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    // For example, 4 ms of CPU over 2000 ms of wall time reads as 0.2 % and 2 ms per second.
    state.counters["cpu_percent"] = 100.0 * cpuMs / wallMs;
    state.counters["cpu_ms_per_s"] = 1000.0 * cpuMs / wallMs;
}
BENCHMARK(BM_IdleDispatchCpu)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
