// The calculating hold in a real window: for 2, 26 and 999,999,999, the time
// from the frame clock's stamp to the first presented frame of the result
// screen, with the program's real clock, for the program and for its build
// that spins, session by session in turn.
//
// The stamp is found in the swap log. With calculating frames, it is the
// last clock read before the first of them (the frames come back to back,
// with no clock read between them). Without, the hold's wait follows the
// last entry frame's wait without a break. It ends at the first read of
// millisecond e = stamp + 3000; the stamp read follows it at once, and the
// result screen draws its first frame before it reads the clock again, so
// the end is the last read but one before that frame. The stamp is then
// millisecond e - 3000, taken when the clock first read that millisecond
// (the wait before it ended at the first read of a new millisecond,
// microseconds earlier). The wait is told apart from the frames' own reads
// as the log's waiting records (testkit/swaplog.h): the spinning build's
// thousands of reads a millisecond, the paced build's sleeps. Milliseconds
// of the hold the clock never read mean the program lost the processor, or
// a sleep overslept; such runs are counted apart.
//
//   build/bench/hold_bench [runs]      (default 3 runs of each number and build)
#include "bench/benchrun.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>

namespace {

struct Hold {
    double ms;      // from the stamp to the first result frame
    double frameMs; // from the end of the wait to the first result frame
    int missed;     // milliseconds of the hold the program's clock never read
    double readsPerMs;  // the wait's clock reads a millisecond
    double sleepsPerMs; // the wait's sleeps a millisecond
};

// The clock record with the read that ended the hold's wait; the log's size
// if the reads before the result frame do not fit.
size_t waitEnd(const Session& s, size_t result)
{
    uint64_t reads = 0;
    for (size_t i = result; i-- > 0 && s.log[i].kind != SWAPLOG_SWAP;) {
        if (s.log[i].kind != SWAPLOG_CLOCK)
            continue;
        reads += s.log[i].reads;
        if (reads >= 2)
            return isWaiting(s.log[i]) ? s.log.size() : i;
    }
    return s.log.size();
}

std::optional<Hold> measureHold(const Session& s, int calcFrames)
{
    const size_t result = s.firstResultSwap;
    if (result == 0)
        return {};
    // Back over the hold's wait to the frame before it: the last calculating
    // frame, or the entry screen's last frame.
    size_t afterFrame = result;
    while (afterFrame > 0 && s.log[afterFrame - 1].kind != SWAPLOG_SWAP)
        --afterFrame;
    if (afterFrame == 0 || afterFrame == result)
        return {};
    const size_t beforeHold = afterFrame - 1;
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
    const size_t end = waitEnd(s, result);
    if (end == s.log.size())
        return {};
    bool waited = false;
    for (size_t i = afterFrame; i < end; ++i)
        waited = waited || isWaiting(s.log[i]);
    if (!waited)
        return {};
    int64_t stampTime = -1;
    if (firstCalc > 0) {
        size_t i = firstCalc;
        while (i > 0 && s.log[i - 1].kind != SWAPLOG_CLOCK)
            --i;
        if (i == 0)
            return {};
        stampTime = s.log[i - 1].last;
    } else {
        const uint32_t stamp = s.log[end].value - 3000;
        for (size_t i = 0; i < result && stampTime < 0; ++i) {
            if (s.log[i].kind == SWAPLOG_CLOCK && s.log[i].value == stamp)
                stampTime = s.log[i].first;
        }
    }
    if (stampTime < 0)
        return {};
    Hold hold = {double(s.log[result].last - stampTime) / 1e6, double(s.log[result].last - s.log[end].first) / 1e6,
                 0, 0, 0};
    // The wait itself: from the first record after the stamp and after the
    // last calculating frame (the conversion reads no clock) to its end.
    const int64_t waitFrom = s.log[afterFrame].first;
    bool started = false;
    uint32_t expected = 0;
    uint64_t reads = 0, sleeps = 0;
    for (size_t i = 0; i < end; ++i) {
        const SwapLogRecord& r = s.log[i];
        if (r.first < waitFrom)
            continue;
        sleeps += r.kind == SWAPLOG_SLEEP;
        if (r.kind != SWAPLOG_CLOCK)
            continue;
        reads += r.reads;
        if (started && r.value > expected)
            hold.missed += int(r.value - expected);
        started = true;
        expected = r.value + 1;
    }
    const double waitMs = double(s.log[end].first - waitFrom) / 1e6;
    if (waitMs > 0) {
        hold.readsPerMs = double(reads) / waitMs;
        hold.sleepsPerMs = double(sleeps) / waitMs;
    }
    return hold;
}

// One build's holds for one number.
struct Holds {
    std::vector<double> ms, frameMs, readsPerMs, sleepsPerMs;
    int missed = 0;
};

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
        Holds holds[std::size(programBuilds)];
        for (int i = 0; i < runs; ++i) {
            for (size_t b = 0; b < std::size(programBuilds); ++b) {
                const Session session = runSession(display, *programBuilds[b].launch, number);
                const std::optional<Hold> hold = measureHold(session, calcFrames);
                if (!hold || session.exitCode != 0) {
                    std::fprintf(stderr, "hold_bench: the %s session with %s did not run through: %s\n",
                                 programBuilds[b].name, number,
                                 session.failure ? session.failure : "no hold in its log");
                    ++failures;
                    continue;
                }
                holds[b].ms.push_back(hold->ms);
                holds[b].frameMs.push_back(hold->frameMs);
                holds[b].readsPerMs.push_back(hold->readsPerMs);
                holds[b].sleepsPerMs.push_back(hold->sleepsPerMs);
                holds[b].missed += hold->missed;
            }
        }
        for (size_t b = 0; b < std::size(programBuilds); ++b) {
            const Holds& h = holds[b];
            if (h.ms.empty())
                continue;
            std::printf("  %-10s %-9s median %8.3f ms   min %8.3f ms   max %8.3f ms   (%zu runs)\n", number,
                        programBuilds[b].name, median(h.ms), percentile(h.ms, 0.0), percentile(h.ms, 1.0),
                        h.ms.size());
            std::printf("  %-20s of which the first result frame (end of the wait to presented): median %.3f ms;\n"
                        "  %-20s the wait read the clock %.0f times and slept %.2f times a millisecond (medians);\n"
                        "  %-20s %d ms of the holds unread (the program lost the processor or overslept)\n",
                        "", median(h.frameMs), "", median(h.readsPerMs), median(h.sleepsPerMs), "", h.missed);
        }
    }
    return failures == 0 ? 0 : 1;
}
