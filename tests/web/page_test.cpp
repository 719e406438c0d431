// The program in its web page, in headless Chromium and in Firefox in a
// window, used as a person would: keys typed as key events or tapped on the
// on-screen keypad by touch, each screen read from the canvas against the
// same screen drawn here on the scripted backend, the end read from the page.
// The page on phones, on a slow link and hidden: devices_test.cpp.
#include "tests/web/page_fixture.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>

const char* browserName(PageBrowser browser)
{
    return browser == PageBrowser::firefox ? "Firefox" : "Chromium";
}

// Beside PageBrowser, where the test framework looks for it.
void PrintTo(PageBrowser browser, std::ostream* out)
{
    *out << browserName(browser);
}

namespace {

using namespace pagetest;

TEST_F(Page, HeldKeyActsOnce)
{
    const RgbImage five = referenceEntryScreen("5");
    open();
    awaitScreen(referenceEntryScreen(), "entry-empty");
    // Held for many frames, with the keyboard's repeats as a held key sends
    // them, and typed again only after it is let go.
    ASSERT_EQ(ask(&driver, "down Digit5"), "ok");
    awaitScreen(five, "entry-5-held");
    for (int repeat = 0; repeat < 20; ++repeat) {
        ASSERT_EQ(ask(&driver, "down Digit5"), "ok");
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(ask(&driver, "up Digit5"), "ok");
    std::this_thread::sleep_for(1500ms);
    awaitScreen(five, "entry-5-let-go");
    type("Digit5");
    awaitScreen(referenceEntryScreen("55"), "entry-55");
}

TEST_F(Page, TexturesBesideThePageNeedNoRebuild)
{
    // The same page and program with the result screen's background served
    // as the entry screen's: the entry screen shows that picture instead.
    const std::filesystem::path folder = makeTempDir();
    for (const auto& entry : std::filesystem::directory_iterator(ORVANEL_WEB_DIR))
        std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
    std::filesystem::copy_file(folder / "end.qtx", folder / "main.qtx",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(ask(&driver, "open " + folder.string()), "ok");
    awaitScreen(referenceResultScreen(""), "entry-other-set");
    EXPECT_GT(meanDifference(canvasPicture(&driver), referenceEntryScreen()), 1.0);
    std::filesystem::remove_all(folder);
}

// A texture the program refuses is named on the status line with the
// loader's own reason, one bad file beside the page at a time.
TEST_F(Page, RefusedTextureNamedWithTheLoadersReason)
{
    const struct {
        std::vector<uint8_t> bytes;
        const char* said;
    } cases[] = {
        {{0x40, 0x00, 0x40}, "5.qtx is too short to be a texture."},
        {{0xff, 0xff, 0xff, 0xff, 0x01}, "5.qtx is not a texture."},
        {qtxBytes(64, 64, 0, std::vector<uint8_t>(100, 0x40)), "5.qtx is short: it ends before its pixels do."},
    };
    for (const auto& bad : cases) {
        const std::filesystem::path folder = makeTempDir();
        for (const auto& entry : std::filesystem::directory_iterator(ORVANEL_WEB_DIR))
            std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
        writeFile(folder / "5.qtx", bad.bytes);
        ASSERT_EQ(ask(&driver, "open " + folder.string()), "ok");
        EXPECT_EQ(awaitReply("dialog", "open Error|Could not find textures!"), "open Error|Could not find textures!");
        EXPECT_EQ(awaitReply("status", bad.said), bad.said);
        ASSERT_EQ(ask(&driver, "ok"), "ok");
        std::filesystem::remove_all(folder);
    }
}

// What a person does with the page, in each browser.
enum class Scenario {
    typed,   // 26 typed with a 7 on the keypad taken back, Enter, 222 read, Escape: exit code 0
    tapped,  // the same on the on-screen keys by touch (by mouse in Firefox), the 2 held for many frames
    again,   // typed, then Start again and 26 once more: 222 again
    missing, // a texture missing from the page's folder: the dialog, then exit code 1
    noWebGl, // a browser that gives the page no WebGL: the page says so, and exit code 1
    refused, // a large texture whose upload WebGL refuses for want of memory: the dialog, exit code 1
};

struct ScenarioCase {
    const char* name;
    Scenario scenario;
    const char* hidden; // the file the page's folder is served without
    bool phone;         // on a phone in portrait, where the browser emulates one (Chromium)
};

constexpr ScenarioCase scenarios[] = {
    {"Typed", Scenario::typed, "", false},
    {"Tapped", Scenario::tapped, "", false},
    {"StartedAgain", Scenario::again, "", false},
    {"MissingFirstTexture", Scenario::missing, "0.qtx", false},
    {"MissingLastTexture", Scenario::missing, "end.qtx", false},
    {"MissingTextureOnAPhone", Scenario::missing, "7.qtx", true},
    {"WithoutWebGl", Scenario::noWebGl, "", false},
    {"RefusedUpload", Scenario::refused, "", false},
};

// The page's folder with a 1024 by 1024 RGBA picture as the entry
// screen's background: large enough that the GL layer asks WebGL whether
// it took the upload. The caller removes it.
std::filesystem::path folderWithLargeTexture()
{
    const std::filesystem::path folder = makeTempDir();
    for (const auto& entry : std::filesystem::directory_iterator(ORVANEL_WEB_DIR))
        std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
    writeFile(folder / "main.qtx", qtxBytes(1024, 1024, 1, std::vector<uint8_t>(1024 * 1024 * 4, 0x40)));
    return folder;
}

// What a screen reader hears once the step is taken: the digits typed so
// far, the hold, the result with the number it came from, the end.
std::string heardAfter(const SessionStep& step)
{
    switch (step.shown) {
    case Shown::entry:
        return std::string("Typed ") + step.text;
    case Shown::calculating:
        return "Calculating…";
    case Shown::result: {
        // The number is the entry's as it was when Enter was typed.
        const char* typed = "";
        for (const SessionStep& before : sessionSteps)
            if (&before < &step && before.shown == Shown::entry)
                typed = before.text;
        return std::string(typed) + " in base 3 is " + step.text;
    }
    case Shown::ended:
        break;
    }
    return "The program has ended. Start again runs it afresh.";
}

void PrintTo(const ScenarioCase& scenario, std::ostream* out)
{
    *out << scenario.name;
}

class EveryBrowser : public Page, public testing::WithParamInterface<std::tuple<PageBrowser, ScenarioCase>> {
protected:
    void SetUp() override { start(std::get<0>(GetParam())); }

    // Each step of the session, by key or by finger; the correction only on
    // the keyboard, and not in a second session. What a screen reader hears
    // follows each screen.
    void session(bool tapped, bool corrected)
    {
        const SessionScreens screens = sessionScreens();
        bool correcting = false;
        for (const auto& [step, expected] : screens.steps) {
            if (step->shown == Shown::result) {
                const RgbImage shown = awaitCanvas(
                    [&](const RgbImage& p) { return showsResult(p, expected, screens.glyphs, step->text); });
                expectResult(shown, expected, screens.glyphs, step->text, std::string("web-") + step->name);
                expectHeard(heardAfter(*step));
                continue;
            }
            if (step->shown == Shown::ended || ((tapped || !corrected) && step->correction))
                continue;
            // The first key held down by a finger for many frames still adds one digit.
            const auto held = tapped && step == &sessionSteps[0] ? 1000ms : 100ms;
            auto press = [&] {
                if (tapped)
                    tap(step->code, held);
                else
                    type(step->code, held);
            };
            if (correcting && !step->correction) {
                // A key typed while the 7 still flies out, out of sight, is
                // ignored; how long the flight lasts depends on the frames
                // the machine gives the page: typed again until taken.
                const RgbImage settled = canvasPicture(&driver);
                auto changed = [&](const RgbImage& p) { return meanDifference(p, settled) >= 1.0; };
                const auto end = std::chrono::steady_clock::now() + screenTimeout;
                do {
                    press();
                } while (!changed(pollUntil([&] { return canvasPicture(&driver); }, changed, 1s)) &&
                         std::chrono::steady_clock::now() < end);
            } else {
                press();
            }
            correcting = step->correction;
            awaitScreen(expected, step->name);
            expectHeard(heardAfter(*step));
        }
        // The result stays until Escape, and the page shows the exit code.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(ask(&driver, "status"), "Running.");
        const SessionStep& escape = stepShowing(Shown::ended);
        if (tapped)
            tap(escape.code);
        else
            type(escape.code);
        expectEnded("Ended (exit code 0).", !tapped);
        expectHeard(heardAfter(escape));
    }

    // The page says the program ended, with the exit code in the same line;
    // the keypad is disabled and Start again is offered, with the focus where
    // the end came from the keyboard or the box (a finger lifted from a key
    // takes the focus with it).
    void expectEnded(const std::string& status, bool focused = true)
    {
        EXPECT_EQ(awaitReply("status", status), status);
        EXPECT_TRUE(pageHolds("[...document.querySelectorAll('#keypad button')].every(key => key.disabled)"))
            << "the keypad still works";
        EXPECT_TRUE(pageHolds("(b => !b.hidden && b.offsetHeight > 0)(document.getElementById('restart'))"))
            << "no Start again";
        if (focused) {
            EXPECT_TRUE(pageHolds("document.activeElement == document.getElementById('restart')"))
                << "Start again has not the focus";
        }
    }
};

TEST_P(EveryBrowser, Session)
{
    const ScenarioCase& scenario = std::get<1>(GetParam());
    const bool chromium = std::get<0>(GetParam()) == PageBrowser::chromium;
    open(scenario.hidden);
    if (scenario.phone && chromium) {
        ASSERT_EQ(ask(&driver, "phone"), "ok");
    }
    if (scenario.scenario == Scenario::missing) {
        EXPECT_EQ(awaitReply("dialog", "open Error|Could not find textures!"), "open Error|Could not find textures!");
        // The program waits for the box to be answered; the page names the file.
        std::this_thread::sleep_for(500ms);
        const std::string missing = std::string(scenario.hidden) + " is missing.";
        EXPECT_EQ(ask(&driver, "status"), missing);
        // Named by its caption, and closed by a finger on an OK that has the focus.
        EXPECT_EQ(ask(&driver, "eval (b => document.getElementById(b.getAttribute('aria-labelledby')).textContent)"
                               "(document.getElementById('box'))"),
                  "\"Error\"");
        const std::vector<double> ok = pageNumbers(
            &driver, "(b => [b.offsetWidth, b.offsetHeight, document.activeElement == b ? 1 : 0])"
                     "(document.querySelector('#box button'))");
        ASSERT_EQ(ok.size(), 3u);
        EXPECT_GE(ok[0], 44);
        EXPECT_GE(ok[1], 44);
        EXPECT_EQ(ok[2], 1) << "OK has not the focus";
        // Mended meanwhile: Start again fetches the textures again.
        ASSERT_EQ(ask(&driver, "mend"), "ok");
        ASSERT_EQ(ask(&driver, "ok"), "ok");
        expectEnded(missing + " Ended (exit code 1).");
        EXPECT_EQ(ask(&driver, "dialog"), "closed");
        ASSERT_EQ(ask(&driver, "restart"), "ok");
        awaitScreen(referenceEntryScreen(), "entry-after-mending");
        EXPECT_EQ(awaitReply("status", "Running."), "Running.");
        return;
    }
    if (scenario.scenario == Scenario::refused) {
        // The picture loads where WebGL takes it; refused, the program
        // says it has no textures.
        const std::filesystem::path folder = folderWithLargeTexture();
        ASSERT_EQ(ask(&driver, "open " + folder.string()), "ok");
        EXPECT_EQ(awaitReply("eval Module.swapTimes().length > 0", "true"), "true");
        ASSERT_EQ(ask(&driver, "refuse 4194304"), "ok");
        EXPECT_EQ(awaitReply("dialog", "open Error|Could not find textures!"), "open Error|Could not find textures!");
        ASSERT_EQ(ask(&driver, "ok"), "ok");
        expectEnded("Ended (exit code 1).");
        std::filesystem::remove_all(folder);
        return;
    }
    if (scenario.scenario == Scenario::noWebGl) {
        ASSERT_EQ(ask(&driver, "nowebgl"), "ok");
        // The program's own box, and the reason on the page beside it.
        const std::string said = "This browser gives the page no WebGL, which the program needs to draw: "
                                 "it cannot run here.";
        EXPECT_EQ(awaitReply("dialog", "open Error|Wasn't able to create rendering context."),
                  "open Error|Wasn't able to create rendering context.");
        EXPECT_EQ(ask(&driver, "status"), said);
        ASSERT_EQ(ask(&driver, "ok"), "ok");
        expectEnded(said + " Ended (exit code 1).");
        return;
    }
    awaitScreen(referenceEntryScreen(), "entry-empty");
    EXPECT_EQ(ask(&driver, "status"), "Running.");
    const bool tapped = scenario.scenario == Scenario::tapped;
    if (tapped) {
        // Where a keyboard is to be expected the keypad waits to be asked for;
        // the first touch shows it, a press of the mouse does not. The driver
        // presses with the mouse in Firefox.
        const bool mouse = std::get<0>(GetParam()) == PageBrowser::firefox;
        EXPECT_EQ(ask(&driver, "eval document.getElementById('keypad').hidden"), "true");
        tap("canvas");
        EXPECT_EQ(ask(&driver, "eval document.getElementById('keypad').hidden"), mouse ? "true" : "false");
        if (mouse)
            tap("toggle");
        ASSERT_EQ(ask(&driver, "eval document.getElementById('keypad').hidden"), "false");
    }
    session(tapped, true);
    if (scenario.scenario == Scenario::again) {
        // A new instance: the entry screen as at the first start, and 26 gives 222 again.
        ASSERT_EQ(ask(&driver, "restart"), "ok");
        awaitScreen(referenceEntryScreen(), "entry-started-again");
        expectHeard("Type a number");
        EXPECT_EQ(awaitReply("status", "Running."), "Running.");
        session(false, false);
    }
}

INSTANTIATE_TEST_SUITE_P(Browsers, EveryBrowser,
                         testing::Combine(testing::Values(PageBrowser::chromium, PageBrowser::firefox),
                                          testing::ValuesIn(scenarios)),
                         [](const auto& info) {
                             return std::string(browserName(std::get<0>(info.param))) + std::get<1>(info.param).name;
                         });

} // namespace