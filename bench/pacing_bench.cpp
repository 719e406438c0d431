// Frame pacing of the entry screen in a real window: the program runs on a
// virtual display under the swap-logging interposer, and the periods between
// 500 consecutive presented frames are summed up.
//
//   build/bench/pacing_bench [frames]      (default 500)
#include "bench/swaplog.h"
#include "bench/xdriver.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

int main(int argc, char** argv)
{
    const size_t frames = argc > 1 ? size_t(std::atoi(argv[1])) : 500;
    // The first frames belong to start-up (texture uploads, the first
    // shader compiles); they are left out.
    const size_t warmUp = 25;
    VirtualDisplay display;
    const std::string log = "/tmp/orvanel-pacing-" + std::to_string(getpid()) + ".log";
    const Launch program = {ORVANEL_PROGRAM,
                            {},
                            ORVANEL_TEXTURE_DIR,
                            {"LD_PRELOAD=" + std::string(SWAPLOG_LIBRARY), "ORVANEL_BENCH_LOG=" + log}};
    const pid_t pid = start(program, display);
    std::vector<double> swaps;
    const Clock::time_point started = Clock::now();
    while (swaps.size() < warmUp + frames + 1 && Clock::now() - started < std::chrono::seconds(60)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        swaps = swapTimes(readSwapLog(log));
    }
    stop(pid);
    std::remove(log.c_str());
    if (swaps.size() < warmUp + frames + 1) {
        std::fprintf(stderr, "pacing_bench: only %zu frames were presented\n", swaps.size());
        return 1;
    }

    std::vector<double> periods;
    for (size_t i = warmUp + 1; i <= warmUp + frames; ++i)
        periods.push_back(swaps[i] - swaps[i - 1]);
    std::map<int, int> histogram; // by whole milliseconds
    for (double p : periods)
        ++histogram[int(p)];

    std::printf("Entry screen frame periods over %zu frames (Xvfb, llvmpipe):\n", periods.size());
    std::printf("  median %.3f ms (target 20 to 21)   p99 %.3f ms (target at most 22)\n", median(periods),
                percentile(periods, 0.99));
    std::printf("  min %.3f ms   max %.3f ms\n", percentile(periods, 0.0), percentile(periods, 1.0));
    for (const auto& [ms, count] : histogram)
        std::printf("  %3d to %3d ms: %d\n", ms, ms + 1, count);
    return 0;
}
