// A whole session in the program's real window, typed through XTest as a
// person would: type, correct, submit, watch, Escape. Each screen is read
// back from the X server's pixels against the same screen drawn here on the
// scripted backend, and saved for the README; at the desktop's scale, each
// of its pixels is to be a whole block.
#include "app/startup.h"
#include "testkit/desktop_scale.h"
#include "testkit/screens.h"
#include "testkit/xdrive.h"
#include "tests/support/picture_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Generous, for a loaded machine; none of these waits is measured.
constexpr Milliseconds startTimeout = 30s;
constexpr Milliseconds screenTimeout = 20s;

class Session : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(startScaledXvfb(&session, desktop)); }

    void TearDown() override
    {
        if (pid > 0)
            waitExit(pid, 0ms);
        stopXvfb(&session);
    }

    // Grabs the window until `matches` holds for its picture, the program
    // has ended, or the timeout.
    template <typename Matches>
    RgbImage awaitWindow(Matches matches)
    {
        return pollUntil([&] { return unscaledPicture(grabWindow(session, window), desktop.scale); },
                         [&](const RgbImage& p) { return !isRunning(pid) || matches(p); }, screenTimeout);
    }

    // Waits until the window shows the reference; fails, saving what it saw, when it never does.
    RgbImage awaitScreen(const RgbImage& reference, const std::string& name)
    {
        RgbImage shown = awaitWindow([&](const RgbImage& p) { return meanDifference(p, reference) < 1.0; });
        EXPECT_LT(meanDifference(shown, reference), 1.0) << name << " seen in " << savePicture(shown, name);
        return shown;
    }

    // Starts the program, waits for its empty entry screen and gives it the focus.
    void startProgram()
    {
        pid = spawnProgram({ORVANEL_PROGRAM}, ORVANEL_TEXTURE_DIR, scaledEnvironment(session, desktop), "output.txt");
        ASSERT_GT(pid, 0);
        window = findWindowByTitle(session, PROGRAM_TITLE, startTimeout);
        ASSERT_NE(window, 0u);
        awaitScreen(referenceEntryScreen(), "entry-empty");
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
            if (waitForChange(session, window, before, 1s))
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

    // The README's pictures come from the unscaled session.
    void saveScreen(const RgbImage& picture, const std::string& name)
    {
        if (desktop.scale != 1)
            return;
        std::filesystem::create_directories(ORVANEL_SCREENS_DIR);
        EXPECT_TRUE(savePng(picture, std::string(ORVANEL_SCREENS_DIR) + "/" + name + ".png"));
    }

    XSession session;
    pid_t pid = -1;
    XWindow window = 0;
    DesktopScale desktop = desktopScales[0];
};

class ScaledSession : public Session, public testing::WithParamInterface<DesktopScale> {
protected:
    ScaledSession() { desktop = GetParam(); }
};

TEST_P(ScaledSession, TypeCorrectSubmitWatchEscape)
{
    const SessionScreens screens = sessionScreens();

    ASSERT_NO_FATAL_FAILURE(startProgram());

    // Type 2 and 7, take the 7 back, type 6: each glyph settles on its
    // column. Enter slides the digits together; the calculating screen holds
    // at least three seconds, then the result spreads into its row.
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
            RgbImage settled = grabWindow(session, window);
            while (waitForChange(session, window, settled, 300ms))
                settled = grabWindow(session, window);
            typeUntilTaken(step->keysym, settled);
        } else {
            typeKey(session, step->keysym);
        }
        correcting = step->correction;
        const RgbImage shown = awaitScreen(expected, step->name);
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

// Unscaled, set to 2, and at Xft.dpi 192.
INSTANTIATE_TEST_SUITE_P(AtDesktopScales, ScaledSession,
                         testing::ValuesIn(desktopScales, desktopScales + SESSION_SCALES),
                         [](const testing::TestParamInfo<DesktopScale>& info) { return std::string(info.param.name); });

// Keys as remote desktops and fast typists send them: down for 5 ms, within
// one frame. Each tap is typed; a key held past the X server's autorepeat
// delay is still taken once.
TEST_F(Session, ShortTapsAreTypedAndAHeldKeyOnce)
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
    const RgbImage shown = grabWindow(session, window);
    EXPECT_LT(meanDifference(shown, twoSix), 1.0) << "the held 6 acted more than once: " << savePicture(shown, "taps-held");
    typeKey(session, "6", 5);
    awaitScreen(twoSixSix, "taps-266");
}

// Keys typed at a machine's speed: each key goes down in the frame the one
// before it comes up, or several come and go within one frame. Every digit
// is typed, in order.
TEST_F(Session, DigitsTypedFasterThanTheFramesAllArrive)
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
TEST_F(Session, APasteWithEnterLastGivesTheResultOfTheFirstNine)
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

} // namespace
