// Frame pacing of the entry screen in a real window: the program runs on a
// virtual display under the swap-logging interposer, and the periods between
// 500 consecutive presented frames are summed up.
//
//   build/bench/pacing_bench [frames]      (default 500)
#include "bench/session.h"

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
    BenchDisplay display;
    const std::string log = "/tmp/orvanel-pacing-" + std::to_string(getpid()) + ".log";
    const pid_t pid = start(swapLogged(log), display);
    std::vector<double> swaps;
    std::vector<SwapLogRecord> records;
    const Clock::time_point started = Clock::now();
    while (swaps.size() < warmUp + frames + 1 && Clock::now() - started < std::chrono::seconds(60)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        records = readSwapLog(log);
        swaps = swapTimes(records);
    }
    stop(pid);
    std::remove(log.c_str());
    if (swaps.size() < warmUp + frames + 1) {
        std::fprintf(stderr, "pacing_bench: only %zu frames were presented\n", swaps.size());
        return 1;
    }

    // Periods between the moments the program handed its frames over (what
    // its pacing decides) and between the moments they were presented (what
    // the display shows, with the X server's own timing on top).
    const std::vector<double> handed = swapTimes(records, true);
    auto periodsOf = [&](const std::vector<double>& times) {
        std::vector<double> periods;
        for (size_t i = warmUp + 1; i <= warmUp + frames; ++i)
            periods.push_back(times[i] - times[i - 1]);
        return periods;
    };
    const std::vector<double> handedPeriods = periodsOf(handed);
    const std::vector<double> presentedPeriods = periodsOf(swaps);
    std::printf("Entry screen frame periods over %zu frames (Xvfb, llvmpipe; target median 20 to 21 ms, p99 at most "
                "22 ms):\n",
                frames);
    for (const auto& [name, periods] : {std::pair{"handed over", handedPeriods}, {"presented", presentedPeriods}}) {
        std::printf("  %-12s median %7.3f ms   p99 %7.3f ms   min %7.3f ms   max %7.3f ms\n", name, median(periods),
                    percentile(periods, 0.99), percentile(periods, 0.0), percentile(periods, 1.0));
    }
    std::map<int, int> histogram; // presented periods by whole milliseconds
    for (double p : presentedPeriods)
        ++histogram[int(p)];
    std::printf("  presented periods:\n");
    for (const auto& [ms, count] : histogram)
        std::printf("    %3d to %3d ms: %d\n", ms, ms + 1, count);
    return 0;
}
