// The Windows build of the program, run under Wine on a private X server:
// its window as Windows and X see it, a whole session typed through XTest
// keys with the result read back from the screen, the start-up failure box
// and the close box. The pictures it shows are compared against the same
// screens drawn in this process on the scripted backend. The 32-bit build
// runs where this machine runs 32-bit programs, the 64-bit one elsewhere;
// each test says which, and why.
#include "app/startup.h"
#include "testkit/screens.h"
#include "testkit/wine.h"
#include "testkit/xdrive.h"
#include "tests/support/picture_checks.h"
#include "tests/support/support.h"
#include "tests/wine/winerun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string title = PROGRAM_TITLE;

// Wine, slow on a loaded machine, gets long waits; none of them is measured.
constexpr Milliseconds startTimeout = 120s;
constexpr Milliseconds screenTimeout = 60s;
constexpr Milliseconds exitTimeout = 60s;

// The build and loader for this machine, chosen once per process.
const WineChoice& wine()
{
    static const WineChoice choice = chooseWine(ORVANEL_WIN32_PROGRAM, ORVANEL_WIN64_PROGRAM);
    return choice;
}

// ---- The program under Wine ----------------------------------------------

class WineProgram : public testing::Test {
protected:
    void SetUp() override
    {
        std::printf("Windows program: %s\n", wine().reason.c_str());
        RecordProperty("windows_program", wine().reason);
        ASSERT_TRUE(wine().runs) << "no Windows build can run on this machine: " << wine().reason;
        ASSERT_TRUE(startXvfb(&session));
    }

    void TearDown() override
    {
        if (pid > 0)
            waitExit(pid, 0ms);
        // Wine's own processes of the prefix end with the test, so that the
        // next test's start brings up its wineserver on its own display.
        if (wine().runs) {
            waitExit(spawnProgram({wine().server, "-k"}, "", environment()), exitTimeout);
            waitExit(spawnProgram({wine().server, "-w"}, "", environment()), exitTimeout);
        }
        stopXvfb(&session);
        if (!folder.empty())
            fs::remove_all(folder);
    }

    std::vector<std::string> environment() const
    {
        return wineEnvironment(wine(), winePrefixFor(ORVANEL_WINEPREFIX, wine()), session.display);
    }

    // The chosen build's file, or another file of that build.
    static std::string windowsProgram(const std::string& name = "")
    {
        return name.empty() ? wine().file : (fs::path(wine().file).parent_path() / name).string();
    }

    // The program, in a folder of its own with the texture set less the
    // named files.
    void start(const std::vector<std::string>& without = {})
    {
        folder = textureFolder(without);
        pid = spawnProgram({wine().loader, windowsProgram()}, folder, environment());
        ASSERT_GT(pid, 0);
    }

    // What Windows reports of a window, from the probe, by key; empty while
    // there is no such window.
    std::map<std::string, std::string> probe(const std::string& what, const std::string& name)
    {
        return probeWindows(wine(), windowsProgram("winprobe.exe"), environment(), what, name, exitTimeout);
    }

    std::map<std::string, std::string> awaitProbe(const std::string& what, const std::string& name)
    {
        return pollUntil([&] { return probe(what, name); },
                         [&](const std::map<std::string, std::string>& facts) { return !facts.empty() || !isRunning(pid); },
                         startTimeout, 200ms);
    }

    // The program's window, once it shows the entry screen.
    void awaitEntryScreen()
    {
        window = findWindowByTitle(session, title, startTimeout);
        ASSERT_NE(window, 0u) << "no window titled \"" << title << "\"";
        const RgbImage expected = referenceEntryScreen();
        const RgbImage shown = pollUntil([&] { return grabWindow(session, window); },
                                         [&](const RgbImage& p) { return meanDifference(p, expected) < 1.0; },
                                         screenTimeout, 100ms);
        if (meanDifference(shown, expected) < 1.0)
            return;
        FAIL() << "the entry screen never showed; last seen in " << savePicture(shown, "entry-screen")
               << ", difference " << meanDifference(shown, expected);
    }

    ExitStatus awaitExit() { return waitExit(std::exchange(pid, -1), exitTimeout); }

    XSession session;
    std::string folder;
    pid_t pid = -1;
    XWindow window = 0;
};

TEST_F(WineProgram, WindowHasItsTitleClassFrameAndClientArea)
{
    start();
    awaitEntryScreen();
    if (HasFatalFailure())
        return;

    expectProgramWindow(awaitProbe("window", title), windowGeometry(session, window));
}

TEST_F(WineProgram, TwentySixTypedShowsTwoTwoTwoUntilEscape)
{
    const std::map<char, RgbImage> glyphs = resultGlyphs();
    const SessionStep& resultStep = stepShowing(Shown::result);
    const RgbImage expected = referenceScreen(resultStep);

    start();
    awaitEntryScreen();
    if (HasFatalFailure())
        return;
    focusWindow(session, window);
    // 2, 6 and Enter, without the correction.
    for (const SessionStep& step : sessionSteps) {
        if (step.correction || !step.keysym || step.shown == Shown::ended)
            continue;
        typeKey(session, step.keysym, 150);
        std::this_thread::sleep_for(150ms);
    }

    // The slide, at least three seconds of calculating, then the spread.
    const RgbImage shown = pollUntil(
        [&] { return grabWindow(session, window); },
        [&](const RgbImage& p) { return !isRunning(pid) || showsResult(p, expected, glyphs, resultStep.text); },
        screenTimeout, 200ms);
    expectResult(shown, expected, glyphs, resultStep.text, "result-screen");

    typeKey(session, stepShowing(Shown::ended).keysym, 300);
    const ExitStatus status = awaitExit();
    ASSERT_TRUE(status.exited) << "still running after Escape";
    EXPECT_EQ(status.code, 0);
}

TEST_F(WineProgram, CloseBoxOnTheEntryScreenEndsWithZero)
{
    start();
    awaitEntryScreen();
    if (HasFatalFailure())
        return;
    closeWindow(session, window);
    const ExitStatus status = awaitExit();
    ASSERT_TRUE(status.exited) << "still running after the close request";
    EXPECT_EQ(status.code, 0);
}

class WineMissingTexture : public WineProgram, public testing::WithParamInterface<const char*> {};

TEST_P(WineMissingTexture, ShowsTheMessageAndEndsWithOne)
{
    start({GetParam()});
    // No caption given: the system's own, "Error".
    const auto facts = awaitProbe("box", "Error");
    ASSERT_FALSE(facts.empty()) << "no message box";
    EXPECT_EQ(facts.at("text"), "Could not find textures!");
    EXPECT_EQ(facts.at("buttons"), "OK");
    EXPECT_EQ(facts.at("owner"), "0");

    // The box stays until answered.
    EXPECT_TRUE(isRunning(pid));
    ASSERT_TRUE(answerMessageBox(session, "Error", startTimeout));
    const ExitStatus status = awaitExit();
    ASSERT_TRUE(status.exited) << "still running after the box was answered";
    EXPECT_EQ(status.code, 1);
}

// The first file tried and the last.
INSTANTIATE_TEST_SUITE_P(FirstAndLast, WineMissingTexture, testing::Values("0.qtx", "end.qtx"),
                         [](const auto& info) {
                             const std::string name = info.param;
                             return "file_" + name.substr(0, name.find('.'));
                         });

} // namespace
