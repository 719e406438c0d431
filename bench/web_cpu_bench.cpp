// The page's processor share, summed over all of Chromium's processes (user
// and system time from /proc of the browser's process tree), in headless
// Chromium on SwiftShader: the page on its entry screen, the same page
// hidden behind another tab, and beside them in the same run the yardstick
// page (bench/yardstick_page.html), which draws the same textured entry
// frame every 20 ms from requestAnimationFrame on WebGL, and the build whose
// clock still spins (build/web-spin, made by the target web_spin), where it
// is built. Each is measured twice: with Chromium's default compositing, in
// a GPU process (on SwiftShader here), as a person's browser runs it, and
// with --disable-gpu, in software. The measurements take turns, round after
// round, so that each sees the machine as the others do.
//
//   build/bench/web_cpu_bench [seconds] [rounds]     (defaults 10 and 3)
#include "bench/proctree.h"
#include "bench/yardstick_folder.h"
#include "testkit/page.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

// What runs in the browser while it is measured.
enum Subject { YARDSTICK, ENTRY, HIDDEN, SPIN_ENTRY };

struct Measured {
    const char* name = "";
    std::map<std::string, double> cpuSeconds; // by process kind, over all rounds
    double wallSeconds = 0;
    double frames = 0;                        // drawn in the measured stretches
    std::vector<double> roundShares;          // percent of one core in each round
};

// How many frames the page has drawn so far: the program's swaps, or the
// yardstick's frames.
double framesDrawn(PageDriver* driver, Subject subject)
{
    const std::vector<double> count =
        pageNumbers(driver, subject == YARDSTICK ? "drawn.length" : "Module.swapTimes().length");
    return count.empty() ? 0 : count[0];
}

// Opens the subject's page and lets it settle; false when it shows nothing.
bool prepare(PageDriver* driver, Subject subject, const std::string& yardstickFolder)
{
    if (subject == HIDDEN)
        return ask(driver, "hide") == "hidden";
    ask(driver, "open " + (subject == YARDSTICK ? yardstickFolder
                           : subject == SPIN_ENTRY ? std::string(ORVANEL_WEB_SPIN_DIR)
                                                   : std::string(ORVANEL_WEB_DIR)));
    for (int wait = 0; wait < 600 && framesDrawn(driver, subject) < 50; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return framesDrawn(driver, subject) >= 50;
}

void measure(PageDriver* driver, pid_t browser, Subject subject, double seconds, Measured* into)
{
    // Past the start-up's work: decoding, compiling, the first frames.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double framesBefore = framesDrawn(driver, subject);
    const TreeSample from = sampleTree(browser);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const TreeSample to = sampleTree(browser);
    into->frames += framesDrawn(driver, subject) - framesBefore;
    const std::map<std::string, double> taken = cpuBetween(from, to);
    for (const auto& [kind, cpu] : taken)
        into->cpuSeconds[kind] += cpu;
    into->wallSeconds += to.seconds - from.seconds;
    into->roundShares.push_back(100 * taken.at("all") / (to.seconds - from.seconds));
}

Measured named(const char* name)
{
    Measured measured;
    measured.name = name;
    return measured;
}

double share(const Measured& m, const std::string& kind)
{
    const auto found = m.cpuSeconds.find(kind);
    return found == m.cpuSeconds.end() || m.wallSeconds <= 0 ? 0 : 100 * found->second / m.wallSeconds;
}

void report(const Measured& m)
{
    const auto [low, high] = std::minmax_element(m.roundShares.begin(), m.roundShares.end());
    std::printf("  %-34s %6.1f %%  (rounds %.1f to %.1f)   renderer %5.1f  gpu %5.1f  browser %4.1f  other %4.1f"
                "   %5.1f frames/s\n",
                m.name, share(m, "all"), *low, *high, share(m, "renderer"), share(m, "gpu-process"),
                share(m, "browser"),
                share(m, "all") - share(m, "renderer") - share(m, "gpu-process") - share(m, "browser"),
                m.frames / m.wallSeconds);
}

// The browser's ways of compositing, each measured with every subject.
struct Compositing {
    const char* name;
    const char* command; // to the driver
    std::vector<std::pair<Subject, Measured>> subjects;
};

// One round of every subject in a browser that composites so; false when one did not come up.
bool measureRound(PageDriver* driver, Compositing* compositing, const std::string& yardstick, double seconds)
{
    ask(driver, std::string("compositing ") + compositing->command);
    pid_t browser = 0; // started with the first page
    // The page is hidden right after its entry screen was measured.
    for (auto& [subject, measured] : compositing->subjects) {
        if (!prepare(driver, subject, yardstick)) {
            std::fprintf(stderr, "web_cpu_bench: %s did not come up\n", measured.name);
            return false;
        }
        if (browser <= 0)
            browser = pid_t(std::atol(ask(driver, "browserpid").c_str()));
        if (browser <= 0) {
            std::fprintf(stderr, "web_cpu_bench: the driver gave no browser process\n");
            return false;
        }
        measure(driver, browser, subject, seconds, &measured);
        if (subject == HIDDEN)
            ask(driver, "show");
    }
    return true;
}

void reportCompositing(const Compositing& compositing, bool withSpin)
{
    std::printf("%s:\n", compositing.name);
    for (const auto& [subject, measured] : compositing.subjects)
        report(measured);
    const Measured& yardstick = compositing.subjects[0].second;
    const Measured& entry = compositing.subjects[1].second;
    std::printf("  The page on its entry screen against the yardstick page: ratio %.2f in all, %.2f in the GPU "
                "process, %.2f in the renderer (target at most 1.3)\n",
                share(entry, "all") / share(yardstick, "all"),
                share(entry, "gpu-process") / share(yardstick, "gpu-process"),
                share(entry, "renderer") / share(yardstick, "renderer"));
    std::printf("  The page hidden: %.1f %% of one core (target under 5 %%)\n",
                share(compositing.subjects[2].second, "all"));
    if (withSpin)
        std::printf("  The build that spins against the yardstick page: ratio %.2f\n",
                    share(compositing.subjects[3].second, "all") / share(yardstick, "all"));
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const bool withSpin = access(ORVANEL_WEB_SPIN_DIR "/orvanel.wasm", R_OK) == 0;
    if (!withSpin)
        std::printf("No spinning build to compare with: cmake --build build --target web_spin makes it.\n");

    // The yardstick page is served from a folder of its own, with the
    // program's entry screen picture beside it.
    const std::filesystem::path yardstick =
        makeYardstickFolder("yardstick", YARDSTICK_PAGE, [](const std::string& file) { return file == "main.qtx"; });

    PageDriver driver;
    std::string why;
    if (!startDriver(&driver, &why)) {
        std::fprintf(stderr, "web_cpu_bench: %s\n", why.c_str());
        return 1;
    }

    std::vector<std::pair<Subject, Measured>> subjects = {
        {YARDSTICK, named("yardstick page (rAF, every 20 ms)")},
        {ENTRY, named("the page, entry screen")},
        {HIDDEN, named("the page, hidden behind another tab")},
    };
    if (withSpin)
        subjects.push_back({SPIN_ENTRY, named("the build that spins, entry screen")});
    Compositing ways[] = {
        {"Default compositing (a GPU process, SwiftShader)", "gpu", subjects},
        {"Software compositing (--disable-gpu)", "software", subjects},
    };
    for (int round = 0; round < rounds; ++round)
        for (Compositing& way : ways)
            if (!measureRound(&driver, &way, yardstick.string(), seconds)) {
                std::fprintf(stderr, "web_cpu_bench: the round with %s did not come up\n", way.name);
                stopDriver(&driver);
                return 1;
            }
    stopDriver(&driver);
    std::filesystem::remove_all(yardstick);

    std::printf("Processor share summed over Chromium's processes, in %% of one core, %d rounds of %.0f s each\n"
                "(headless Chromium, SwiftShader WebGL), by process type:\n",
                rounds, seconds);
    for (const Compositing& way : ways)
        reportCompositing(way, withSpin);
    return 0;
}
