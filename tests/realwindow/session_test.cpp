// A whole session in the program's real window, typed through XTest as a
// person would: type, correct, submit, watch, Escape. Each screen is read
// back from the X server's pixels against the same screen drawn here on the
// scripted backend, and saved for the README. The same sessions run on X11,
// also at the desktop's scale (where each of the program's pixels is to be a
// whole block), and, as a native Wayland client, on weston, whose output is
// an X window.
#include "app/startup.h"
#include "testkit/desktop_scale.h"
#include "testkit/screens.h"
#include "testkit/wayland.h"
#include "testkit/xdrive.h"
#include "tests/support/picture_checks.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Generous, for a loaded machine; none of these waits is measured.
constexpr Milliseconds startTimeout = 30s;
constexpr Milliseconds screenTimeout = 20s;

enum class Desktop { x11, wayland };

// A desktop the sessions run on, and the scale it gives the window.
struct SessionDesktop {
    const char* name;
    Desktop kind;
    DesktopScale scale;
};

void PrintTo(const SessionDesktop& desktop, std::ostream* os)
{
    *os << desktop.name;
}

// X11 unscaled, set to 2 and at Xft.dpi 192 (desktopScales' first rows); Wayland.
const SessionDesktop x11 = {"X11", Desktop::x11, desktopScales[0]};
const SessionDesktop wayland = {"Wayland", Desktop::wayland, desktopScales[0]};
const SessionDesktop everyDesktop[] = {
    x11,
    {"X11SetToTwo", Desktop::x11, desktopScales[1]},
    {"X11XftDpi192", Desktop::x11, desktopScales[2]},
    wayland,
};
static_assert(SESSION_SCALES == 3);

class Session : public testing::TestWithParam<SessionDesktop> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startScaledXvfb(&session, GetParam().scale));
        if (GetParam().kind == Desktop::wayland) {
            ASSERT_TRUE(startWeston(session, &weston));
        }
    }

    void TearDown() override
    {
        if (pid > 0)
            waitExit(pid, 0ms);
        stopWeston(&weston);
        stopXvfb(&session);
    }

    // The program's client area as the X server holds it, in the program's
    // own pixels: its own window on X11, its place in weston's output on
    // Wayland.
    RgbImage grab()
    {
        const RgbImage picture = grabWindow(session, window);
        if (GetParam().kind == Desktop::wayland)
            return cropScreen(picture, left, top);
        return unscaledPicture(picture, GetParam().scale.scale);
    }

    // Grabs the window until `matches` holds for its picture, the program
    // has ended, or the timeout.
    template <typename Matches>
    RgbImage awaitWindow(Matches matches, Milliseconds timeout = screenTimeout)
    {
        return pollUntil([&] { return grab(); },
                         [&](const RgbImage& p) { return !isRunning(pid) || matches(p); }, timeout);
    }

    // Whether the window comes to show something other than `before` within the timeout.
    bool changes(const RgbImage& before, Milliseconds timeout)
    {
        return awaitWindow([&](const RgbImage& p) { return p.pixels != before.pixels; }, timeout).pixels !=
               before.pixels;
    }

    // Waits until the window shows the reference; fails, saving what it saw, when it never does.
    RgbImage awaitScreen(const RgbImage& reference, const std::string& name)
    {
        RgbImage shown = awaitWindow([&](const RgbImage& p) { return meanDifference(p, reference) < 1.0; });
        EXPECT_LT(meanDifference(shown, reference), 1.0) << name << " seen in " << savePicture(shown, name);
        return shown;
    }

    // Starts the program, waits for its empty entry screen and gives it the
    // focus (on Wayland, weston gives it to the window it activates).
    void startProgram()
    {
        const bool wayland = GetParam().kind == Desktop::wayland;
        pid = spawnProgram({ORVANEL_PROGRAM}, ORVANEL_TEXTURE_DIR,
                           wayland ? waylandEnvironment(weston) : scaledEnvironment(session, GetParam().scale),
                           "output.txt");
        ASSERT_GT(pid, 0);
        const RgbImage empty = referenceEntryScreen();
        if (wayland) {
            window = weston.output;
            const RgbImage output = pollUntil([&] { return grabWindow(session, window); },
                                                 [&](const RgbImage& p) {
                                                     return !isRunning(pid) || findScreen(p, empty, &left, &top);
                                                 },
                                                 startTimeout);
            ASSERT_TRUE(findScreen(output, empty, &left, &top))
                << "no entry screen in weston's output, seen in " << savePicture(output, "wayland-output");
        } else {
            window = findWindowByTitle(session, PROGRAM_TITLE, startTimeout);
            ASSERT_NE(window, 0u);
        }
        awaitScreen(empty, "entry-empty");
        if (!wayland)
            focusWindow(session, window);
    }

    // Types the key until the window shows something other than `before`.
    // How long a flight lasts, and so when keys are taken again, depends on
    // the frame rate the machine gives the program.
    void typeUntilTaken(const std::string& key, const RgbImage& before)
    {
        const auto end = std::chrono::steady_clock::now() + screenTimeout;
        do {
            typeKey(session, key);
            if (changes(before, 1s))
                return;
        } while (isRunning(pid) && std::chrono::steady_clock::now() < end);
        ADD_FAILURE() << key << " was never taken";
    }

    // Runs xdotool with these arguments on the session's display: keys
    // through XTest as pasting tools and remote desktops send them.
    void xdotool(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "xdotool");
        const pid_t typing = spawnProgram(arguments, "", {"DISPLAY=" + session.display});
        ASSERT_GT(typing, 0);
        const ExitStatus status = waitExit(typing, screenTimeout);
        ASSERT_TRUE(status.exited && status.code == 0) << "xdotool " << arguments[1] << " failed";
    }

    // The README's pictures come from the unscaled X11 run.
    void saveScreen(const RgbImage& picture, const std::string& name)
    {
        if (GetParam().kind != Desktop::x11 || GetParam().scale.scale != 1)
            return;
        std::filesystem::create_directories(ORVANEL_SCREENS_DIR);
        EXPECT_TRUE(savePng(picture, std::string(ORVANEL_SCREENS_DIR) + "/" + name + ".png"));
    }

    XSession session;
    WestonSession weston;
    pid_t pid = -1;
    XWindow window = 0;
    int left = 0; // where the client area is in the window
    int top = 0;
};

TEST_P(Session, TypeCorrectSubmitWatchEscape)
{
    const SessionScreens screens = sessionScreens();

    ASSERT_NO_FATAL_FAILURE(startProgram());

    // Type 2 and 7, take the 7 back, type 6: each glyph settles on its
    // column. Enter slides the digits together; the calculating screen holds
    // at least three seconds, then the result spreads into its row.
    RgbImage last;
    bool correcting = false;
    for (size_t i = 0; i < screens.steps.size(); ++i) {
        const auto& [step, expected] = screens.steps[i];
        if (step->shown == Shown::result) {
            const RgbImage shown =
                awaitWindow([&](const RgbImage& p) { return showsResult(p, expected, screens.glyphs, step->text); });
            expectResult(shown, expected, screens.glyphs, step->text, step->name);
            saveScreen(shown, step->name);
            continue;
        }
        if (correcting && !step->correction) {
            // The 7 is out of sight for the second half of its flight; a key
            // typed before the flight ends is ignored.
            RgbImage settled = last;
            while (changes(settled, 300ms))
                settled = grab();
            typeUntilTaken(step->keysym, settled);
        } else {
            typeKey(session, step->keysym);
        }
        correcting = step->correction;
        const RgbImage shown = last = awaitScreen(expected, step->name);
        // The README's pictures: the last entry screen, the calculating screen.
        if (screens.steps[i + 1].step->shown == Shown::calculating)
            saveScreen(shown, "entry");
        else if (step->shown == Shown::calculating)
            saveScreen(shown, step->name);
    }

    // The result stays until Escape, which ends the program with 0.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(isRunning(pid));
    typeKey(session, stepShowing(Shown::ended).keysym);
    const ExitStatus status = waitExit(std::exchange(pid, -1), screenTimeout);
    ASSERT_TRUE(status.exited) << "still running after Escape";
    EXPECT_EQ(status.code, 0);
}

// On each desktop unscaled: what the scale does not touch.
class Unscaled : public Session {};

// Keys as remote desktops and fast typists send them: down for 5 ms, within
// one frame. Each tap is typed; a key held past the X server's autorepeat
// delay is still taken once.
TEST_P(Unscaled, ShortTapsAreTypedAndAHeldKeyOnce)
{
    const RgbImage two = referenceEntryScreen("2");
    const RgbImage twoSix = referenceEntryScreen("26");
    const RgbImage twoSixSix = referenceEntryScreen("266");

    ASSERT_NO_FATAL_FAILURE(startProgram());

    typeKey(session, "2", 5);
    awaitScreen(two, "taps-2");
    typeKey(session, "6", 1500);
    awaitScreen(twoSix, "taps-26");
    // A second 6 from the autorepeat would be flying in by now.
    std::this_thread::sleep_for(1s);
    const RgbImage shown = grab();
    EXPECT_LT(meanDifference(shown, twoSix), 1.0) << "the held 6 acted more than once: " << savePicture(shown, "taps-held");
    typeKey(session, "6", 5);
    awaitScreen(twoSixSix, "taps-266");
}

// Keys through XTest at a machine's speed, which only X11 has.
class OnX11 : public Session {};

// Keys typed at a machine's speed: each key goes down in the frame the one
// before it comes up, or several come and go within one frame. Every digit
// is typed, in order.
TEST_P(OnX11, DigitsTypedFasterThanTheFramesAllArrive)
{
    const RgbImage typed = referenceEntryScreen("123456789");
    for (int delayMs : {30, 12, 10}) {
        SCOPED_TRACE("xdotool type --delay " + std::to_string(delayMs));
        ASSERT_NO_FATAL_FAILURE(startProgram());
        // Each key down for half the delay, up for the other half.
        ASSERT_NO_FATAL_FAILURE(xdotool({"type", "--delay", std::to_string(delayMs), "123456789"}));
        awaitScreen(typed, "fast-" + std::to_string(delayMs));
        waitExit(std::exchange(pid, -1), 0ms);
    }
}

// A paste far longer than the entry takes, with Enter last, 1 ms a key: the
// first nine digits are entered, the rest find the entry full, and the Enter
// still comes.
TEST_P(OnX11, APasteWithEnterLastGivesTheResultOfTheFirstNine)
{
    // 123456789 in base 3.
    const char* const result = "22121022020212200";
    const RgbImage expected = referenceResultScreen(result);
    const std::map<char, RgbImage> glyphs = resultGlyphs();
    for (int presses : {40, 100}) {
        SCOPED_TRACE(std::to_string(presses) + " presses");
        // (xdotool type would send a newline as Linefeed, not Return.)
        std::vector<std::string> keys = {"key", "--delay", "1"};
        for (int i = 0; i < presses - 1; ++i)
            keys.push_back(std::string(1, "1234567890"[i % 10]));
        keys.push_back("Return");
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(xdotool(keys));
        const RgbImage shown = awaitWindow([&](const RgbImage& p) { return showsResult(p, expected, glyphs, result); });
        expectResult(shown, expected, glyphs, result, "paste-" + std::to_string(presses));
        waitExit(std::exchange(pid, -1), 0ms);
    }
}

// SIGTERM closes a Wayland window as politely as an X11 one, which the
// quit-signal table covers on every screen: the program ends with 0.
class OnWayland : public Session {};

TEST_P(OnWayland, TerminateOnTheEntryScreenEndsWithZero)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    typeKey(session, "2");
    awaitScreen(referenceEntryScreen("2"), "terminate-2");

    ASSERT_EQ(kill(pid, SIGTERM), 0);

    const ExitStatus status = waitExit(std::exchange(pid, -1), screenTimeout);
    ASSERT_TRUE(status.exited) << "still running, or ended by signal " << status.signal;
    EXPECT_EQ(status.code, 0);
}

std::string desktopName(const testing::TestParamInfo<SessionDesktop>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(OnEachDesktop, Session, testing::ValuesIn(everyDesktop), desktopName);
INSTANTIATE_TEST_SUITE_P(OnEachDesktop, Unscaled, testing::Values(x11, wayland), desktopName);
INSTANTIATE_TEST_SUITE_P(OnlyThere, OnX11, testing::Values(x11), desktopName);
INSTANTIATE_TEST_SUITE_P(OnlyThere, OnWayland, testing::Values(wayland), desktopName);

} // namespace
