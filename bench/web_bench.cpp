// The page in headless Chromium, measured from outside with the page's own
// clock: navigation to the first frame of the entry screen, the entry
// screen's frame periods (as the program swaps them and as the page's
// animation frames show them), the calculating hold, and the bytes served.
// Side by side, stage by stage in the same run, with the build whose clock
// still spins (build/web-spin, made by the target web_spin), where it is built;
// the first frame also beside the yardstick page (bench/first_frame_page.html.in),
// which fetches the same textures, uploads them and draws one textured frame.
// Then both first frames over a slow link (400 kbit/s, 400 ms round trips,
// DevTools' throttling), each page from a static server: scripts/serve-web
// with the build's compressed copies, and Python's http.server, which
// compresses nothing.
//
//   build/bench/web_bench [frames] [starts] [slow starts]     (defaults 500, 5 and 3)
#include "bench/statistics.h"
#include "bench/yardstick_folder.h"
#include "testkit/page.h"
#include "testkit/webserver.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Build {
    const char* name;
    std::string folder;
};

struct Figures {
    std::vector<double> firstFrames; // navigation to the first swap
    std::vector<double> swapped;     // entry frame periods as swapped
    std::vector<double> shown;       // the same as the animation frames show them
    std::vector<double> refresh;     // the page's animation frame periods
    double hold26 = 0;
    double holdLargest = 0;
    double served = 0;
};

void type(PageDriver* driver, const std::string& code)
{
    ask(driver, "down " + code);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ask(driver, "up " + code);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Navigation to the first swap, which is the entry screen's first frame; false when none came.
bool measureStart(PageDriver* driver, const Build& build, Figures* figures)
{
    ask(driver, "open " + build.folder);
    const std::vector<double> swaps = awaitSwaps(driver, 1, 60);
    if (swaps.empty())
        return false;
    figures->firstFrames.push_back(swaps[0]);
    figures->served = std::atof(ask(driver, "served").c_str());
    return true;
}

// The entry screen at rest, with the page's animation frames noted: a frame
// is shown at the first animation frame after its swap. False when fewer
// frames came.
bool measureEntry(PageDriver* driver, const Build& build, size_t frames, Figures* figures)
{
    const size_t warmUp = 25;
    ask(driver, "open " + build.folder);
    ask(driver, "eval (window.animationFrames = [], window.note = function(t) { animationFrames.push(t); "
                "requestAnimationFrame(note); }, requestAnimationFrame(note), 0)");
    const std::vector<double> swaps = awaitSwaps(driver, warmUp + frames + 1, 120);
    const std::vector<double> ticks = pageNumbers(driver, "animationFrames");
    if (swaps.size() < warmUp + frames + 1)
        return false;
    for (size_t i = warmUp + 1; i <= warmUp + frames; ++i)
        figures->swapped.push_back(swaps[i] - swaps[i - 1]);
    double lastShown = -1;
    size_t next = warmUp;
    for (double tick : ticks) {
        bool fresh = false;
        while (next <= warmUp + frames && swaps[next] <= tick) {
            fresh = true;
            ++next;
        }
        if (fresh) {
            if (lastShown >= 0)
                figures->shown.push_back(tick - lastShown);
            lastShown = tick;
        }
    }
    for (size_t i = 1; i < ticks.size(); ++i)
        figures->refresh.push_back(ticks[i] - ticks[i - 1]);
    return true;
}

// From the first calculating frame to the first result frame: the hold is
// the longest pause between swaps after Enter, and the ten calculating
// frames are the swaps just before it.
double holdOf(const std::vector<double>& swaps, size_t from)
{
    size_t end = 0;
    double gap = 0;
    for (size_t i = from + 1; i < swaps.size(); ++i)
        if (swaps[i] - swaps[i - 1] > gap) {
            gap = swaps[i] - swaps[i - 1];
            end = i;
        }
    if (end < from + 10)
        return 0;
    return swaps[end] - swaps[end - 10];
}

// A first visit over the slow link from each kind of server, the page and
// the yardstick page in turns.
struct SlowLink {
    const char* name;
    ServerKind kind;
    std::vector<double> page, yardstick;   // navigation to the first frame, ms
    double pageBytes = 0, yardstickBytes = 0; // fetched by then, headers too
};

const char* const FETCHED = "performance.getEntriesByType('navigation').concat(performance.getEntriesByType("
                            "'resource')).reduce(function (sum, e) { return sum + e.transferSize; }, 0)";

// Opens the page at `url` and waits for its first frame; false when none came.
bool slowStart(PageDriver* driver, const std::string& url, std::vector<double>* firstFrames, double* bytes)
{
    ask(driver, "open " + url);
    const std::vector<double> swaps = awaitSwaps(driver, 1, 180);
    if (swaps.empty())
        return false;
    firstFrames->push_back(swaps[0]);
    const std::vector<double> fetched = pageNumbers(driver, FETCHED);
    *bytes = fetched.empty() ? 0 : fetched[0];
    return true;
}

bool measureSlowLink(PageDriver* driver, const std::string& yardstick, int starts, SlowLink* link)
{
    WebServer pageServer, yardstickServer;
    std::string why;
    if (!startWebServer(&pageServer, ORVANEL_WEB_DIR, link->kind, &why) ||
        !startWebServer(&yardstickServer, yardstick, link->kind, &why)) {
        std::fprintf(stderr, "web_bench: %s\n", why.c_str());
        stopWebServer(&pageServer);
        return false;
    }
    const auto url = [](const WebServer& server) { return "http://127.0.0.1:" + std::to_string(server.port) + "/"; };
    ask(driver, "network 400 400");
    bool shown = true;
    for (int i = 0; shown && i < starts; ++i)
        shown = slowStart(driver, url(pageServer), &link->page, &link->pageBytes) &&
                slowStart(driver, url(yardstickServer), &link->yardstick, &link->yardstickBytes);
    ask(driver, "network off");
    stopWebServer(&pageServer);
    stopWebServer(&yardstickServer);
    return shown;
}

double measureHold(PageDriver* driver, const Build& build, const std::string& digits)
{
    ask(driver, "open " + build.folder);
    awaitSwaps(driver, 50, 60);
    for (char digit : digits)
        type(driver, std::string("Digit") + digit);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const size_t before = swapTimes(driver).size();
    type(driver, "Enter");
    // The digits slide together (50 frames), ten calculating frames, the hold,
    // then result frames.
    const std::vector<double> swaps = awaitSwaps(driver, before + 50 + 10 + 50, 120);
    type(driver, "Escape");
    return holdOf(swaps, before);
}

void row(const char* name, const std::vector<Figures>& figures, std::vector<double> Figures::*values)
{
    std::printf("  %-24s", name);
    for (const Figures& f : figures) {
        const std::vector<double>& v = f.*values;
        std::printf(" | median %7.1f  p99 %7.1f  max %7.1f", median(v), percentile(v, 0.99), percentile(v, 1.0));
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    const size_t frames = argc > 1 ? size_t(std::atoi(argv[1])) : 500;
    const int starts = argc > 2 ? std::atoi(argv[2]) : 5;
    const int slowStarts = argc > 3 ? std::atoi(argv[3]) : 3;
    std::vector<Build> builds = {{"this build", ORVANEL_WEB_DIR}};
    if (access(ORVANEL_WEB_SPIN_DIR "/orvanel.wasm", R_OK) == 0)
        builds.push_back({"the build that spins", ORVANEL_WEB_SPIN_DIR});
    else
        std::printf("No spinning build to compare with: cmake --build build --target web_spin makes it.\n");
    // The yardstick page is served from a folder of its own, with the textures.
    const std::filesystem::path yardstick =
        makeYardstickFolder("first-frame", FIRST_FRAME_PAGE, [](const std::string&) { return true; });
    const Build yardstickPage = {"the yardstick page", yardstick.string()};
    // Compressed as the build compresses the page's folder.
    const std::string compress = std::string("\"" CMAKE_COMMAND "\" -DFOLDER=\"") + yardstick.string() +
                                 "\" -P \"" COMPRESS_SCRIPT "\" >/dev/null";
    if (std::system(compress.c_str()) != 0)
        std::printf("The yardstick's folder could not be compressed: its slow-link figures are uncompressed.\n");
    Figures yardstickFigures;

    PageDriver driver;
    std::string why;
    if (!startDriver(&driver, &why)) {
        std::fprintf(stderr, "web_bench: %s\n", why.c_str());
        return 1;
    }

    // First visits: no page is answered by a service worker from what an
    // earlier load kept.
    ask(&driver, "workers off");
    // Stage by stage, the builds one after the other, so that both see the
    // machine as it is at the time.
    std::vector<Figures> figures(builds.size());
    for (int i = 0; i < starts; ++i) {
        for (size_t b = 0; b <= builds.size(); ++b) {
            const Build& build = b < builds.size() ? builds[b] : yardstickPage;
            if (!measureStart(&driver, build, b < builds.size() ? &figures[b] : &yardstickFigures)) {
                std::fprintf(stderr, "web_bench: %s showed no frame\n", build.name);
                stopDriver(&driver);
                return 1;
            }
        }
    }
    SlowLink slowLinks[] = {{"scripts/serve-web, compressed", ServerKind::compressing, {}, {}},
                            {"python3 -m http.server, plain", ServerKind::plain, {}, {}}};
    for (SlowLink& link : slowLinks)
        if (!measureSlowLink(&driver, yardstick.string(), slowStarts, &link)) {
            std::fprintf(stderr, "web_bench: no first frame over the slow link from %s\n", link.name);
            stopDriver(&driver);
            return 1;
        }
    std::filesystem::remove_all(yardstick);
    for (size_t b = 0; b < builds.size(); ++b)
        if (!measureEntry(&driver, builds[b], frames, &figures[b])) {
            std::fprintf(stderr, "web_bench: %s swapped fewer than %zu frames\n", builds[b].name, frames);
            stopDriver(&driver);
            return 1;
        }
    for (size_t b = 0; b < builds.size(); ++b)
        figures[b].hold26 = measureHold(&driver, builds[b], "26");
    for (size_t b = 0; b < builds.size(); ++b)
        figures[b].holdLargest = measureHold(&driver, builds[b], "999999999");
    stopDriver(&driver);

    std::printf("The page in headless Chromium (SwiftShader WebGL), on the page's clock, in ms:\n");
    std::printf("  %-24s", "");
    for (const Build& build : builds)
        std::printf(" | %-42s", build.name);
    std::printf("\n");
    row("navigation to 1st frame", figures, &Figures::firstFrames);
    row("entry frames, swapped", figures, &Figures::swapped);
    row("entry frames, shown", figures, &Figures::shown);
    row("display refresh", figures, &Figures::refresh);
    std::printf("  %-24s | median %7.1f  p99 %7.1f  max %7.1f\n", "yardstick page, 1st frame",
                median(yardstickFigures.firstFrames), percentile(yardstickFigures.firstFrames, 0.99),
                percentile(yardstickFigures.firstFrames, 1.0));
    std::printf("First frame against the yardstick page: ratio %.2f (target at most 1.4)\n",
                median(figures[0].firstFrames) / median(yardstickFigures.firstFrames));
    std::printf("Entry frames measured: %zu each. Calculating hold, first calculating frame to first result frame:\n",
                frames);
    for (size_t b = 0; b < builds.size(); ++b)
        std::printf("  %-24s   26 %.1f ms, 999999999 %.1f ms\n", builds[b].name, figures[b].hold26,
                    figures[b].holdLargest);
    std::printf("Downloaded by the page: %.0f bytes\n", figures[0].served);
    std::printf("First visits over a slow link (400 kbit/s, 400 ms round trips), %d loads each, navigation to\n"
                "the first frame in ms, and the bytes fetched by then (headers too):\n",
                slowStarts);
    for (const SlowLink& link : slowLinks)
        std::printf("  %-31s page median %7.0f (%.0f bytes) | yardstick median %7.0f (%.0f bytes) | ratio %.2f\n",
                    link.name, median(link.page), link.pageBytes, median(link.yardstick), link.yardstickBytes,
                    median(link.page) / median(link.yardstick));
    std::printf("Targets: compressed at most 4000 ms; plain at most 1.05 times the yardstick.\n");
    return 0;
}
