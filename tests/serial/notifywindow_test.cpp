/*
 * Checks that NotifyWindow runs its handler function on the GUI thread for messages sent or posted
 * from any thread, and checks DelayTicks as well. A Send from a worker thread blocks until the
 * test thread's event processing, driven by pumpUntil, runs the handler and hands back its result.
 * If the limit in milliseconds passes first, Send returns an empty optional and the message is not
 * handled later. A Send made on the GUI thread runs the handler at once. Post returns without
 * waiting, and posted messages are handled in order when events are next processed.
 */
#include "platform/messaging/eventtimer.h"
#include "platform/messaging/notifywindow.h"

#include "testapp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace std::chrono_literals;

TEST(NotifyWindow, SendFromAnotherThreadGetsTheReplyFromTheGuiThread)
{
    // Called first in every test, before any window is created.
    testApp();
    std::thread::id handledOn;
    NotifyWindow window([&](unsigned msg, std::uintptr_t w, std::intptr_t l) -> std::intptr_t {
        handledOn = std::this_thread::get_id();
        // The reply adds all three arguments, so it shows that each one reached the handler:
        // 0x7EA1 + 2 + 3.
        return static_cast<std::intptr_t>(msg + w + l);
    });
    auto reply = std::async(std::launch::async, [&] { return window.Send(0x7EA1, 2, 3, 2000); });
    // The test thread is the GUI thread. Until it processes events, the worker's Send cannot be
    // answered.
    pumpUntil([&] { return reply.wait_for(0ms) == std::future_status::ready; });
    EXPECT_EQ(reply.get(), std::optional<std::intptr_t>(0x7EA1 + 5));
    EXPECT_EQ(handledOn, std::this_thread::get_id());
}

TEST(NotifyWindow, ACallOnTheGuiThreadRunsAtOnce)
{
    testApp();
    int calls = 0;
    NotifyWindow window([&](unsigned, std::uintptr_t, std::intptr_t) -> std::intptr_t { return ++calls; });
    // A limit of 0 still gives a reply here, because the handler runs directly on the calling
    // thread.
    EXPECT_EQ(window.Send(1, 0, 0, 0), std::optional<std::intptr_t>(1));
    EXPECT_EQ(calls, 1);
}

TEST(NotifyWindow, ABusyGuiThreadLetsTheLimitPassAndTheLateMessageIsDropped)
{
    testApp();
    std::atomic<int> calls = 0;
    NotifyWindow window([&](unsigned, std::uintptr_t, std::intptr_t) -> std::intptr_t { return ++calls; });
    // The GUI thread is busy (it runs no events) while the engine sends with a 100 ms limit.
    QElapsedTimer timer;
    timer.start();
    auto reply = std::async(std::launch::async, [&] { return window.Send(0x7EA2, 0, 0, 100); });
    EXPECT_EQ(reply.get(), std::nullopt);
    // The lower bound allows a little timer slack under the 100 ms limit. The upper bound shows
    // that Send did not wait for the busy GUI thread.
    EXPECT_GE(timer.elapsed(), 90);
    EXPECT_LT(timer.elapsed(), 2000);
    // When the GUI thread gets to it, the abandoned message is not handled.
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(calls.load(), 0);
    // And the window still answers the next one.
    auto next = std::async(std::launch::async, [&] { return window.Send(0x7EA2, 0, 0, 2000); });
    pumpUntil([&] { return next.wait_for(0ms) == std::future_status::ready; });
    // The count is 1, not 2, because the abandoned message never reached the handler.
    EXPECT_EQ(next.get(), std::optional<std::intptr_t>(1));
}

TEST(NotifyWindow, AReplyAfterTheLimitIsDroppedSafely)
{
    testApp();
    std::atomic<bool> started = false;
    NotifyWindow window([&](unsigned, std::uintptr_t, std::intptr_t) -> std::intptr_t {
        started = true;
        std::this_thread::sleep_for(200ms); // the handler outlasts the sender's limit
        return 7;
    });
    // The sender's limit is 50 ms while the handler sleeps for 200 ms, so the reply comes after
    // Send has given up.
    auto reply = std::async(std::launch::async, [&] { return window.Send(0x7EA3, 0, 0, 50); });
    // The handler runs on this thread, so it has finished its sleep by the time event processing
    // returns here.
    pumpUntil([&] { return started.load(); });
    // The value 7 produced later is discarded, and Send's result stays empty.
    EXPECT_EQ(reply.get(), std::nullopt);
}

TEST(NotifyWindow, PostedMessagesArriveInOrderOnTheGuiThread)
{
    testApp();
    std::vector<unsigned> seen;
    NotifyWindow window([&](unsigned msg, std::uintptr_t, std::intptr_t) -> std::intptr_t {
        seen.push_back(msg);
        return 0;
    });
    std::thread poster([&] {
        for (unsigned msg = 1; msg <= 3; ++msg)
            window.Post(msg, 0, 0);
    });
    poster.join();
    // Posting does not run the handler, so nothing is seen until this thread processes events.
    EXPECT_TRUE(seen.empty());
    pumpUntil([&] { return seen.size() == 3; });
    EXPECT_EQ(seen, (std::vector<unsigned>{1, 2, 3}));
}

TEST(NotifyWindow, ADelayThatYieldsLetsPostedMessagesThrough)
{
    testApp();
    int handled = 0;
    NotifyWindow window([&](unsigned, std::uintptr_t, std::intptr_t) -> std::intptr_t { return ++handled; });
    window.Post(0x7EA7, 0, 0);
    // The second argument chooses whether the wait processes events. With false, the posted
    // message stays queued.
    DelayTicks(2, false);
    EXPECT_EQ(handled, 0) << "a plain wait runs no events";
    DelayTicks(2, true);
    EXPECT_EQ(handled, 1);
}
