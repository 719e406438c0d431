// Start-up time, from outside: from the moment a program is started to the
// moment its first frame shows on the display, for the program (its entry
// screen), for the bare SDL2 and OpenGL program that only clears, and for
// the yardstick that reads and uploads the textures and shows the same
// textured entry frame, started in turn on one virtual display.
//
//   build/bench/startup_bench [runs]      (default 20 runs of each)
#include "bench/benchrun.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Milliseconds from the start of the process to its first frame on screen.
double timeToFirstFrame(BenchDisplay& display, const Launch& launch)
{
    waitUntilBlank(display);
    const Clock::time_point started = Clock::now();
    const pid_t pid = start(launch, display);
    double shown = -1;
    while (Clock::now() - started < std::chrono::seconds(20)) {
        if (showsAnything(display)) {
            shown = milliseconds(Clock::now() - started);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    stop(pid);
    return shown;
}

void print(const char* name, const std::vector<double>& ms)
{
    std::printf("%-10s median %7.1f ms   min %7.1f ms   p90 %7.1f ms   (%zu runs)\n", name, median(ms),
                percentile(ms, 0.0), percentile(ms, 0.9), ms.size());
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    BenchDisplay display;
    const Launch* const launches[] = {&theProgram, &bareProgram, &yardstickProgram};

    // One of each first, unmeasured: the file cache and the display warm up.
    for (const Launch* launch : launches)
        timeToFirstFrame(display, *launch);
    std::vector<double> times[3];
    for (int i = 0; i < runs; ++i) {
        for (int which = 0; which < 3; ++which) {
            const double ms = timeToFirstFrame(display, *launches[which]);
            if (ms < 0) {
                std::fprintf(stderr, "startup_bench: %s showed no frame\n", launches[which]->argv[0].c_str());
                return 1;
            }
            times[which].push_back(ms);
        }
    }
    std::printf("Time from start to the first frame on screen (Xvfb, llvmpipe):\n");
    print("orvanel", times[0]);
    print("bare", times[1]);
    print("yardstick", times[2]);
    std::printf("ratio of medians against the bare program (it only clears): %.3f (target: at most 1.10)\n",
                median(times[0]) / median(times[1]));
    std::printf("ratio of medians against the yardstick (the same textured first frame): %.3f\n",
                median(times[0]) / median(times[2]));
    return 0;
}
