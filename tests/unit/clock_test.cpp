#include "platform/clock.h"

#include "host/script/script.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

namespace {

// The scripted timer returns its time and then steps 1 ms per read, so a
// wait's length shows in the time at which it returned.
class Clock : public testing::Test {
protected:
    void SetUp() override { resetProgramState(); }
};

TEST_F(Clock, FirstCallOnlyStampsHoweverLongTheWait)
{
    scriptSetTime(1000);
    waitFrame(3000);
    EXPECT_EQ(FrameClock, 1000u);
    EXPECT_EQ(scriptTime(), 1001u) << "read the clock more than once";
}

TEST_F(Clock, ZeroRestampsAtOnce)
{
    FrameClock = 400;
    scriptSetTime(9000);
    waitFrame(0);
    EXPECT_EQ(FrameClock, 9001u) << "the stamp is a fresh reading, not the one that ended the wait";
    EXPECT_EQ(scriptTime(), 9002u);
}

TEST_F(Clock, WaitCountsFromThePreviousStamp)
{
    struct Case {
        uint32_t stamp;
        uint32_t workMs; // time spent between the two calls
        uint32_t waitMs;
        uint32_t endedAt; // the reading that ended the wait
    };
    const Case cases[] = {
        {1000, 15, 20, 1020},               // 15 ms of work leaves a wait of 5
        {1000, 0, 20, 1020},                // no work: the whole 20
        {1000, 30, 20, 1030},               // a long frame: no wait at all
        {1000, 0, 3000, 4000},              // the calculating hold
        {0xFFFFFFFBu, 0, 20, 15},           // a stamp just below the wrap
        {0xFFFFFFF0u, 10, 20, 4},           // work that crosses the wrap
        {5, 0, 20, 25},                     // a stamp just after the wrap
        {0xFFFFFF00u, 0, 3000, 3000 - 256}, // a hold across the wrap
    };
    for (const Case& c : cases) {
        FrameClock = c.stamp;
        scriptSetTime(c.stamp + c.workMs);
        waitFrame(c.waitMs);
        EXPECT_EQ(FrameClock, c.endedAt + 1) << "stamp " << c.stamp << ", work " << c.workMs << ", wait "
                                             << c.waitMs;
    }
}

TEST_F(Clock, PacedLoopRunsAtTwentyMillisecondsAFrame)
{
    scriptSetTime(50000);
    waitFrame(20);
    const uint32_t first = FrameClock;
    for (int frame = 0; frame < 10; ++frame) {
        scriptAdvanceTime(7); // drawing
        waitFrame(20);
    }
    // Each frame ends 20 ms after the previous stamp; the fresh stamp adds
    // the one read that took it.
    EXPECT_EQ(FrameClock - first, 10u * 21u);
}

} // namespace
