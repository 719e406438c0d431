// Frame pacing of the entry screen in a real window, side by side: the
// program, its build that spins and the yardstick that sleeps until each
// frame's time each run on a virtual display under the swap-logging
// interposer, taking turns round after round so that each sees the machine
// as the others do, and the periods between their consecutive frames are
// summed up.
//
//   build/bench/pacing_bench [frames] [rounds]     (defaults 500 and 1)
#include "bench/benchrun.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <thread>

namespace {

// The first frames belong to start-up (texture uploads, the first shader
// compiles); they are left out.
constexpr size_t WARM_UP = 25;

// Periods between the moments the program handed its frames over (what its
// pacing decides) and between the moments they were presented (what the
// display shows, with the X server's own timing on top).
struct Periods {
    std::vector<double> handed, presented;
};

// The build's entry screen until it has shown WARM_UP + frames + 1 frames;
// false when it does not within half a minute more than they take at 20 ms.
bool measure(BenchDisplay& display, const Launch& program, size_t frames, Periods* periods)
{
    const auto allowed = std::chrono::seconds(30) + std::chrono::milliseconds(20) * (WARM_UP + frames + 1);
    waitUntilBlank(display);
    const std::string log = "/tmp/orvanel-pacing-" + std::to_string(getpid()) + ".log";
    const pid_t pid = start(swapLogged(program, log), display);
    std::vector<SwapLogRecord> records;
    const Clock::time_point started = Clock::now();
    while (swapTimes(records).size() < WARM_UP + frames + 1 && Clock::now() - started < allowed) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        records = readSwapLog(log);
    }
    stop(pid);
    std::remove(log.c_str());
    const std::vector<double> presented = swapTimes(records);
    if (presented.size() < WARM_UP + frames + 1) {
        std::fprintf(stderr, "pacing_bench: only %zu frames were presented\n", presented.size());
        return false;
    }
    const std::vector<double> handed = swapTimes(records, true);
    for (size_t i = WARM_UP + 1; i <= WARM_UP + frames; ++i) {
        periods->handed.push_back(handed[i] - handed[i - 1]);
        periods->presented.push_back(presented[i] - presented[i - 1]);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const size_t frames = argc > 1 ? size_t(std::atoi(argv[1])) : 500;
    const size_t rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const Build builds[] = {programBuilds[0], programBuilds[1], {"yardstick", &redrawingYardstick}};
    BenchDisplay display;
    Periods periods[std::size(builds)];
    for (size_t round = 0; round < rounds; ++round) {
        for (size_t b = 0; b < std::size(builds); ++b) {
            if (!measure(display, *builds[b].launch, frames / rounds, &periods[b]))
                return 1;
        }
    }
    std::printf("Entry screen frame periods over %zu frames in %zu rounds (Xvfb, llvmpipe; target median 20 to 21 ms, "
                "p99 at most 22 ms):\n",
                frames / rounds * rounds, rounds);
    for (size_t b = 0; b < std::size(builds); ++b) {
        for (const auto& [name, values] :
             {std::pair{"handed over", periods[b].handed}, {"presented", periods[b].presented}}) {
            std::printf("  %-9s %-12s median %7.3f ms   p99 %7.3f ms   min %7.3f ms   max %7.3f ms\n",
                        builds[b].name, name, median(values), percentile(values, 0.99),
                        percentile(values, 0.0), percentile(values, 1.0));
        }
    }
    // Presented periods by whole milliseconds, a column for each build.
    std::map<int, std::vector<int>> histogram;
    for (size_t b = 0; b < std::size(builds); ++b) {
        for (double p : periods[b].presented) {
            std::vector<int>& counts = histogram[int(p)];
            counts.resize(std::size(builds));
            ++counts[b];
        }
    }
    std::printf("  presented periods:   ");
    for (const Build& build : builds)
        std::printf(" %9s", build.name);
    std::printf("\n");
    for (const auto& [ms, counts] : histogram) {
        std::printf("    %3d to %3d ms:     ", ms, ms + 1);
        for (int count : counts)
            std::printf(" %9d", count);
        std::printf("\n");
    }
    return 0;
}
