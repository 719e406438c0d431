// The paced clock read of our timeGetTime, on a fake clock in microseconds:
// which reads sleep, and that every read still returns the clock's current
// millisecond, so the program's frame waits end and stamp where they would
// have while spinning.
#include "host/backend.h"
#include "platform/clock.h"

#include "host/script/script.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The fake clock: a read costs READ_COST_US, a sleep ends at the next
// millisecond boundary.
constexpr uint64_t READ_COST_US = 1;

struct Read {
    uint64_t atUs;      // the clock when the read began
    bool slept;         // it waited for the next millisecond first
    DWORD returned;     // what it gave
    uint64_t sampledUs; // the clock when it was last sampled
};

uint64_t fakeUs = 0;
uint64_t sampledUs = 0;
bool sleptInRead = false;
HostSpin spin = {};
std::vector<Read> reads;

DWORD fakeRead()
{
    const DWORD ms = DWORD(fakeUs / 1000);
    sampledUs = fakeUs;
    fakeUs += READ_COST_US;
    return ms;
}

void fakeSleep()
{
    fakeUs = (fakeUs / 1000 + 1) * 1000;
    sleptInRead = true;
}

DWORD pacedRead()
{
    const uint64_t at = fakeUs;
    sleptInRead = false;
    const DWORD ms = hostPacedRead(&spin, fakeRead, fakeSleep);
    reads.push_back({at, sleptInRead, ms, sampledUs});
    return ms;
}

void resetFakeClock(uint64_t us)
{
    fakeUs = us;
    spin = {};
    reads.clear();
}

// The reads as a table, for a failure's message.
std::string readTable(size_t from = 0)
{
    std::ostringstream out;
    out << "   at (us)  slept  returned\n";
    for (size_t i = from; i < reads.size(); ++i)
        out << "  " << reads[i].atUs << (reads[i].slept ? "  yes    " : "  no     ") << reads[i].returned << '\n';
    return out.str();
}

// Each read of a run, written out: the time it began, whether it slept,
// what it returned.
TEST(PacedRead, ReadByRead)
{
    struct Step {
        uint64_t gapUs; // time passed since the previous read ended
        bool slept;
        DWORD returned;
    };
    struct Case {
        const char* name;
        uint64_t startUs;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"eight reads of one millisecond never wait; the ninth sleeps to the next",
         5000,
         {{0, false, 5}, {0, false, 5}, {0, false, 5}, {0, false, 5}, {0, false, 5},
          {0, false, 5}, {0, false, 5}, {0, false, 5}, {0, true, 6}, {0, false, 6}}},
        {"a new millisecond starts the count again",
         5990,
         {{0, false, 5}, {0, false, 5}, {0, false, 5}, {0, false, 5}, {0, false, 5},
          {0, false, 5}, {0, false, 5}, {10, false, 6}, {0, false, 6}, {0, false, 6}}},
        {"after a sleep the new millisecond has eight reads of its own",
         7000,
         {{0, false, 7}, {0, false, 7}, {0, false, 7}, {0, false, 7}, {0, false, 7},
          {0, false, 7}, {0, false, 7}, {0, false, 7}, {0, true, 8}, {0, false, 8},
          {0, false, 8}, {0, false, 8}, {0, false, 8}, {0, false, 8}, {0, false, 8},
          {0, false, 8}, {0, true, 9}}},
        {"reads far apart in time never wait",
         1000,
         {{0, false, 1}, {5000, false, 6}, {20000, false, 26}, {1, false, 26}}},
        {"a clock that wraps counts the wrapped millisecond as new",
         uint64_t(0xFFFFFFFFu) * 1000 + 998,
         {{0, false, 0xFFFFFFFFu}, {0, false, 0xFFFFFFFFu}, {5, false, 0}, {0, false, 0}}},
    };
    for (const Case& c : cases) {
        resetFakeClock(c.startUs);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            fakeUs += c.steps[i].gapUs;
            pacedRead();
            EXPECT_EQ(reads[i].slept, c.steps[i].slept) << c.name << ", read " << i << '\n' << readTable();
            EXPECT_EQ(reads[i].returned, c.steps[i].returned) << c.name << ", read " << i << '\n' << readTable();
        }
    }
}

// The program's own frame waits, with the paced read behind the scripted
// timeGetTime.
void usePacedClock(uint64_t startUs)
{
    resetProgramState();
    scriptSetTimeStep(0);
    scriptOnCall("timeGetTime", [] { scriptSetTime(pacedRead()); });
    resetFakeClock(startUs);
}

TEST(PacedFrames, WaitsEndAndStampWhereTheSpinWould)
{
    struct Wait {
        uint64_t workUs; // the frame's own work before the wait
        uint32_t ms;     // waitFrame's argument
        DWORD stamp;     // FrameClock afterwards
    };
    struct Case {
        const char* name;
        uint64_t startUs;
        std::vector<Wait> waits;
    };
    const Case cases[] = {
        {"the entry loop: half a millisecond of drawing, then the rest of 20",
         1000200,
         {{0, 20, 1000}, {500, 20, 1020}, {500, 20, 1040}, {500, 20, 1060}, {500, 20, 1080}}},
        {"the result loop: frames of under a millisecond and of several",
         2000900,
         {{0, 20, 2000}, {50, 20, 2020}, {3000, 20, 2040}, {19500, 20, 2060}, {25000, 20, 2085}}},
        {"waitFrame(0) after the entry screen's last frame, in the same millisecond",
         3000000,
         {{0, 20, 3000}, {10, 20, 3020}, {10, 0, 3020}, {0, 0, 3020}}},
        {"the hold after a quick conversion: 3000 ms from the restamp",
         4000000,
         {{0, 20, 4000}, {100, 20, 4020}, {20, 0, 4020}, {300, 3000, 7020}, {400, 20, 7040}}},
        {"the hold after a conversion longer than the hold",
         5000000,
         {{0, 20, 5000}, {20, 0, 5000}, {3200000, 3000, 8200}}},
    };
    for (const Case& c : cases) {
        usePacedClock(c.startUs);
        for (const Wait& w : c.waits) {
            fakeUs += w.workUs;
            const size_t first = reads.size();
            waitFrame(w.ms);
            ASSERT_GE(reads.size(), first + 1);
            EXPECT_EQ(FrameClock, w.stamp) << c.name << ", waitFrame(" << w.ms << ")\n" << readTable(first);
            // The stamp follows the read that ended the wait at once, and
            // waitFrame(0) reads twice in passing: none of these may sleep,
            // or the frame would grow by a millisecond.
            EXPECT_FALSE(reads.back().slept) << c.name << ": the stamp read slept\n" << readTable(first);
            if (w.ms == 0) {
                EXPECT_FALSE(reads[first].slept) << c.name << ": waitFrame(0) slept\n" << readTable(first);
            }
        }
        // Every read gave the clock's millisecond as it was when the read
        // ended, whether it slept or not.
        for (size_t i = 0; i < reads.size(); ++i)
            EXPECT_EQ(reads[i].returned, DWORD(reads[i].sampledUs / 1000)) << c.name << ", read " << i;
    }
}

} // namespace
