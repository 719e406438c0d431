// The page where a person's screen or link is not a desktop's: on a phone
// upright or on its side at the screen's density, on a slow link while it
// loads, and hidden behind another tab. In headless Chromium, read from the
// canvas against the screens drawn here on the scripted backend.
#include "tests/web/page_fixture.h"

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace pagetest;

// A phone held upright or on its side, at the screen's own density.
struct PhoneCase {
    const char* name;
    const char* emulated; // the driver's phone command's words
    int scale;            // device pixels a CSS pixel
    bool landscape;       // canvas and keypad side by side, both whole with no scrolling
};

void PrintTo(const PhoneCase& phone, std::ostream* out)
{
    *out << phone.name;
}

class Phone : public Page, public testing::WithParamInterface<PhoneCase> {};

// On a phone, the touch screen shows the keypad from the start, and the
// canvas, the keys and the text fit its width (on its side, its height too),
// the keys each big enough for a finger. The canvas's drawing buffer has a
// pixel for each of the screen's, and the picture read back at the
// program's 300 by 300 is the program's screen.
TEST_P(Phone, FitsWithTheKeypad)
{
    const PhoneCase& phone = GetParam();
    open();
    ASSERT_EQ(ask(&driver, std::string("phone ") + phone.emulated), "ok");
    awaitScreen(referenceEntryScreen(), std::string("entry-phone-") + phone.name);
    EXPECT_EQ(ask(&driver, "eval (c => [c.width, c.height, devicePixelRatio].join(' '))(document.getElementById('canvas'))"),
              "\"" + std::to_string(300 * phone.scale) + " " + std::to_string(300 * phone.scale) + " " +
                  std::to_string(phone.scale) + "\"");
    EXPECT_EQ(ask(&driver, "eval document.getElementById('keypad').hidden"), "false");
    EXPECT_TRUE(pageHolds("document.documentElement.scrollWidth <= innerWidth")) << "the page scrolls sideways";
    if (phone.landscape) {
        EXPECT_TRUE(pageHolds("document.documentElement.scrollHeight <= innerHeight")) << "the page scrolls";
        // Whole, and side by side: the keypad right of the canvas.
        const std::vector<double> boxes = pageNumbers(
            &driver, "['canvas', 'keypad'].map(id => document.getElementById(id)).flatMap(e => { const r = e.getBoundingClientRect();"
                     " return [r.left, r.top, r.right, r.bottom]; }).concat([innerWidth, innerHeight])");
        ASSERT_EQ(boxes.size(), 10u);
        for (int i = 0; i < 8; i += 2) {
            EXPECT_GE(boxes[i], 0);
            EXPECT_LE(boxes[i], boxes[8]) << "past the right edge";
            EXPECT_GE(boxes[i + 1], 0);
            EXPECT_LE(boxes[i + 1], boxes[9]) << "past the bottom edge";
        }
        EXPECT_GE(boxes[4], boxes[2]) << "the keypad is not beside the canvas";
    }
    // The smallest key's size, and how far the widest thing on the page reaches.
    const std::vector<double> sizes = pageNumbers(
        &driver, "(() => { const keys = [...document.querySelectorAll('#keypad button')].map(k => k.getBoundingClientRect());"
                 " const all = [...document.body.querySelectorAll('*')].map(e => e.getBoundingClientRect().right);"
                 " return [keys.length, Math.min(...keys.map(k => k.width)), Math.min(...keys.map(k => k.height)),"
                 " Math.max(...all), innerWidth]; })()");
    ASSERT_EQ(sizes.size(), 5u);
    EXPECT_EQ(sizes[0], 14) << "0 to 9, minus, Backspace, Enter and Escape";
    EXPECT_GE(sizes[1], 44);
    EXPECT_GE(sizes[2], 44);
    EXPECT_LE(sizes[3], sizes[4]) << "something reaches past the screen's right edge";
}

INSTANTIATE_TEST_SUITE_P(Held, Phone,
                         testing::Values(PhoneCase{"Portrait", "", 1, false},
                                         PhoneCase{"Landscape", "landscape", 1, true},
                                         PhoneCase{"PortraitAtDensity3", "3", 3, false}),
                         [](const testing::TestParamInfo<PhoneCase>& info) { return info.param.name; });

// On a slow link (400 kbit/s, 400 ms round trips, as a poor mobile network
// gives) the progress bar moves as the files come, the keypad stays
// disabled, and 2 and 6 typed before the program starts are not lost.
TEST_F(Page, ShowsProgressAndKeepsKeysOnASlowLink)
{
    // Every load from the network: no copies kept by the worker.
    ASSERT_EQ(ask(&driver, "workers off"), "ok");
    open();
    awaitScreen(referenceEntryScreen(), "entry-empty");
    ASSERT_EQ(ask(&driver, "network 400 400"), "ok");
    ASSERT_EQ(ask(&driver, "reload"), "ok");
    const std::string progress = "(() => { const p = document.getElementById('progress'); return p.hidden ? [] :"
                                 " [p.value, p.max]; })()";
    std::vector<double> seen;
    const auto end = std::chrono::steady_clock::now() + screenTimeout;
    for (std::vector<double> now = pageNumbers(&driver, progress);
         now.size() == 2 && std::chrono::steady_clock::now() < end; now = pageNumbers(&driver, progress)) {
        if (seen.empty() || now[0] != seen.back()) {
            EXPECT_GE(now[0], seen.empty() ? 0 : seen.back()) << "the progress went back";
            EXPECT_LE(now[0], now[1]);
            seen.push_back(now[0]);
        }
        if (seen.size() == 3) {
            EXPECT_TRUE(pageHolds("[...document.querySelectorAll('#keypad button')].every(key => key.disabled)"))
                << "the keypad works before the program does";
            type("Digit2");
            type("Digit6");
        }
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_GE(seen.size(), 5u) << "the progress bar did not move as the files came";
    ASSERT_GE(seen.size(), 3u);
    awaitScreen(referenceEntryScreen("26"), "entry-26-typed-while-loading");
    EXPECT_EQ(ask(&driver, "status"), "Running.");
    EXPECT_TRUE(pageHolds("[...document.querySelectorAll('#keypad button')].every(key => !key.disabled)"));
    ASSERT_EQ(ask(&driver, "network off"), "ok");
}

// A page hidden behind another tab, on the entry screen or during the
// calculating hold, and shown again after a while.
struct HiddenCase {
    const char* name;
    bool inHold; // hidden once the calculating screen shows, else on the entry screen
    std::chrono::milliseconds hidden;
};

void PrintTo(const HiddenCase& hidden, std::ostream* out)
{
    *out << hidden.name;
}

class HiddenPage : public Page, public testing::WithParamInterface<HiddenCase> {};

// While hidden the program draws nothing; shown again it goes on where it
// was: the entry screen as it was left and still typed on, the result screen
// once the hold is over (at once when it passed while the page was hidden).
TEST_P(HiddenPage, DrawsNothingAndGoesOnWhenShown)
{
    const HiddenCase& hidden = GetParam();
    const RgbImage two = referenceEntryScreen("2");
    const RgbImage twoSix = referenceEntryScreen("26");
    const RgbImage result = referenceResultScreen("222");
    const std::map<char, RgbImage> glyphs = resultGlyphs();
    open();
    awaitScreen(referenceEntryScreen(), "entry-empty");
    type("Digit2");
    awaitScreen(two, "entry-2");
    type("Digit6");
    awaitScreen(twoSix, "entry-26");
    if (hidden.inHold) {
        type("Enter");
        awaitScreen(referenceCalculatingScreen(10), "calculating");
    }

    ASSERT_EQ(ask(&driver, "hide"), "hidden") << "the browser did not hide the page behind another tab";
    const size_t before = swapTimes(&driver).size();
    std::this_thread::sleep_for(hidden.hidden);
    EXPECT_EQ(swapTimes(&driver).size(), before) << "frames were drawn while the page was hidden";
    ASSERT_EQ(ask(&driver, "show"), "visible");

    if (!hidden.inHold) {
        awaitScreen(twoSix, "entry-26-shown-again");
        type("Backspace");
        awaitScreen(two, "entry-2-shown-again");
        return;
    }
    const RgbImage shown = awaitCanvas([&](const RgbImage& p) { return showsResult(p, result, glyphs, "222"); });
    expectResult(shown, result, glyphs, "222", "web-result-shown-again");
    // The hold is the longest pause between swaps; the ten calculating frames
    // and the last entry frame come before it. It counts from a stamp taken
    // after that entry frame, in whole milliseconds.
    const std::vector<double> times = swapTimes(&driver);
    ASSERT_GT(times.size(), 12u);
    size_t firstResult = 1;
    for (size_t i = 2; i < times.size(); ++i)
        if (times[i] - times[i - 1] > times[firstResult] - times[firstResult - 1])
            firstResult = i;
    ASSERT_GE(firstResult, 11u);
    EXPECT_GE(times[firstResult] - times[firstResult - 11], 2999.0) << "the hold was cut short";
}

INSTANTIATE_TEST_SUITE_P(EntryAndHold, HiddenPage,
                         testing::Values(HiddenCase{"OnTheEntryScreen", false, 2000ms},
                                         HiddenCase{"ShownBeforeTheHoldEnds", true, 1000ms},
                                         HiddenCase{"ShownAfterTheHoldEnded", true, 4000ms}),
                         [](const testing::TestParamInfo<HiddenCase>& info) { return info.param.name; });

} // namespace
