// The SIP user agent against SIPp, a scripted SIP peer started by each test on a free loopback
// port with a scenario of ours. Waits are on events, with generous limits; nothing is timed.

#include "line/sip/agent.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// The test process's own environment is handed to the spawned SIPp unchanged.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using sipline::CallEndKind;

// A loopback UDP port free at this moment: the kernel picks it, we release it for SIPp.
unsigned freePort()
{
    // Binding to port 0 lets the kernel choose an unused port, and getsockname reads back which
    // one it chose. The socket is closed before returning, so SIPp can bind the same number.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// SIPp playing one scenario once; its exit status says whether every step went as written.
class Sipp
{
public:
    Sipp(const std::string& scenario, unsigned port)
    {
        // Scenario names are relative to the TELVANE_SIPP_DIR directory.
        const std::string path = std::string(TELVANE_SIPP_DIR) + "/" + scenario;
        const std::string portText = std::to_string(port);
        // -sf loads the scenario, -i and -p bind SIPp to the loopback address and the free port,
        // -m 1 stops it after one call, -nostdin keeps it off the terminal, and -timeout 60s ends
        // it even if the agent never calls.
        const char* argv[] = {"sipp", "-sf", path.c_str(), "-i",       "127.0.0.1", "-p",   portText.c_str(),
                              "-m",   "1",   "-nostdin",   "-timeout", "60s",       nullptr};
        // posix_spawnp searches PATH for sipp. A nonzero result means no child was started, which
        // the tests report as SIPp missing.
        spawned_ = posix_spawnp(&pid_, "sipp", nullptr, nullptr, const_cast<char**>(argv), environ) == 0;
    }
    ~Sipp()
    {
        // Reaps the child when a test left early, for example through a failed ASSERT, without
        // asking for the exit code. This blocks until SIPp ends or its own timeout fires.
        if (spawned_ && !waited_)
            exitCode();
    }
    bool spawned() const { return spawned_; }
    // Waits for SIPp to end (its own -timeout bounds it): 0 when the scenario passed.
    int exitCode()
    {
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        // A SIPp killed by a signal yields -1, so it can never pass as 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = 0;
    // Guards the destructor: pid_ names no child when spawning failed.
    bool spawned_ = false;
    bool waited_ = false;
};

// The agent's events, kept for the test thread.
struct Recorder {
    // Guards the three fields below, which the callbacks write and the test thread reads.
    std::mutex mutex;
    std::condition_variable changed;
    bool ringing = false;
    std::optional<sipline::AudioAnswer> answer;
    std::optional<sipline::CallEnd> end;

    sipline::AgentEvents events()
    {
        sipline::AgentEvents e;
        // Each callback captures this, so the Recorder must outlive the Agent that holds these
        // events. The tests keep the Agent in an inner scope for that reason.
        e.ringing = [this](sipline::CallId) {
            std::lock_guard lock(mutex);
            ringing = true;
            changed.notify_all();
        };
        e.answered = [this](sipline::CallId, const sipline::AudioAnswer& a) {
            std::lock_guard lock(mutex);
            answer = a;
            changed.notify_all();
        };
        e.ended = [this](sipline::CallId, const sipline::CallEnd& c) {
            std::lock_guard lock(mutex);
            end = c;
            changed.notify_all();
        };
        return e;
    }
    template <typename Predicate>
    bool waitFor(Predicate predicate)
    {
        std::unique_lock lock(mutex);
        // The predicate is checked under the lock before any sleep, so an event that arrived
        // before the wait is not missed. The result is false only when 60 s pass with the
        // predicate still false.
        return changed.wait_for(lock, 60s, predicate);
    }
};

sipline::Account loopbackAccount(unsigned port)
{
    // On a parse failure the test records an error but carries on with a default Account.
    auto account = sipline::parseAccountUri("sip:fax@127.0.0.1:" + std::to_string(port));
    EXPECT_TRUE(account.has_value());
    return account.value_or(sipline::Account{});
}

TEST(SipAgent, AnsweredCallEndsWithOurBye)
{
    const unsigned port = freePort();
    Sipp peer("answer_then_bye.xml", port);
    ASSERT_TRUE(peer.spawned()) << "SIPp (sipp) is not installed";
    Recorder recorder;
    {
        // The inner scope destroys the Agent before peer.exitCode() blocks on SIPp.
        sipline::Agent agent(loopbackAccount(port), recorder.events());
        const auto id = agent.call({.number = "5551234", .rtpPort = 30000});
        // A zero id means no call was placed.
        ASSERT_NE(id, 0u);
        // Waiting for either outcome lets a refused call fail at once with its reason, rather than
        // after the full limit.
        ASSERT_TRUE(recorder.waitFor([&] { return recorder.answer || recorder.end; }));
        ASSERT_TRUE(recorder.answer) << recorder.end->text;
        EXPECT_EQ(recorder.answer->address, "127.0.0.1");
        EXPECT_EQ(recorder.answer->port, 40000u);
        EXPECT_EQ(recorder.answer->codec, sipline::Codec::pcma);
        // Hanging up after the answer must end the call as hungUp. SIPp's zero exit then confirms
        // it received our BYE.
        agent.hangUp(id);
        ASSERT_TRUE(recorder.waitFor([&] { return recorder.end.has_value(); }));
        EXPECT_EQ(recorder.end->kind, CallEndKind::hungUp);
    }
    EXPECT_EQ(peer.exitCode(), 0);
}

TEST(SipAgent, RefusedCallsEndWithTheirKind)
{
    struct Case {
        const char* scenario;
        CallEndKind kind;
        int status;
    };
    // Each case pairs a scenario with the end kind and SIP status the agent must report. busy.xml,
    // for example, gives busy and 486.
    const Case cases[] = {
        {"busy.xml", CallEndKind::busy, 486},
    };
    for (const Case& c : cases) {
        // Names the scenario in any failure inside this iteration.
        SCOPED_TRACE(c.scenario);
        const unsigned port = freePort();
        Sipp peer(c.scenario, port);
        ASSERT_TRUE(peer.spawned()) << "SIPp (sipp) is not installed";
        Recorder recorder;
        {
            sipline::Agent agent(loopbackAccount(port), recorder.events());
            ASSERT_NE(agent.call({.number = "5551234", .rtpPort = 30000}), 0u);
            ASSERT_TRUE(recorder.waitFor([&] { return recorder.end.has_value(); }));
            EXPECT_EQ(recorder.end->kind, c.kind) << recorder.end->text;
            EXPECT_EQ(recorder.end->status, c.status);
        }
        EXPECT_EQ(peer.exitCode(), 0);
    }
}

TEST(SipAgent, CancelBeforeTheAnswer)
{
    const unsigned port = freePort();
    Sipp peer("cancel_before_answer.xml", port);
    ASSERT_TRUE(peer.spawned()) << "SIPp (sipp) is not installed";
    Recorder recorder;
    {
        sipline::Agent agent(loopbackAccount(port), recorder.events());
        const auto id = agent.call({.number = "5551234", .rtpPort = 30000});
        // A CANCEL may only follow a provisional answer, so cancel once SIPp's 180 is in.
        ASSERT_TRUE(recorder.waitFor([&] { return recorder.ringing; }));
        // Before any answer, hanging up ends the call as cancelled rather than hungUp.
        agent.hangUp(id);
        ASSERT_TRUE(recorder.waitFor([&] { return recorder.end.has_value(); }));
        EXPECT_EQ(recorder.end->kind, CallEndKind::cancelled);
    }
    EXPECT_EQ(peer.exitCode(), 0);
}

} // namespace
