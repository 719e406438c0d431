// Peak memory, side by side: the largest resident set of the program over a
// whole session in a real window (999,999,999 typed, the result screen, then
// Escape) against that of the bare SDL2 and OpenGL program showing its frame,
// both as wait4 reports them.
//
//   build/bench/memory_bench [runs]      (default 3 runs of each)
#include "bench/session.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    VirtualDisplay display;
    std::vector<double> programKb, bareKb;
    for (int i = 0; i < runs; ++i) {
        const Session session = runSession(display, "999999999");
        if (session.exitCode != 0 || session.firstResultSwap == 0) {
            std::fprintf(stderr, "memory_bench: the session did not run through: %s\n",
                         session.failure ? session.failure : "no hold in its log");
            return 1;
        }
        programKb.push_back(double(session.usage.ru_maxrss));

        display.waitUntilBlank();
        const pid_t bare = start({BARE_PROGRAM, {}, "", {}}, display);
        for (int wait = 0; wait < 20000 && !display.showsAnything(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        bareKb.push_back(double(stop(bare).ru_maxrss));
    }
    std::printf("Peak resident memory (max RSS from wait4, Xvfb, llvmpipe):\n");
    std::printf("  orvanel, whole session   median %8.0f KiB   max %8.0f KiB\n", median(programKb),
                percentile(programKb, 1.0));
    std::printf("  bare, first frame        median %8.0f KiB   max %8.0f KiB\n", median(bareKb),
                percentile(bareKb, 1.0));
    std::printf("  ratio of medians: %.3f\n", median(programKb) / median(bareKb));
    return 0;
}
