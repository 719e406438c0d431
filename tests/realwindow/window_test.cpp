// The program itself in a real window on Xvfb: its window, the close from
// the window system, quit signals on every screen, the start-up failure
// box, and the failure to make a window without a display.
#include "app/startup.h"
#include "drive/screens.h"
#include "drive/tempdir.h"
#include "xdrive/xdrive.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

const Milliseconds STARTUP(20000);
const Milliseconds ENDING(10000);

class RealWindow : public testing::Test {
protected:
    void SetUp() override
    {
        scratch = makeTempDir();
        ASSERT_TRUE(startXvfb(&session));
    }

    void TearDown() override
    {
        if (program > 0)
            waitExit(program, Milliseconds(0));
        stopXvfb(&session);
        if (HasFailure()) {
            std::ifstream output(scratch + "/output.txt");
            std::stringstream text;
            text << output.rdbuf();
            std::printf("program output:\n%s\n", text.str().c_str());
        }
        std::filesystem::remove_all(scratch);
    }

    // The program, in `folder`, on the session's display.
    void startProgram(const std::string& folder)
    {
        program = spawnProgram({ORVANEL_PROGRAM}, folder, x11Environment(session), scratch + "/output.txt");
        ASSERT_GT(program, 0);
    }

    // Its window once the entry screen has drawn its first frame.
    XWindow entryScreen()
    {
        XWindow window = findWindowByTitle(session, PROGRAM_TITLE, STARTUP);
        EXPECT_NE(window, 0) << "no window titled \"" << PROGRAM_TITLE << "\"";
        if (window != 0) {
            EXPECT_TRUE(waitForPicture(session, window, STARTUP)) << "the entry screen never drew";
        }
        return window;
    }

    void expectExitCode(int code)
    {
        ExitStatus status = waitExit(program, ENDING);
        program = -1;
        EXPECT_FALSE(status.timedOut) << "still running";
        EXPECT_TRUE(status.exited) << "ended by signal " << status.signal;
        EXPECT_EQ(status.code, code);
    }

    // Whether the window titled `title` is gone, or goes within a moment
    // (the server takes down a client's windows once it sees it leave).
    bool windowGoes(const std::string& title)
    {
        for (int tries = 0; tries < 100; ++tries) {
            if (!windowWithTitleExists(session, title))
                return true;
            std::this_thread::sleep_for(Milliseconds(20));
        }
        return false;
    }

    XSession session;
    std::string scratch;
    pid_t program = -1;
};

TEST_F(RealWindow, WindowHasItsTitleAndClientArea)
{
    startProgram(ORVANEL_TEXTURE_DIR);
    XWindow window = entryScreen();
    ASSERT_NE(window, 0);

    WindowGeometry geometry = windowGeometry(session, window);
    EXPECT_EQ(geometry.x, 100);
    EXPECT_EQ(geometry.y, 100);
    EXPECT_EQ(geometry.width, 300);
    EXPECT_EQ(geometry.height, 300);
    RgbImage picture = grabWindow(session, window);
    EXPECT_EQ(picture.width, 300);
    EXPECT_EQ(picture.height, 300);
    savePng(picture, scratch + "/entry.png");

    closeWindow(session, window);
    expectExitCode(0);
}

TEST_F(RealWindow, CloseFromTheWindowSystemEndsWithZero)
{
    startProgram(ORVANEL_TEXTURE_DIR);
    XWindow window = entryScreen();
    ASSERT_NE(window, 0);

    closeWindow(session, window);

    expectExitCode(0);
    EXPECT_FALSE(windowWithTitleExists(session, PROGRAM_TITLE));
}

// Where a quit signal comes.
enum class Screen { Entry, Calculating, Result, StartUpBox };

struct SignalCase {
    const char* name;
    Screen screen;
    int signal;
};

void PrintTo(const SignalCase& c, std::ostream* os)
{
    *os << c.name;
}

// SIGINT (Ctrl+C in a terminal), SIGTERM (kill, timeout) and SIGHUP (the
// terminal closing) close the window as the window system's close does: the
// program releases and ends with 0 at its next poll. Nothing polls during
// the calculating hold, so there it ends once the result screen first polls.
class QuitSignal : public RealWindow, public testing::WithParamInterface<SignalCase> {
protected:
    // Started as from a terminal: whatever dispositions and mask this test
    // process inherited, the program meets the quit signals neither ignored
    // nor blocked.
    void startProgramTakingSignals(const std::string& folder)
    {
        const int quits[] = {SIGINT, SIGTERM, SIGHUP};
        struct sigaction defaults = {};
        defaults.sa_handler = SIG_DFL;
        struct sigaction saved[std::size(quits)] = {};
        sigset_t all;
        sigemptyset(&all);
        for (size_t i = 0; i < std::size(quits); ++i) {
            sigaction(quits[i], &defaults, &saved[i]);
            sigaddset(&all, quits[i]);
        }
        sigset_t savedMask;
        pthread_sigmask(SIG_UNBLOCK, &all, &savedMask);
        startProgram(folder);
        pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
        for (size_t i = 0; i < std::size(quits); ++i)
            sigaction(quits[i], &saved[i], nullptr);
    }

    // Grabs the window until it shows the reference; false when it never does.
    bool awaitScreen(XWindow window, const RgbImage& reference, const std::string& name)
    {
        RgbImage shown;
        const auto end = std::chrono::steady_clock::now() + STARTUP;
        do {
            shown = grabWindow(session, window);
            if (meanDifference(shown, reference) < 1.0)
                return true;
            std::this_thread::sleep_for(Milliseconds(50));
        } while (isRunning(program) && std::chrono::steady_clock::now() < end);
        ADD_FAILURE() << name << " never showed; seen in " << savePicture(shown, name);
        return false;
    }

    // Types 26 (222 in base 3), one digit once the other has landed.
    bool typeTwentySix(XWindow window)
    {
        focusWindow(session, window);
        typeKey(session, "2");
        if (!awaitScreen(window, referenceEntryScreen("2"), "entry-2"))
            return false;
        typeKey(session, "6");
        return awaitScreen(window, referenceEntryScreen("26"), "entry-26");
    }
};

TEST_P(QuitSignal, ClosesTheWindowAndEndsWithZero)
{
    const SignalCase& c = GetParam();
    if (c.screen == Screen::StartUpBox) {
        startProgramTakingSignals(scratch); // a folder without the texture set
        ASSERT_NE(findWindowByTitle(session, PROGRAM_TITLE, STARTUP), 0);
        ASSERT_NE(findWindowByTitle(session, "Error", STARTUP), 0) << "no box titled \"Error\"";
    } else {
        startProgramTakingSignals(ORVANEL_TEXTURE_DIR);
        XWindow window = entryScreen();
        ASSERT_NE(window, 0);
        if (c.screen != Screen::Entry) {
            ASSERT_TRUE(typeTwentySix(window));
            typeKey(session, "Return");
            if (c.screen == Screen::Calculating)
                ASSERT_TRUE(awaitScreen(window, referenceCalculatingScreen(10), "calculating"));
            else
                ASSERT_TRUE(awaitScreen(window, referenceResultScreen("222"), "result"));
        }
    }

    ASSERT_EQ(kill(program, c.signal), 0);

    expectExitCode(0);
    EXPECT_TRUE(windowGoes(PROGRAM_TITLE)) << "the window outlived the program";
    EXPECT_TRUE(windowGoes("Error")) << "the box outlived the program";
}

const SignalCase signalCases[] = {
    {"EntryTerm", Screen::Entry, SIGTERM},
    {"EntryInt", Screen::Entry, SIGINT},
    {"CalculatingTerm", Screen::Calculating, SIGTERM},
    {"CalculatingInt", Screen::Calculating, SIGINT},
    {"ResultTerm", Screen::Result, SIGTERM},
    {"ResultInt", Screen::Result, SIGINT},
    {"StartUpBoxTerm", Screen::StartUpBox, SIGTERM},
    {"StartUpBoxInt", Screen::StartUpBox, SIGINT},
    {"EntryHup", Screen::Entry, SIGHUP},
    {"CalculatingHup", Screen::Calculating, SIGHUP},
    {"ResultHup", Screen::Result, SIGHUP},
    {"StartUpBoxHup", Screen::StartUpBox, SIGHUP},
};

INSTANTIATE_TEST_SUITE_P(OnEveryScreen, QuitSignal, testing::ValuesIn(signalCases),
                         [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// Where the program is started with no display it can show a window on.
struct NoDisplayCase {
    const char* name;
    bool serverless; // DISPLAY names a display that no server serves; otherwise none is set
};

void PrintTo(const NoDisplayCase& c, std::ostream* os)
{
    *os << c.name;
}

// A display number that no X server holds now (no socket, no lock file).
std::string unusedDisplay()
{
    for (int number = 900;; ++number) {
        const std::string n = std::to_string(number);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + n) && !std::filesystem::exists("/tmp/.X" + n + "-lock"))
            return ":" + n;
    }
}

// Without a display the program never runs unseen: creating its window
// fails, it says so and how to get a display, and it ends with 1 within
// seconds. Nothing here names a driver: the program chooses its own. The
// runtime folder is empty, so no Wayland compositor of the machine's is found.
class NoDisplay : public testing::TestWithParam<NoDisplayCase> {
protected:
    void SetUp() override { scratch = makeTempDir(); }
    void TearDown() override { std::filesystem::remove_all(scratch); }
    std::string scratch;
};

TEST_P(NoDisplay, SaysSoAndEndsWithOne)
{
    const std::string runtime = scratch + "/runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::string output = scratch + "/output.txt";
    pid_t program = spawnProgram({ORVANEL_PROGRAM}, ORVANEL_TEXTURE_DIR,
                                 {GetParam().serverless ? "DISPLAY=" + unusedDisplay() : "DISPLAY", "WAYLAND_DISPLAY",
                                  "WAYLAND_SOCKET", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR=" + runtime},
                                 output);
    ASSERT_GT(program, 0);

    const ExitStatus status = waitExit(program, ENDING);

    const std::string said = fileBytes(output);
    ASSERT_FALSE(status.timedOut) << "still running after " << ENDING.count() << " ms; it said:\n" << said;
    EXPECT_TRUE(status.exited) << "ended by signal " << status.signal;
    EXPECT_EQ(status.code, 1) << said;
    EXPECT_NE(said.find("Error: Could not create window."), std::string::npos) << said;
    EXPECT_NE(said.find("no display found"), std::string::npos) << said;
    for (const char* way : {"DISPLAY", "WAYLAND_DISPLAY", "scripts/sample-session"})
        EXPECT_NE(said.find(way), std::string::npos) << way << " not named in:\n" << said;
}

const NoDisplayCase noDisplayCases[] = {
    {"NoneSet", false},
    {"NoServerThere", true},
};

INSTANTIATE_TEST_SUITE_P(Anywhere, NoDisplay, testing::ValuesIn(noDisplayCases),
                         [](const testing::TestParamInfo<NoDisplayCase>& info) { return std::string(info.param.name); });

TEST_F(RealWindow, MissingTexturesShowTheBoxAndEndWithOne)
{
    startProgram(scratch); // a folder without the texture set
    EXPECT_NE(findWindowByTitle(session, PROGRAM_TITLE, STARTUP), 0);

    ASSERT_TRUE(answerMessageBox(session, "Error", STARTUP)) << "no box titled \"Error\"";

    expectExitCode(1);
}

TEST_F(RealWindow, CloseWhileTheBoxIsUpEndsWithZeroAndTakesTheBoxDown)
{
    startProgram(scratch);
    XWindow window = findWindowByTitle(session, PROGRAM_TITLE, STARTUP);
    ASSERT_NE(window, 0);
    ASSERT_NE(findWindowByTitle(session, "Error", STARTUP), 0) << "no box titled \"Error\"";

    // The box has no owner: the program's window still takes messages.
    closeWindow(session, window);

    expectExitCode(0);
    EXPECT_TRUE(windowGoes("Error")) << "the box outlived the program";
}

} // namespace
