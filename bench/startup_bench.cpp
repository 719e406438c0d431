// Start-up time, from outside: from the moment a program is started to the
// moment its first frame shows on the display, for the program (its entry
// screen) and for the bare SDL2 and OpenGL program, started alternately on
// one virtual display.
//
//   build/bench/startup_bench [runs]      (default 20 runs of each)
#include "bench/xdriver.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Milliseconds from the start of the process to its first frame on screen.
double timeToFirstFrame(VirtualDisplay& display, const Launch& launch)
{
    display.waitUntilBlank();
    const Clock::time_point started = Clock::now();
    const pid_t pid = start(launch, display);
    double shown = -1;
    while (Clock::now() - started < std::chrono::seconds(20)) {
        if (display.showsAnything()) {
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
    std::printf("%-8s median %7.1f ms   min %7.1f ms   p90 %7.1f ms   (%zu runs)\n", name, median(ms),
                percentile(ms, 0.0), percentile(ms, 0.9), ms.size());
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    VirtualDisplay display;
    const Launch program = {ORVANEL_PROGRAM, {}, ORVANEL_TEXTURE_DIR, {}};
    const Launch bare = {BARE_PROGRAM, {}, "", {}};

    // One of each first, unmeasured: the file cache and the display warm up.
    timeToFirstFrame(display, program);
    timeToFirstFrame(display, bare);
    std::vector<double> programMs, bareMs;
    for (int i = 0; i < runs; ++i) {
        for (const Launch* launch : {&program, &bare}) {
            const double ms = timeToFirstFrame(display, *launch);
            if (ms < 0) {
                std::fprintf(stderr, "startup_bench: %s showed no frame\n", launch->program.c_str());
                return 1;
            }
            (launch == &program ? programMs : bareMs).push_back(ms);
        }
    }
    std::printf("Time from start to the first frame on screen (Xvfb, llvmpipe):\n");
    print("orvanel", programMs);
    print("bare", bareMs);
    std::printf("ratio of medians: %.3f (target: at most 1.10)\n", median(programMs) / median(bareMs));
    return 0;
}
