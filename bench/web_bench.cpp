// The page in headless Chromium, measured from outside with the page's own
// clock: navigation to the first frame of the entry screen, the entry
// screen's frame periods (as the program swaps them and as the page's
// animation frames show them), the calculating hold, and the bytes served.
//
//   build/bench/web_bench [frames] [starts]     (defaults 500 and 5)
#include "bench/statistics.h"
#include "drive/page.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<double> numbers(const std::string& json)
{
    std::vector<double> values;
    std::string text = json;
    for (char& c : text)
        if (c == '[' || c == ']' || c == ',')
            c = ' ';
    std::istringstream in(text);
    double value = 0;
    while (in >> value)
        values.push_back(value);
    return values;
}

std::vector<double> swapTimes(PageDriver* driver)
{
    return numbers(ask(driver, "eval Module.swapTimes ? Module.swapTimes() : []"));
}

// Waits until the page has swapped `count` frames; the swap times.
std::vector<double> awaitSwaps(PageDriver* driver, size_t count, double timeoutSeconds)
{
    std::vector<double> swaps;
    const Clock::time_point started = Clock::now();
    while (milliseconds(Clock::now() - started) < timeoutSeconds * 1000) {
        swaps = swapTimes(driver);
        if (swaps.size() >= count)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return swaps;
}

void type(PageDriver* driver, const std::string& code)
{
    ask(driver, "down " + code);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ask(driver, "up " + code);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void summary(const char* name, const std::vector<double>& values)
{
    std::printf("  %-22s median %8.3f ms   p99 %8.3f ms   min %8.3f ms   max %8.3f ms\n", name, median(values),
                percentile(values, 0.99), percentile(values, 0.0), percentile(values, 1.0));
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

double holdFor(PageDriver* driver, const std::string& digits)
{
    ask(driver, "open " ORVANEL_WEB_DIR);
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

} // namespace

int main(int argc, char** argv)
{
    const size_t frames = argc > 1 ? size_t(std::atoi(argv[1])) : 500;
    const int starts = argc > 2 ? std::atoi(argv[2]) : 5;
    const size_t warmUp = 25;
    PageDriver driver;
    std::string why;
    if (!startDriver(&driver, &why)) {
        std::fprintf(stderr, "web_bench: %s\n", why.c_str());
        return 1;
    }

    // Navigation to the first swap, which is the entry screen's first frame.
    std::vector<double> firstFrames;
    double served = 0;
    for (int i = 0; i < starts; ++i) {
        ask(&driver, "open " ORVANEL_WEB_DIR);
        const std::vector<double> swaps = awaitSwaps(&driver, 1, 60);
        if (swaps.empty()) {
            std::fprintf(stderr, "web_bench: the page showed no frame\n");
            stopDriver(&driver);
            return 1;
        }
        firstFrames.push_back(swaps[0]);
        served = std::atof(ask(&driver, "served").c_str());
    }

    // The entry screen at rest, with the page's animation frames noted: a
    // frame is shown at the first animation frame after its swap.
    ask(&driver, "open " ORVANEL_WEB_DIR);
    ask(&driver, "eval (window.animationFrames = [], window.note = function(t) { animationFrames.push(t); "
                 "requestAnimationFrame(note); }, requestAnimationFrame(note), 0)");
    const std::vector<double> swaps = awaitSwaps(&driver, warmUp + frames + 1, 120);
    const std::vector<double> ticks = numbers(ask(&driver, "eval animationFrames"));
    if (swaps.size() < warmUp + frames + 1) {
        std::fprintf(stderr, "web_bench: only %zu frames were swapped\n", swaps.size());
        stopDriver(&driver);
        return 1;
    }
    std::vector<double> swapped;
    for (size_t i = warmUp + 1; i <= warmUp + frames; ++i)
        swapped.push_back(swaps[i] - swaps[i - 1]);
    std::vector<double> shown;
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
                shown.push_back(tick - lastShown);
            lastShown = tick;
        }
    }
    std::vector<double> refresh;
    for (size_t i = 1; i < ticks.size(); ++i)
        refresh.push_back(ticks[i] - ticks[i - 1]);

    const double hold26 = holdFor(&driver, "26");
    const double holdLargest = holdFor(&driver, "999999999");
    stopDriver(&driver);

    std::printf("The page in headless Chromium (SwiftShader WebGL), on the page's clock:\n");
    summary("navigation to 1st frame", firstFrames);
    std::printf("Entry screen frame periods over %zu frames:\n", frames);
    summary("swapped by the program", swapped);
    summary("shown on refresh", shown);
    summary("display refresh", refresh);
    std::printf("Calculating hold, first calculating frame to first result frame:\n");
    std::printf("  26 %.1f ms, 999999999 %.1f ms\n", hold26, holdLargest);
    std::printf("Downloaded by the page: %.0f bytes\n", served);
    return 0;
}
