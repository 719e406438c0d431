// Peak memory, side by side: the largest resident set of the program over a
// whole session in a real window (999,999,999 typed, the result screen, then
// Escape) against those of the bare SDL2 and OpenGL program that only clears
// and of the yardstick that shows the same textured entry frame, each a
// second after its frame, all as wait4 reports them.
//
//   build/bench/memory_bench [runs]      (default 3 runs of each)
#include "bench/benchrun.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The peak resident memory of a program that shows one frame and idles; -1
// when it shows none.
double firstFramePeakKiB(BenchDisplay& display, const Launch& launch)
{
    waitUntilBlank(display);
    const pid_t pid = start(launch, display);
    bool shown = false;
    for (int wait = 0; wait < 20000 && !(shown = showsAnything(display)); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!shown) {
        stop(pid);
        std::fprintf(stderr, "memory_bench: %s showed no frame\n", launch.argv[0].c_str());
        return -1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return double(stop(pid));
}

void print(const char* what, const std::vector<double>& kib)
{
    std::printf("  %-28s median %8.0f KiB   max %8.0f KiB\n", what, median(kib), percentile(kib, 1.0));
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    BenchDisplay display;
    std::vector<double> programKiB, bareKiB, yardstickKiB;
    for (int i = 0; i < runs; ++i) {
        const Session session = runSession(display, theProgram, "999999999");
        if (session.exitCode != 0 || session.firstResultSwap == 0) {
            std::fprintf(stderr, "memory_bench: the session did not run through: %s\n",
                         session.failure ? session.failure : "no hold in its log");
            return 1;
        }
        programKiB.push_back(double(session.peakResidentKiB));
        const double bare = firstFramePeakKiB(display, bareProgram);
        const double yardstick = firstFramePeakKiB(display, yardstickProgram);
        if (bare < 0 || yardstick < 0)
            return 1;
        bareKiB.push_back(bare);
        yardstickKiB.push_back(yardstick);
    }
    std::printf("Peak resident memory (max RSS from wait4, Xvfb, llvmpipe):\n");
    print("orvanel, whole session", programKiB);
    print("bare, first frame", bareKiB);
    print("yardstick, first frame", yardstickKiB);
    std::printf("  ratio of medians against the bare program (it only clears): %.3f\n",
                median(programKiB) / median(bareKiB));
    std::printf("  ratio of medians against the yardstick (the same textured first frame): %.3f\n",
                median(programKiB) / median(yardstickKiB));
    return 0;
}
