/*
 * Exercises the serial dispatcher against a pseudo-terminal pair: the test reads and writes the
 * master end as the modem, while the port opens the slave device. Every port registers
 * recordingHandler, which stores each trigger call in the shared recorder with the current clock
 * time and tracks how many calls overlap. Tests wait on the recorder for calls that must happen.
 * WaitForDispatchPass is used to show that a call did not happen. Some tests install a
 * VirtualClock so timer triggers fire at exact times.
 */
#include "base/adexcept_codes.h"
#include "platform/clock.h"
#include "platform/platformerror.h"
#include "platform/serial/comport.h"
#include "platform/serial/dispatcher.h"
#include "platform/serial/porttable.h"
#include "ptypair.h"
#include "serialtestenv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Trigger handlers are plain procedures, so the calls they see are kept here.
struct Call {
    unsigned msg;
    // For timer and status triggers, this is the number returned when the trigger was added. For
    // data-available it is 0.
    unsigned handle;
    // For data-available calls, the upper 16 bits carry the port's handle.
    std::int32_t lParam;
    // Read from CurrentClock, so under a VirtualClock it is the virtual time.
    std::int64_t clockMs;
};

// Shared by all tests and reset in SetUp. The mutex guards calls, and changed is notified after
// each call ends.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Call> calls;
    // Number of handler calls running at this moment.
    std::atomic<int> inside{0};
    // Highest value inside ever reached; 1 means no two calls overlapped.
    std::atomic<int> mostInside{0};
    // Time each handler call sleeps before recording, used to keep a call running or to widen any
    // overlap.
    std::atomic<int> sleepMs{0};

    void Reset()
    {
        std::lock_guard lock(mutex);
        calls.clear();
        inside = mostInside = sleepMs = 0;
    }
    // Waits until `count` calls with message `msg` were seen.
    bool WaitFor(unsigned msg, std::size_t count, std::chrono::milliseconds limit = 3s)
    {
        std::unique_lock lock(mutex);
        // The predicate is checked under the lock, first at once and then on each wake-up, so
        // calls stored before the wait also count.
        return changed.wait_for(lock, limit, [&] { return Count(msg) >= count; });
    }
    // The caller must hold the mutex; CountLocked takes it.
    std::size_t Count(unsigned msg) const
    {
        return static_cast<std::size_t>(
            std::count_if(calls.begin(), calls.end(), [msg](const Call& c) { return c.msg == msg; }));
    }
    std::size_t CountLocked(unsigned msg)
    {
        std::lock_guard lock(mutex);
        return Count(msg);
    }
};

Recorder recorder;

// Waits until `done` holds, generously: the machine is shared. Only for something that must
// happen; that something does not happen is shown with WaitForDispatchPass.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // The states checked here belong to the port and give no notification, so they are polled
        // every millisecond.
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void recordingHandler(unsigned msg, unsigned handle, std::int32_t lParam)
{
    const int now = ++recorder.inside;
    // Raises mostInside to the new count with a compare-exchange loop. A failed exchange reloads
    // most, and the loop ends once the stored value is at least now.
    int most = recorder.mostInside;
    while (now > most && !recorder.mostInside.compare_exchange_weak(most, now)) {
    }
    if (recorder.sleepMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(recorder.sleepMs.load()));
    {
        std::lock_guard lock(recorder.mutex);
        // The call is stored after the sleep, so a call still running is not yet in calls.
        recorder.calls.push_back({msg, handle, lParam, CurrentClock().NowMs()});
    }
    // Decremented before notifying, so a woken waiter sees the call both stored and finished.
    --recorder.inside;
    recorder.changed.notify_all();
}

class PortTest : public ::testing::Test
{
protected:
    void SetUp() override { recorder.Reset(); }

    // Opens the slave end with an 8192-byte input buffer and the chosen output size, then
    // registers the recording handler; the expected return code is 0.
    std::unique_ptr<TApdBaseDispatcher> Open(std::size_t outSize = 8192)
    {
        TApdBaseDispatcher::Options options;
        options.Device = pty.SlavePath();
        options.InSize = 8192;
        options.OutSize = outSize;
        auto port = std::make_unique<TApdBaseDispatcher>(options);
        EXPECT_EQ(port->RegisterProcTriggerHandler(recordingHandler), 0);
        return port;
    }

    SerialTestDir dir;
    PtyPair pty;
};

// Opens a device only to learn the code the constructor throws. A result of 0 means the open
// succeeded, and the port closed again at once.
int openError(const std::string& path)
{
    try {
        TApdBaseDispatcher::Options options;
        options.Device = path;
        TApdBaseDispatcher port(options);
    } catch (const PlatformError& e) {
        return e.Code();
    }
    return 0;
}

} // namespace

TEST_F(PortTest, PutsReachTheDeviceAndReceivedDataIsTakenInOrder)
{
    auto port = Open();
    EXPECT_EQ(port->PutString("ATZ\r"), 0);
    EXPECT_EQ(port->PutChar('A'), 0);
    EXPECT_EQ(port->PutBlock("T\r", 2), 0);
    // The three puts reach the device in order as one seven-byte stream.
    EXPECT_EQ(pty.Read(7), "ATZ\rAT\r");

    pty.Write("\r\nOK\r\n");
    ASSERT_TRUE(recorder.WaitFor(ttAvail, 1));
    // Data-available can fire before all six bytes are buffered, so the port is polled until they
    // are.
    while (port->InBuffUsed() < 6)
        port->ProcessCommunications();
    char c = 0;
    // The index counts from the oldest byte: index 2 of CR LF O K is 'O', and peeking removes
    // nothing.
    EXPECT_EQ(port->PeekChar(c, 2), 0);
    EXPECT_EQ(c, 'O');
    std::string got;
    while (port->CharReady() && port->GetChar(c) == 0)
        got += c;
    EXPECT_EQ(got, "\r\nOK\r\n");
    // Reading an empty buffer returns a code rather than throwing.
    EXPECT_EQ(port->GetChar(c), ecBufferIsEmpty);
    EXPECT_EQ(port->PeekChar(c, 0), ecBufferIsEmpty);
}

TEST_F(PortTest, DataAvailableCarriesThePortHandleAndFiresOnlyForNewData)
{
    auto port = Open();
    EXPECT_EQ(FindPort(port->Handle()), port.get());
    pty.Write("x");
    ASSERT_TRUE(recorder.WaitFor(ttAvail, 1));
    // Lets the dispatcher finish a full pass, so a second call, had one been due, would already be
    // recorded.
    port->WaitForDispatchPass();
    {
        std::lock_guard lock(recorder.mutex);
        ASSERT_EQ(recorder.calls.size(), 1u) << "unread data does not fire again";
        EXPECT_EQ(recorder.calls[0].handle, 0u);
        EXPECT_EQ(recorder.calls[0].lParam >> 16, port->Handle());
    }
    // From now on, data-available fires only when at least 3 bytes are buffered.
    port->ChangeLengthTrigger(3);
    pty.Write("y");
    ASSERT_TRUE(waitUntil([&] { return port->InBuffUsed() == 2; }));
    port->WaitForDispatchPass();
    EXPECT_EQ(recorder.CountLocked(ttAvail), 1u) << "2 characters are below the threshold of 3";
    pty.Write("z");
    // The third unread byte reaches the threshold and gives the second call.
    EXPECT_TRUE(recorder.WaitFor(ttAvail, 2));
    const int handle = port->Handle();
    port.reset();
    // Destroying the port removes its handle from the port table.
    EXPECT_EQ(FindPort(handle), nullptr);
}

TEST_F(PortTest, TimerTriggerFiresAtItsTickOnTheVirtualClock)
{
    VirtualClock clock;
    ScopedClock use(clock);
    auto port = Open();
    const int timer = port->AddTimerTrigger();
    ASSERT_GT(timer, 0);
    const std::int64_t start = clock.NowMs();
    // The second argument counts ticks. The comments give 990 ms for 18 ticks and 165 ms for 3
    // ticks, which is 55 ms per tick.
    ASSERT_EQ(port->SetTimerTrigger(timer, 18, true), 0); // 990 ms
    // One millisecond short of the due time, so after a full pass no timer call may exist.
    clock.Advance(989);
    port->WaitForDispatchPass();
    EXPECT_EQ(recorder.CountLocked(ttTimer), 0u);
    clock.Advance(1);
    ASSERT_TRUE(recorder.WaitFor(ttTimer, 1));
    {
        std::lock_guard lock(recorder.mutex);
        EXPECT_EQ(recorder.calls.back().handle, static_cast<unsigned>(timer));
        // The virtual clock moves only when advanced, so the call is stamped exactly at the due
        // time.
        EXPECT_EQ(recorder.calls.back().clockMs - start, 990);
    }
    // A timer that has fired does not repeat, however far the clock moves.
    clock.Advance(10'000);
    port->WaitForDispatchPass();
    EXPECT_EQ(recorder.CountLocked(ttTimer), 1u) << "quiet until set again";
}

TEST_F(PortTest, TimerTriggerOnTheSteadyClockIsNeitherEarlyNorMuchLate)
{
    auto port = Open();
    const int timer = port->AddTimerTrigger();
    const std::int64_t start = CurrentClock().NowMs();
    port->SetTimerTrigger(timer, 3, true); // 165 ms
    ASSERT_TRUE(recorder.WaitFor(ttTimer, 1));
    std::lock_guard lock(recorder.mutex);
    const std::int64_t late = recorder.calls.back().clockMs - start;
    // The timer never fires earlier than 165 ms on the steady clock.
    EXPECT_GE(late, 165);
    EXPECT_LT(late, 165 + 1000) << "generous: the machine is shared";
}

TEST_F(PortTest, OutputTriggersFollowASlowReader)
{
    auto port = Open();
    // Fill the kernel's buffer and ours while nobody reads, until the kernel takes no more.
    std::size_t put = 0;
    int stable = 0;
    // Keeps filling until the port reports no free room for 10 rounds of 20 ms in a row, meaning
    // the kernel has stopped taking bytes. The 500 rounds bound the loop.
    for (int round = 0; round < 500 && stable < 10; ++round) {
        const std::size_t room = port->OutBuffFree();
        stable = room == 0 ? stable + 1 : 0;
        if (room > 0) {
            ASSERT_EQ(port->PutBlock(std::string(room, 'F').data(), room), 0);
            put += room;
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(stable, 10) << "the pty took everything";
    // With the buffer full, a put returns ecPutBlockFail instead of waiting.
    EXPECT_EQ(port->PutChar('F'), ecPutBlockFail);
    // Used plus free always adds up to the 8192-byte output size chosen by Open.
    EXPECT_EQ(port->OutBuffUsed() + port->OutBuffFree(), 8192u);
    // A block larger than the whole buffer gets its own code, distinct from one that merely does
    // not fit now.
    EXPECT_EQ(port->PutBlock(std::string(8193, 'x').data(), 8193), ecOutputBufferTooSmall);

    const int roomTrigger = port->AddStatusTrigger(stOutBuffFree);
    const int emptyTrigger = port->AddStatusTrigger(stOutBuffUsed);
    // One trigger fires as free room reaches 6000 bytes; the other fires as the used count falls
    // to 0.
    port->SetStatusTrigger(roomTrigger, 6000, true);
    port->SetStatusTrigger(emptyTrigger, 0, true);
    port->WaitForDispatchPass();
    EXPECT_EQ(recorder.CountLocked(ttStatus), 0u) << "the buffer is still full";

    // The modem reads slowly; every byte arrives, in order.
    std::string received;
    while (received.size() < put) {
        // Reads in chunks of at most 1024 bytes. An empty chunk stops the test and reports how far
        // output got.
        const std::string chunk = pty.Read(std::min<std::size_t>(1024, put - received.size()));
        ASSERT_FALSE(chunk.empty()) << "output stalled at " << received.size() << " of " << put;
        received += chunk;
    }
    EXPECT_EQ(received, std::string(put, 'F'));
    ASSERT_TRUE(recorder.WaitFor(ttStatus, 2));
    port->WaitForDispatchPass();
    std::lock_guard lock(recorder.mutex);
    ASSERT_EQ(recorder.Count(ttStatus), 2u) << "each fires once";
    std::vector<unsigned> order;
    for (const Call& call : recorder.calls)
        if (call.msg == ttStatus)
            order.push_back(call.handle);
    // Free room passes 6000 before the buffer empties, so the room trigger is heard first.
    EXPECT_EQ(order, (std::vector<unsigned>{static_cast<unsigned>(roomTrigger), static_cast<unsigned>(emptyTrigger)}));
    EXPECT_EQ(port->OutBuffUsed(), 0u);
}

TEST_F(PortTest, AHandlerIsNeverEnteredTwiceAtOnce)
{
    auto port = Open();
    // Each call sleeps 5 ms, so any overlapping deliveries would raise mostInside above 1.
    recorder.sleepMs = 5;
    const int timer = port->AddTimerTrigger();
    for (std::size_t i = 1; i <= 10; ++i) {
        // A timer of 0 ticks is due at once, so each round has a timer trigger and a data trigger
        // due close together.
        port->SetTimerTrigger(timer, 0, true);
        pty.Write("data");
        // Each round's data reaches the port (and its trigger the handler) before the next.
        ASSERT_TRUE(waitUntil([&] { return port->InBuffUsed() == 4 * i; }));
    }
    ASSERT_TRUE(recorder.WaitFor(ttTimer, 1));
    port->WaitForDispatchPass();
    EXPECT_EQ(recorder.mostInside.load(), 1);
}

TEST_F(PortTest, EventDeliveryMarkedBusyHoldsTriggersBack)
{
    VirtualClock clock;
    ScopedClock use(clock);
    auto port = Open();
    bool wasOn = true;
    // The first argument receives the previous setting, and the second sets the new one.
    port->SetEventBusy(wasOn, true);
    EXPECT_FALSE(wasOn);
    const int timer = port->AddTimerTrigger();
    port->SetTimerTrigger(timer, 1, true);
    clock.Advance(100);
    pty.Write("OK\r\n");
    // A polled reader still sees the data.
    std::string got;
    // With delivery marked busy, the test drives the port itself, making up to 400 passes for the
    // four bytes.
    for (int i = 0; i < 400 && got.size() < 4; ++i) {
        port->ProcessCommunications();
        char c;
        while (port->GetChar(c) == 0)
            got += c;
    }
    EXPECT_EQ(got, "OK\r\n");
    pty.Write("late");
    ASSERT_TRUE(waitUntil([&] { return port->InBuffUsed() == 4; }));
    port->WaitForDispatchPass();
    // Neither the due timer nor the new data produced a call while delivery was busy.
    EXPECT_EQ(recorder.CountLocked(ttAvail) + recorder.CountLocked(ttTimer), 0u);
    bool previous = false;
    // Restoring the earlier setting releases the held triggers, so both the timer and
    // data-available then fire.
    port->SetEventBusy(previous, wasOn);
    EXPECT_TRUE(previous);
    EXPECT_TRUE(recorder.WaitFor(ttTimer, 1));
    EXPECT_TRUE(recorder.WaitFor(ttAvail, 1));
}

TEST_F(PortTest, DeregisteredHandlerIsNotCalledAgain)
{
    auto port = Open();
    // Keeps the first call running for 100 ms, so the deregistration happens during a delivery.
    recorder.sleepMs = 100;
    pty.Write("a");
    ASSERT_TRUE(waitUntil([] { return recorder.inside.load() == 1; })); // the handler is running now
    EXPECT_EQ(port->DeregisterProcTriggerHandler(recordingHandler), 0);
    // Waits for the running delivery to end, after which no handler call is in progress.
    port->WaitForDeliveries();
    EXPECT_EQ(recorder.inside.load(), 0);
    // A second deregistration finds no such handler.
    EXPECT_EQ(port->DeregisterProcTriggerHandler(recordingHandler), ecRegisterHandlerFailed);
    recorder.sleepMs = 0;
    const std::size_t seen = recorder.CountLocked(ttAvail);
    pty.Write("b");
    ASSERT_TRUE(waitUntil([&] { return port->InBuffUsed() == 2; }));
    port->WaitForDispatchPass();
    EXPECT_EQ(recorder.CountLocked(ttAvail), seen);
}

TEST_F(PortTest, SoftwareFlowHoldsOutputBetweenXoffAndXon)
{
    auto port = Open();
    port->SWFlowEnable();
    // An XOFF byte from the modem holds the port's output.
    pty.Write("\x13");
    ASSERT_TRUE(waitUntil([&] { return port->OutputHeld(); }));
    port->PutString("page");
    // Once a byte sent after the put has arrived, the port's I/O has run since the put: held
    // bytes would have been written by then.
    pty.Write("x");
    ASSERT_TRUE(waitUntil([&] { return port->InBuffUsed() == 1; }));
    // Nothing reaches the modem while output is held, and all four bytes stay buffered.
    EXPECT_EQ(pty.ReadFor(1), "");
    EXPECT_EQ(port->OutBuffUsed(), 4u);
    char probe = 0;
    // Takes the probe byte so the later CharReady check sees only what arrives after it.
    ASSERT_EQ(port->GetChar(probe), 0);
    pty.Write("\x11");
    EXPECT_EQ(pty.Read(4), "page");
    EXPECT_FALSE(port->CharReady()) << "XON and XOFF are not data";
    port->SWFlowDisable();
    pty.Write("\x13");
    ASSERT_TRUE(waitUntil([&] { return port->InBuffUsed() == 1; }));
    char c = 0;
    EXPECT_EQ(port->GetChar(c), 0);
    EXPECT_EQ(c, '\x13') << "without flow control XOFF is data";
}

TEST_F(PortTest, InputStopsAtTheBufferFullMarkAndResumesBelowTheResumeMark)
{
    auto port = Open();
    // With RTS flow, input stops at 100 buffered bytes and resumes below 10.
    port->SetHWFlowOptions(hwfUseRTS | hwfRequireCTS, 100, 10);
    std::string sent;
    for (int i = 0; i < 500; ++i)
        sent += static_cast<char>('a' + i % 26);
    pty.Write(sent);
    ASSERT_TRUE(waitUntil([&] { return port->InBuffUsed() >= 100; }));
    EXPECT_EQ(port->InBuffUsed(), 100u) << "the rest waits in the device";
    std::string got(95, '\0');
    // Leaves 5 bytes, under the resume mark of 10, so the port accepts input again.
    ASSERT_EQ(port->GetBlock(got.data(), 95), 95u); // 5 left: below the resume mark
    // Each pass takes up to 64 bytes; 300 passes bound the loop.
    for (int i = 0; i < 300 && got.size() < sent.size(); ++i) {
        port->ProcessCommunications();
        char buffer[64];
        got.append(buffer, port->GetBlock(buffer, sizeof buffer));
    }
    EXPECT_EQ(got, sent) << "nothing lost";
}

TEST_F(PortTest, ModemLinesRefusedByAPseudoTerminalAreNoError)
{
    auto port = Open();
    EXPECT_EQ(port->SetDtr(false), 0);
    EXPECT_EQ(port->SetRts(true), 0);
    // The pseudo-terminal reports no carrier.
    EXPECT_FALSE(port->CheckDCD());
    EXPECT_EQ(port->SetBaud(57600), 0);
    EXPECT_EQ(port->GetBaud(), 57600);
    // An unsupported rate is refused, and the previous rate stays in force.
    EXPECT_EQ(port->SetBaud(12345), ecBaudRate);
    EXPECT_EQ(port->GetBaud(), 57600);
}

TEST_F(PortTest, FlushesEmptyBothBuffers)
{
    auto port = Open();
    pty.Write("junk");
    ASSERT_TRUE(recorder.WaitFor(ttAvail, 1));
    port->FlushInBuffer();
    EXPECT_FALSE(port->CharReady());
    port->FlushOutBuffer();
    EXPECT_EQ(port->OutBuffUsed(), 0u);
}

TEST_F(PortTest, DataPointerSlots)
{
    auto port = Open();
    int session = 0;
    port->SetDataPointer(&session, 2);
    EXPECT_EQ(port->GetDataPointer(2), &session);
    // Slots never set read as null.
    EXPECT_EQ(port->GetDataPointer(1), nullptr);
    port->SetDataPointer(&session, 11); // out of range: ignored
    EXPECT_EQ(port->GetDataPointer(11), nullptr);
}

TEST_F(PortTest, TheOtherEndVanishingEndsTheLineWithoutAHang)
{
    auto port = Open();
    // Closing the master makes I/O on the slave end fail.
    pty.CloseMaster();
    const std::string page(6000, 'P');
    int code = 0;
    // Puts until one fails, at most 100 tries. Each put is sized to the free room, so a full
    // buffer is not what fails it.
    for (int i = 0; i < 100 && code == 0; ++i) {
        code = port->PutBlock(page.data(), std::min(page.size(), port->OutBuffFree()));
        std::this_thread::sleep_for(10ms);
    }
    // One code whichever direction met the loss first; the handlers hear of it once.
    EXPECT_EQ(code, ecDeviceRead);
    // The port keeps the same code as its line error.
    EXPECT_EQ(port->LineError(), code);
    ASSERT_TRUE(recorder.WaitFor(ttLineError, 1));
    port->WaitForDispatchPass();
    // Only one line-error call is made, even after further failed puts.
    EXPECT_EQ(recorder.CountLocked(ttLineError), 1u);
    const auto start = std::chrono::steady_clock::now();
    port.reset();
    // Closing the port after the loss takes under two seconds rather than hanging.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(PortTest, ASecondOpenOfTheSameDeviceIsRefused)
{
    auto port = Open();
    EXPECT_EQ(openError(pty.SlavePath()), ecAlreadyOpen);
    port.reset();
    // Once the first port has closed, the device opens again.
    EXPECT_NO_THROW(Open());
}

TEST_F(PortTest, BadDevicesGiveClearCodes)
{
    const std::string plainFile = dir.Path("not-a-tty");
    std::ofstream(plainFile) << "x";
    EXPECT_EQ(openError(dir.Path("no-such-device")), ecBadId);
    // A plain file gets the same code as a missing device.
    EXPECT_EQ(openError(plainFile), ecBadId);
    if (::geteuid() != 0) { // root reads anything
        ::chmod(plainFile.c_str(), 0);
        EXPECT_EQ(openError(plainFile), ecAccessDenied);
    }
}

TEST_F(PortTest, TraceAndLogAreWrittenWhenThePortCloses)
{
    auto port = Open();
    port->SetTraceFile(dir.Path("TELVANE.TRC"), 100);
    port->SetLogFile(dir.Path("TELVANE.LOG"), 1000);
    ASSERT_EQ(port->SetTracing(tlOn), 0);
    ASSERT_EQ(port->SetLogging(tlOn), 0);
    EXPECT_TRUE(port->DLoggingOn());
    port->PutString("ATZ\r");
    ASSERT_EQ(pty.Read(4), "ATZ\r");
    pty.Write("\r\nOK\r\n");
    ASSERT_TRUE(recorder.WaitFor(ttAvail, 1));
    const std::string note = "ErrorCode:-8064";
    // Adds the test's own entries to the log; the value 12 appears in the formatted line.
    port->AddDispatchEntry(dtFax, dsttfDial, 12, nullptr, 0);
    port->AddDispatchEntry(dtFax, dstStatus, 0, note.data(), note.size());
    // Destroying the port writes both files.
    port.reset();

    std::ifstream traceFile(dir.Path("TELVANE.TRC"));
    std::stringstream trace;
    trace << traceFile.rdbuf();
    // Control bytes appear in angle brackets, and each received line gets its own Receive entry.
    EXPECT_NE(trace.str().find("Transmit: ATZ<CR>\n"), std::string::npos) << trace.str();
    EXPECT_NE(trace.str().find("Receive:  <CR><LF>\nReceive:  OK<CR><LF>\n"), std::string::npos) << trace.str();

    std::ifstream logFile(dir.Path("TELVANE.LOG"));
    std::stringstream log;
    log << logFile.rdbuf();
    const std::string text = log.str();
    for (const char* expected : {"WriteCom", "ReadCom", "AvailTrigger", "tfDial", "ErrorCode:-8064", "ThreadExit"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // Log columns are padded with spaces to fixed widths.
    EXPECT_NE(text.find("Fax                    tfDial                   12"), std::string::npos) << text;
}

// A run that hangs or is killed leaves what happened: the files grow with every event, and the
// record written at the close replaces what grew, once.
TEST_F(PortTest, TraceAndLogGrowOnDiskWhileThePortRuns)
{
    auto slurp = [](const std::string& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        // Searching again from at + 1 also counts overlapping matches.
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    auto port = Open();
    port->SetTraceFile(dir.Path("TELVANE.TRC"), 100);
    port->SetLogFile(dir.Path("TELVANE.LOG"), 1000);
    ASSERT_EQ(port->SetTracing(tlOn), 0);
    ASSERT_EQ(port->SetLogging(tlOn), 0);
    port->PutString("ATZ\r");
    ASSERT_EQ(pty.Read(4), "ATZ\r");
    pty.Write("\r\nOK\r\n");
    ASSERT_TRUE(recorder.WaitFor(ttAvail, 1));
    // Lets the pass that delivered the trigger finish, so its log entries are on disk.
    port->WaitForDispatchPass();
    EXPECT_NE(slurp(dir.Path("TELVANE.TRC")).find("Transmit: ATZ<CR>"), std::string::npos);
    const std::string live = slurp(dir.Path("TELVANE.LOG"));
    EXPECT_NE(live.find("AvailTrigger"), std::string::npos) << live;
    EXPECT_NE(live.find("ReadCom"), std::string::npos) << live;

    port.reset();
    const std::string trace = slurp(dir.Path("TELVANE.TRC"));
    EXPECT_EQ(count(trace, "Transmit: ATZ<CR>"), 1u) << trace;
    // After the close, each entry and the header appear once: the final record replaced what grew
    // on disk instead of adding to it.
    EXPECT_EQ(count(trace, "Telvane port trace"), 1u) << trace;
    EXPECT_EQ(count(slurp(dir.Path("TELVANE.LOG")), "Telvane dispatch log"), 1u);
}

TEST_F(PortTest, TraceKeepsTheLastEntriesAndStopsWithoutFile)
{
    auto port = Open();
    // Dumping fails while no trace file has been set.
    EXPECT_EQ(port->SetTracing(tlDump), ecTracingNotEnabled);
    port->SetTraceFile(dir.Path("t.trc"), 5);
    port->SetTracing(tlOn);
    port->PutString("0123456789");
    ASSERT_EQ(pty.Read(10).size(), 10u);
    // Waits until all output has left the buffer, so every byte is traced before tracing stops.
    ASSERT_TRUE(waitUntil([&] { return port->OutBuffUsed() == 0; }));
    // Turning tracing off writes the file read below.
    EXPECT_EQ(port->SetTracing(tlOff), 0);
    std::ifstream in(dir.Path("t.trc"));
    std::stringstream text;
    text << in.rdbuf();
    // With trace size 5, only the last five transmitted characters remain: "56789".
    EXPECT_NE(text.str().find("Transmit: 56789\n"), std::string::npos) << text.str();
}

TEST_F(PortTest, ComPortRecordsFromTheMomentItOpens)
{
    {
        // All settings are made before the port opens. The block ends with the component's
        // destruction, which writes both files.
        TApdComPort com;
        com.SetDeviceName(pty.SlavePath());
        com.SetTraceName(dir.Path("TELVANE.TRC"));
        com.SetTraceSize(32000);
        com.SetTracing(tlOn);
        com.SetLogName(dir.Path("TELVANE.LOG"));
        com.SetLogging(tlOn);
        com.SetOpen(true);
        com.GetDispatcher()->PutString("AT\r");
        ASSERT_EQ(pty.Read(3), "AT\r");
    }
    std::ifstream logFile(dir.Path("TELVANE.LOG"));
    std::stringstream log;
    log << logFile.rdbuf();
    EXPECT_NE(log.str().find("ThreadStart"), std::string::npos) << log.str();
    std::ifstream traceFile(dir.Path("TELVANE.TRC"));
    std::stringstream trace;
    trace << traceFile.rdbuf();
    // The header states the kept size and is followed directly by the first transmit.
    EXPECT_NE(trace.str().find("(the last 32000 are kept)\nTransmit: AT<CR>\n"), std::string::npos) << trace.str();
}

TEST_F(PortTest, ComPortAppliesItsSettingsAndRefusesAMissingDevice)
{
    TApdComPort com;
    com.SetDeviceName(pty.SlavePath());
    // With auto-open off, no dispatcher exists until SetOpen(true).
    com.SetAutoOpen(false);
    EXPECT_EQ(com.GetDispatcher(), nullptr);
    com.SetBaud(19200);
    com.SetHWFlowOptions(hwfUseRTS | hwfRequireCTS);
    com.SetBufferFull(7372);
    com.SetBufferResume(819);
    com.SetOpen(true);
    ASSERT_NE(com.GetDispatcher(), nullptr);
    // The output buffer is 8192 bytes, as no size was set here.
    EXPECT_EQ(com.GetDispatcher()->OutBuffSize(), 8192u);
    com.SetBaud(38400);
    // A rate changed while open reaches the dispatcher.
    EXPECT_EQ(com.GetDispatcher()->GetBaud(), 38400);
    com.SetOpen(false);
    EXPECT_FALSE(com.Open());

    TApdComPort missing;
    missing.SetDeviceName(dir.Path("ttyGone"));
    // The prompt offers no device, so the open fails with ecNoPortSelected.
    missing.SetPortPrompt([](const std::string&) { return std::optional<std::string>(); });
    try {
        missing.SetOpen(true);
        FAIL();
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.Code(), ecNoPortSelected);
    }
    TApdComPort prompted;
    prompted.SetDeviceName(dir.Path("ttyGone"));
    // The prompt supplies the pty device, and the component keeps that name.
    prompted.SetPortPrompt([this](const std::string&) { return std::optional<std::string>(pty.SlavePath()); });
    prompted.SetOpen(true);
    EXPECT_EQ(prompted.DeviceName(), pty.SlavePath());
}
