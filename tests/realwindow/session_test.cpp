// A whole session in the program's real window, typed through XTest as a
// person would: type, correct, submit, watch, Escape. Each screen is read
// back from the X server's pixels against the same screen drawn here on the
// scripted backend, and saved for the README. The same sessions run on X11
// and, as a native Wayland client, on weston, whose output is an X window.
#include "app/startup.h"
#include "drive/screens.h"
#include "drive/wayland.h"
#include "xdrive/xdrive.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Generous, for a loaded machine; none of these waits is measured.
constexpr Milliseconds startTimeout = 30s;
constexpr Milliseconds screenTimeout = 20s;

enum class Desktop { x11, wayland };

void PrintTo(Desktop desktop, std::ostream* os)
{
    *os << (desktop == Desktop::wayland ? "Wayland" : "X11");
}

class Session : public testing::TestWithParam<Desktop> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startXvfb(&session));
        if (GetParam() == Desktop::wayland) {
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

    // The program's client area as the X server holds it: its own window on
    // X11, its place in weston's output on Wayland.
    RgbImage grab()
    {
        const RgbImage picture = grabWindow(session, window);
        return GetParam() == Desktop::wayland ? cropScreen(picture, left, top) : picture;
    }

    // Grabs the window until `matches` holds for its picture, the program
    // has ended, or the timeout.
    template <typename Matches>
    RgbImage awaitWindow(Matches matches, Milliseconds timeout = screenTimeout)
    {
        return awaitPicture([&] { return grab(); },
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
        const bool wayland = GetParam() == Desktop::wayland;
        pid = spawnProgram({ORVANEL_PROGRAM}, ORVANEL_TEXTURE_DIR,
                           wayland ? waylandEnvironment(weston) : x11Environment(session), "output.txt");
        ASSERT_GT(pid, 0);
        const RgbImage empty = referenceEntryScreen();
        if (wayland) {
            window = weston.output;
            const RgbImage output = awaitPicture([&] { return grabWindow(session, window); },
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

    // The README's pictures come from the X11 run.
    void saveScreen(const RgbImage& picture, const std::string& name)
    {
        if (GetParam() != Desktop::x11)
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

// Keys as remote desktops and fast typists send them: down for 5 ms, within
// one frame. Each tap is typed; a key held past the X server's autorepeat
// delay is still taken once.
TEST_P(Session, ShortTapsAreTypedAndAHeldKeyOnce)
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

std::string desktopName(const testing::TestParamInfo<Desktop>& info)
{
    return testing::PrintToString(info.param);
}

INSTANTIATE_TEST_SUITE_P(OnEachDesktop, Session, testing::Values(Desktop::x11, Desktop::wayland), desktopName);
INSTANTIATE_TEST_SUITE_P(OnlyThere, OnWayland, testing::Values(Desktop::wayland), desktopName);

} // namespace
