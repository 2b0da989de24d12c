/*
 * Exercises TriggerTable, which holds timer and status triggers by handle. Through TakeNext it
 * answers the one trigger due at a given time and buffer state. take feeds it the fill levels from
 * a Levels value, whose defaults describe an empty 8192-byte output buffer with no new input.
 */
#include "base/adexcept_codes.h"
#include "platform/serial/triggers.h"

#include <gtest/gtest.h>

namespace {

struct Levels {
    bool newData = false;
    std::size_t inUsed = 0, outUsed = 0, outFree = 8192;
};

std::optional<TriggerTable::Fired> take(TriggerTable& table, std::int64_t now, Levels levels)
{
    return table.TakeNext(now, levels.newData, levels.inUsed, levels.outUsed, levels.outFree);
}

} // namespace

TEST(TriggerTable, TimerFiresOnceAtItsTimeAndStaysQuietUntilSetAgain)
{
    TriggerTable table;
    const int timer = table.AddTimer();
    ASSERT_GT(timer, 0);
    EXPECT_FALSE(take(table, 0, {})); // added, not armed
    // Two ticks after 1000 ms put the deadline at 1110 (2 × 55).
    ASSERT_EQ(table.SetTimer(timer, 2, true, 1000), 0);
    EXPECT_EQ(table.NextDeadline(), 1110);
    EXPECT_FALSE(take(table, 1109, {}));
    const auto fired = take(table, 1110, {});
    ASSERT_TRUE(fired);
    EXPECT_EQ(fired->message, ttTimer);
    EXPECT_EQ(fired->handle, timer);
    // A timer fires once; it needs SetTimer again, after which it is due at 5000 + 55.
    EXPECT_FALSE(take(table, 5000, {}));
    EXPECT_FALSE(table.NextDeadline());
    table.SetTimer(timer, 1, true, 5000);
    EXPECT_TRUE(take(table, 5055, {}));
}

TEST(TriggerTable, StatusTriggersFireOnTheirLevels)
{
    struct Case {
        int kind;
        std::uint32_t level;
        std::size_t outUsed;
        bool fires;
    };
    // stOutBuffFree fires when at least level bytes are free, stOutBuffUsed when no more than
    // level bytes are used; 4096 used leaves exactly 4096 free, while 4097 used leaves one byte
    // short.
    const Case cases[] = {
        {stOutBuffFree, 4096, 4096, true},  // 4096 free of 8192
        {stOutBuffFree, 4096, 4097, false}, // 4095 free
        {stOutBuffUsed, 0, 0, true},        {stOutBuffUsed, 0, 1, false}, {stOutBuffUsed, 1000, 1000, true},
    };
    for (const Case& c : cases) {
        TriggerTable table;
        const int handle = table.AddStatus(c.kind);
        table.SetStatus(handle, c.level, true);
        const auto fired = take(table, 0, {.outUsed = c.outUsed, .outFree = 8192 - c.outUsed});
        EXPECT_EQ(fired.has_value(), c.fires) << c.kind << " level " << c.level << " used " << c.outUsed;
        if (fired) {
            EXPECT_EQ(fired->message, ttStatus);
            EXPECT_FALSE(take(table, 0, {.outUsed = c.outUsed, .outFree = 8192 - c.outUsed})) << "quiet after firing";
        }
    }
}

TEST(TriggerTable, DataAvailableNeedsNewDataAndTheThreshold)
{
    TriggerTable table;
    // The data trigger is built in with handle 0 and needs newData even with bytes buffered; one
    // byte is enough until SetAvailThreshold raises the bar.
    EXPECT_FALSE(take(table, 0, {.newData = false, .inUsed = 5}));
    const auto fired = take(table, 0, {.newData = true, .inUsed = 1});
    ASSERT_TRUE(fired);
    EXPECT_EQ(fired->message, ttAvail);
    EXPECT_EQ(fired->handle, 0);
    table.SetAvailThreshold(3);
    EXPECT_FALSE(take(table, 0, {.newData = true, .inUsed = 2}));
    EXPECT_TRUE(take(table, 0, {.newData = true, .inUsed = 3}));
}

TEST(TriggerTable, StatusComesBeforeAnExpiredTimer)
{
    // A pump that re-arms its timeout on the status event must not then see a stale timeout.
    TriggerTable table;
    const int timeout = table.AddTimer();
    const int freeSpace = table.AddStatus(stOutBuffFree);
    // Both are due at time 0: the timer because it has zero ticks, and the status trigger because
    // 8192 free bytes exceed 10.
    table.SetTimer(timeout, 0, true, 0);
    table.SetStatus(freeSpace, 10, true);
    EXPECT_EQ(take(table, 0, {})->handle, freeSpace);
    EXPECT_EQ(take(table, 0, {})->handle, timeout);
}

TEST(TriggerTable, HandlesAndErrors)
{
    TriggerTable table;
    int last = 0;
    for (int i = 0; i < MaxTriggers; ++i)
        last = i % 2 ? table.AddTimer() : table.AddStatus(stOutBuffUsed);
    // Handles run from 1 to MaxTriggers; even loop steps add status triggers, so handle 1 is one
    // of them.
    EXPECT_EQ(last, MaxTriggers);
    EXPECT_EQ(table.AddTimer(), ecNoMoreTriggers);
    EXPECT_EQ(table.Remove(3), 0);
    EXPECT_EQ(table.Remove(3), ecBadTriggerHandle);
    EXPECT_EQ(table.AddTimer(), 3) << "freed handles are reused";
    EXPECT_EQ(table.AddStatus(99), ecBadArgument);
    EXPECT_EQ(table.SetTimer(1, 1, true, 0), ecBadTriggerHandle) << "1 is a status trigger";
    EXPECT_EQ(table.SetStatus(1000, 1, true), ecBadTriggerHandle);
    table.RemoveAll();
    // RemoveAll frees every handle, so numbering starts again at 1.
    EXPECT_EQ(table.AddTimer(), 1);
}
