// A whole session in the program's real window, typed through XTest as a
// person would: type, correct, submit, watch, Escape. Each screen is read
// back from the X server's pixels against the same screen drawn here on the
// scripted backend, and saved for the README.
#include "tests/realwindow/screens.h"
#include "xdrive/xdrive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

const char* const TITLE = "Orvanel  By: Ravilo  QX27";
// Generous, for a loaded machine; none of these waits is measured.
constexpr Milliseconds startTimeout = 30s;
constexpr Milliseconds screenTimeout = 20s;

class Session : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(startXvfb(&session)); }

    void TearDown() override
    {
        if (pid > 0)
            waitExit(pid, 0ms);
        stopXvfb(&session);
    }

    // Grabs the window until `matches` holds for its picture, or the timeout.
    RgbImage awaitPicture(const std::function<bool(const RgbImage&)>& matches)
    {
        RgbImage shown;
        const auto end = std::chrono::steady_clock::now() + screenTimeout;
        do {
            shown = grabWindow(session, window);
            if (matches(shown))
                break;
            std::this_thread::sleep_for(50ms);
        } while (isRunning(pid) && std::chrono::steady_clock::now() < end);
        return shown;
    }

    // Waits until the window shows the reference; fails, saving what it saw, when it never does.
    RgbImage awaitScreen(const RgbImage& reference, const std::string& name)
    {
        RgbImage shown = awaitPicture([&](const RgbImage& p) { return meanDifference(p, reference) < 1.0; });
        EXPECT_LT(meanDifference(shown, reference), 1.0) << name << " seen in " << savePicture(shown, name);
        return shown;
    }

    // Starts the program, waits for its empty entry screen and gives it the focus.
    void startProgram()
    {
        pid = spawnProgram({ORVANEL_PROGRAM}, ORVANEL_TEXTURE_DIR, x11Environment(session), "output.txt");
        ASSERT_GT(pid, 0);
        window = findWindowByTitle(session, TITLE, startTimeout);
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

    void saveScreen(const RgbImage& picture, const std::string& name)
    {
        std::filesystem::create_directories(ORVANEL_SCREENS_DIR);
        EXPECT_TRUE(savePng(picture, std::string(ORVANEL_SCREENS_DIR) + "/" + name + ".png"));
    }

    XSession session;
    pid_t pid = -1;
    XWindow window = 0;
};

TEST_F(Session, TypeCorrectSubmitWatchEscape)
{
    const auto [empty, two, twoSeven, twoSix, calculating, result, glyphs] = sessionScreens();

    ASSERT_NO_FATAL_FAILURE(startProgram());

    // Type 2 and 7, take the 7 back, type 6: each glyph settles on its column.
    typeKey(session, "2");
    awaitScreen(two, "entry-2");
    typeKey(session, "KP_7");
    awaitScreen(twoSeven, "entry-27");
    typeKey(session, "BackSpace");
    // The 7 is out of sight for the second half of its flight; a key typed
    // before the flight ends is ignored.
    RgbImage settled = awaitScreen(two, "entry-2-again");
    while (waitForChange(session, window, settled, 300ms))
        settled = grabWindow(session, window);
    typeUntilTaken("6", settled);
    saveScreen(awaitScreen(twoSix, "entry-26"), "entry");

    // Enter slides the digits together; the calculating screen holds at
    // least three seconds, then the result spreads into its row.
    typeKey(session, "Return");
    saveScreen(awaitScreen(calculating, "calculating"), "calculating");
    const RgbImage shown = awaitPicture(
        [&](const RgbImage& p) { return readResult(p, glyphs, 4) == "222" && meanDifference(p, result) < 1.0; });
    EXPECT_EQ(readResult(shown, glyphs, 4), "222") << "seen in " << savePicture(shown, "result");
    EXPECT_LT(meanDifference(shown, result), 1.0) << "seen in " << savePicture(shown, "result");
    saveScreen(shown, "result");

    // The result stays until Escape, which ends the program with 0.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(isRunning(pid));
    typeKey(session, "Escape");
    const ExitStatus status = waitExit(std::exchange(pid, -1), screenTimeout);
    ASSERT_TRUE(status.exited) << "still running after Escape";
    EXPECT_EQ(status.code, 0);
}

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

} // namespace
