/*
 * Checks the tick arithmetic and the timers and delays built on the clock. Most tests install a
 * VirtualClock through ScopedClock, so time moves only through Advance; one test measures a real
 * delay.
 */
#include "platform/clock.h"
#include "platform/messaging/eventtimer.h"

#include <gtest/gtest.h>

TEST(Ticks, SecondsAndTicksConvertAsTheFaxSettingsExpect)
{
    struct Case {
        std::int64_t secs, ticks, back;
    };
    // The pairs fit 18.2 ticks a second, with 10 s giving 182 and 30 s giving 546; 18 ticks still
    // come back as 1 s.
    for (const Case c : {Case{60, 1092, 60}, Case{1, 18, 1}, Case{0, 0, 0}, Case{10, 182, 10}, Case{30, 546, 30}}) {
        EXPECT_EQ(Secs2Ticks(c.secs), c.ticks) << c.secs;
        EXPECT_EQ(Ticks2Secs(c.ticks), c.back) << c.ticks;
    }
}

TEST(EventTimer, ExpiresAfterItsTicksOnTheVirtualClock)
{
    VirtualClock clock;
    ScopedClock use(clock);
    EventTimer timer;
    timer.Start(10); // 550 ms
    EXPECT_FALSE(timer.Expired());
    EXPECT_EQ(timer.RemainingTicks(), 10);
    // 549 ms is 9 whole 55 ms ticks, so one tick remains; the next millisecond completes the
    // tenth.
    clock.Advance(549);
    EXPECT_FALSE(timer.Expired());
    EXPECT_EQ(timer.RemainingTicks(), 1);
    EXPECT_EQ(timer.ElapsedTicks(), 9);
    clock.Advance(1);
    EXPECT_TRUE(timer.Expired());
    EXPECT_EQ(timer.RemainingTicks(), 0);
    EXPECT_EQ(timer.ElapsedTicks(), 10);
    clock.Advance(60'000);
    // Remaining ticks stop at 0 rather than going negative.
    EXPECT_EQ(timer.RemainingTicks(), 0);
    EXPECT_EQ(timer.ElapsedSecs(), Ticks2Secs(timer.ElapsedTicks()));
}

TEST(EventTimer, ZeroOrNegativeTicksAreExpiredAtOnce)
{
    VirtualClock clock;
    ScopedClock use(clock);
    EventTimer timer;
    timer.Start(0);
    EXPECT_TRUE(timer.Expired());
    timer.Start(-5);
    EXPECT_TRUE(timer.Expired());
}

TEST(Delays, PassVirtualTimeWithoutWaiting)
{
    VirtualClock clock;
    ScopedClock use(clock);
    const auto realStart = std::chrono::steady_clock::now();
    const std::int64_t start = clock.NowMs();
    DelayMs(1000);
    DelayTicks(546, true); // 30 s
    // 546 ticks of 55 ms are 30030 ms, so the virtual clock must show 31030 ms in all.
    EXPECT_EQ(clock.NowMs() - start, 1000 + 546 * 55);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(1));
}

TEST(Delays, RealDelayLastsAtLeastItsTime)
{
    const auto start = std::chrono::steady_clock::now();
    DelayTicks(2, true); // no application object: a plain wait
    DelayMs(20);
    // 2 ticks (110 ms) and 20 ms make 130 ms; the bound of 128 allows for rounding in the
    // millisecond clock.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(128)) << "ms clock rounding aside";
}
