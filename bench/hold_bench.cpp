// The calculating hold in a real window: for 2, 26 and 999,999,999, the time
// from the frame clock's stamp to the first presented frame of the result
// screen, with the program's real clock.
//
// The stamp is found in the swap log. With calculating frames, it is the
// last clock read before the first of them (the frames come back to back,
// with no clock read between them). Without, the hold's spin follows the
// last entry frame's wait without a break; the spin ends at the first read
// of millisecond e = stamp + 3000, so the stamp is millisecond e - 3000,
// taken when the clock first read that millisecond (the wait before it
// ended at the first read of a new millisecond, microseconds earlier).
// Milliseconds the spin never read mean the program lost the processor
// during the hold; such runs are counted apart.
//
//   build/bench/hold_bench [runs]      (default 3 runs of each number)
#include "bench/session.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

struct Hold {
    double ms;      // from the stamp to the first result frame
    double frameMs; // from the end of the spin to the first result frame
    int missed;     // milliseconds of the hold the program's clock never read
};

// The read that ended the hold's spin: the first after the last millisecond
// read thousands of times; the log's size if there is none.
size_t spinEnd(const Session& s, size_t from, size_t result)
{
    size_t spin = result;
    for (size_t i = result; i-- > from;) {
        if (s.log[i].kind == SWAPLOG_CLOCK && s.log[i].reads >= 50) {
            spin = i;
            break;
        }
    }
    if (spin == result)
        return s.log.size();
    size_t end = spin + 1;
    while (end < result && s.log[end].kind != SWAPLOG_CLOCK)
        ++end;
    return end < result ? end : s.log.size();
}

std::optional<Hold> measureHold(const Session& s, int calcFrames)
{
    const size_t result = s.firstResultSwap;
    if (result == 0)
        return {};
    // Back over the hold's spin to the frame before it: the last calculating
    // frame, or the entry screen's last frame.
    size_t lastClock = result;
    while (lastClock > 0 && s.log[lastClock - 1].kind == SWAPLOG_CLOCK)
        --lastClock;
    if (lastClock == 0 || lastClock == result)
        return {};
    const size_t beforeHold = lastClock - 1;
    // The calculating frames come back to back, with no clock read between.
    size_t firstCalc = 0;
    if (calcFrames > 0) {
        if (beforeHold < size_t(calcFrames))
            return {};
        firstCalc = beforeHold + 1 - size_t(calcFrames);
        for (size_t i = firstCalc; i <= beforeHold; ++i) {
            if (s.log[i].kind != SWAPLOG_SWAP)
                return {};
        }
    }
    int64_t stampTime = -1;
    uint32_t stamp = 0;
    if (firstCalc > 0) {
        size_t i = firstCalc;
        while (i > 0 && s.log[i - 1].kind != SWAPLOG_CLOCK)
            --i;
        if (i == 0)
            return {};
        stamp = s.log[i - 1].value;
        stampTime = s.log[i - 1].last;
    } else {
        const size_t end = spinEnd(s, lastClock, result);
        if (end == s.log.size())
            return {};
        stamp = s.log[end].value - 3000;
        for (size_t i = 0; i < result && stampTime < 0; ++i) {
            if (s.log[i].kind == SWAPLOG_CLOCK && s.log[i].value == stamp)
                stampTime = s.log[i].first;
        }
    }
    if (stampTime < 0)
        return {};
    const size_t end = spinEnd(s, lastClock, result);
    if (end == s.log.size())
        return {};
    Hold hold = {double(s.log[result].last - stampTime) / 1e6, double(s.log[result].last - s.log[end].first) / 1e6, 0};
    // The spin itself: from the first read after the stamp and after the
    // last calculating frame (the conversion reads no clock).
    const int64_t spinFrom = s.log[lastClock].first;
    bool started = false;
    uint32_t expected = 0;
    for (size_t i = 0; i < result; ++i) {
        const SwapLogRecord& r = s.log[i];
        if (r.kind != SWAPLOG_CLOCK || r.first < spinFrom)
            continue;
        if (started && r.value > expected)
            hold.missed += int(r.value - expected);
        started = true;
        expected = r.value + 1;
    }
    return hold;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    BenchDisplay display;
    std::printf("Calculating hold, stamp to first result frame (real clock, Xvfb, llvmpipe; target 3000 to 3002 ms):\n");
    int failures = 0;
    const struct {
        const char* number;
        int calcFrames;
    } numbers[] = {{"2", 0}, {"26", 10}, {"999999999", 10}};
    for (const auto& [number, calcFrames] : numbers) {
        std::vector<double> holds, frames;
        int missed = 0;
        for (int i = 0; i < runs; ++i) {
            const Session session = runSession(display, number);
            const std::optional<Hold> hold = measureHold(session, calcFrames);
            if (!hold || session.exitCode != 0) {
                std::fprintf(stderr, "hold_bench: the session with %s did not run through: %s\n", number,
                             session.failure ? session.failure : "no hold in its log");
                ++failures;
                continue;
            }
            holds.push_back(hold->ms);
            frames.push_back(hold->frameMs);
            missed += hold->missed;
        }
        if (holds.empty())
            continue;
        std::printf("  %-10s median %8.3f ms   min %8.3f ms   max %8.3f ms   (%zu runs)\n", number, median(holds),
                    percentile(holds, 0.0), percentile(holds, 1.0), holds.size());
        std::printf("  %-10s of which the first result frame (end of the spin to presented): median %.3f ms; %d ms "
                    "of the holds unread (the program lost the processor)\n",
                    "", median(frames), missed);
    }
    return failures == 0 ? 0 : 1;
}
