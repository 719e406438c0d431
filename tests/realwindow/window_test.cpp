// The program itself in a real window on Xvfb: its window at each scale the
// desktop may set, the close from the window system, quit signals on every
// screen, and the start-up failure box.
#include "app/startup.h"
#include "testkit/desktop_scale.h"
#include "testkit/processes.h"
#include "testkit/screens.h"
#include "testkit/tempdir.h"
#include "testkit/xdrive.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include <sys/resource.h>

namespace {

const Milliseconds STARTUP(20000);
const Milliseconds ENDING(10000);

class RealWindow : public testing::Test {
protected:
    void SetUp() override
    {
        scratch = makeTempDir();
        ASSERT_TRUE(startScaledXvfb(&session, desktop));
    }

    void TearDown() override
    {
        if (program > 0)
            waitExit(program, Milliseconds(0));
        stopXvfb(&session);
        if (HasFailure())
            std::printf("program output:\n%s\n", output().c_str());
        std::filesystem::remove_all(scratch);
    }

    // The program, in `folder`, on the session's display at the desktop's
    // scale, with the `more` entries in its environment.
    void startProgram(const std::string& folder, const std::vector<std::string>& more = {})
    {
        std::vector<std::string> environment = scaledEnvironment(session, desktop);
        environment.insert(environment.end(), more.begin(), more.end());
        program = spawnProgram({ORVANEL_PROGRAM}, folder, environment, scratch + "/output.txt");
        ASSERT_GT(program, 0);
    }

    std::string output() { return fileBytes(scratch + "/output.txt"); }

    // Started as from a terminal: whatever dispositions, mask and core
    // limit this test process inherited, the program meets the signals that
    // end a program neither ignored nor blocked, and dumps no core.
    void startProgramTakingSignals(const std::string& folder, const std::vector<std::string>& more = {})
    {
        const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
        struct sigaction defaults = {};
        defaults.sa_handler = SIG_DFL;
        struct sigaction saved[std::size(signals)] = {};
        sigset_t taken;
        sigemptyset(&taken);
        for (size_t i = 0; i < std::size(signals); ++i) {
            sigaction(signals[i], &defaults, &saved[i]);
            sigaddset(&taken, signals[i]);
        }
        sigset_t savedMask;
        pthread_sigmask(SIG_UNBLOCK, &taken, &savedMask);
        rlimit savedCore = {};
        getrlimit(RLIMIT_CORE, &savedCore);
        rlimit noCore = {0, savedCore.rlim_max};
        setrlimit(RLIMIT_CORE, &noCore);
        startProgram(folder, more);
        setrlimit(RLIMIT_CORE, &savedCore);
        pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
        for (size_t i = 0; i < std::size(signals); ++i)
            sigaction(signals[i], &saved[i], nullptr);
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

    // The window's place and size at `scale`, its entry screen in blocks of
    // scale by scale pixels, and the close that ends it with 0.
    void expectEntryScreenAt(int scale, const std::string& name)
    {
        XWindow window = entryScreen();
        ASSERT_NE(window, 0);
        WindowGeometry geometry = windowGeometry(session, window);
        EXPECT_EQ(geometry.x, 100 * scale);
        EXPECT_EQ(geometry.y, 100 * scale);
        EXPECT_EQ(geometry.width, 300 * scale);
        EXPECT_EQ(geometry.height, 300 * scale);
        const RgbImage reference = referenceEntryScreen();
        RgbImage picture;
        const RgbImage view =
            pollUntil([&] { return unscaledPicture(picture = grabWindow(session, window), scale); },
                      [&](const RgbImage& p) { return meanDifference(p, reference) < 1.0; }, STARTUP);
        EXPECT_LT(meanDifference(view, reference), 1.0)
            << "not the entry screen in blocks of " << scale << ": " << savePicture(picture, name);

        closeWindow(session, window);
        expectExitCode(0);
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
    DesktopScale desktop = desktopScales[0];
    std::string scratch;
    pid_t program = -1;
};

// As Windows draws a program that declares no DPI awareness: the window and
// its place at the desktop's scale, the program's own 300x300 view in it,
// each of its pixels a whole block.
class ScaledWindow : public RealWindow, public testing::WithParamInterface<DesktopScale> {
protected:
    ScaledWindow() { desktop = GetParam(); }
};

TEST_P(ScaledWindow, HasItsTitleAndClientArea)
{
    const DesktopScale& row = GetParam();
    startProgram(ORVANEL_TEXTURE_DIR);
    expectEntryScreenAt(row.scale, row.name);
    EXPECT_EQ(output().find("ORVANEL_SCALE=") != std::string::npos, row.refused) << output();
}

INSTANTIATE_TEST_SUITE_P(AtDesktopScales, ScaledWindow, testing::ValuesIn(desktopScales),
                         [](const testing::TestParamInfo<DesktopScale>& info) { return std::string(info.param.name); });

// A GL without framebuffer objects (Mesa told to hide them) cannot copy the
// view up: the window is shown unscaled, and the program says so.
TEST_F(RealWindow, ScaleWithoutFramebufferObjectsLeavesTheWindowUnscaled)
{
    desktop.setting = "2";
    startProgram(ORVANEL_TEXTURE_DIR,
                 {"MESA_GL_VERSION_OVERRIDE=2.1", "MESA_EXTENSION_OVERRIDE=-GL_ARB_framebuffer_object"});
    expectEntryScreenAt(1, "no-framebuffers");
    EXPECT_NE(output().find("Scale 2 not available"), std::string::npos) << output();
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

// ---- The start-up box: how it ends and what it leaves behind -----------------

// The program up with its start-up box, and the processes it had started by
// then; a stand-in for the dialog program that SDL runs when its own box
// fails is first on PATH, and only notes that it was run.
class StartUpBox : public RealWindow {
protected:
    void SetUp() override
    {
        RealWindow::SetUp();
        const std::string bin = scratch + "/bin";
        std::filesystem::create_directory(bin);
        std::ofstream(bin + "/zenity") << "#!/bin/sh\necho \"$@\" >> " << secondBoxMark() << "\n";
        std::filesystem::permissions(bin + "/zenity", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        // A folder without the texture set.
        startProgramTakingSignals(scratch, {"PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin")});
        ASSERT_NE(findWindowByTitle(session, PROGRAM_TITLE, STARTUP), 0);
        box = findWindowByTitle(session, "Error", STARTUP);
        ASSERT_NE(box, 0) << "no box titled \"Error\"";
        started = descendantsOf(program);
    }

    std::string secondBoxMark() const
    {
        return scratch + "/second-box";
    }

    // No window on the display, none of the processes seen running, and
    // nothing else in their groups (the test's own is not theirs).
    void expectNothingLeft()
    {
        EXPECT_TRUE(windowGoes(PROGRAM_TITLE)) << "the window outlived the program";
        EXPECT_TRUE(windowGoes("Error")) << "the box outlived the program";
        EXPECT_EQ(describe(survivors(started, ENDING)), "none") << "of " << describe(started);
        std::set<pid_t> groups;
        for (const ProcessSeen& process : started)
            if (process.group != getpgrp())
                groups.insert(process.group);
        for (const pid_t group : groups)
            EXPECT_EQ(describe(survivors(processesInGroup(group), ENDING)), "none") << "in group " << group;
        EXPECT_FALSE(std::filesystem::exists(secondBoxMark()))
            << "a second box was asked of the dialog program: " << fileBytes(secondBoxMark());
    }

    XWindow box = 0;
    std::vector<ProcessSeen> started;
};

// How the program should end on a signal.
enum class Ending {
    Polite,    // it closes its window and ends with 0
    Killed,    // the signal's default action ends it
};

struct EndingCase {
    const char* name;
    int signal;
    Ending ending;
};

void PrintTo(const EndingCase& c, std::ostream* os)
{
    *os << c.name;
}

class SignalWithTheBoxUp : public StartUpBox, public testing::WithParamInterface<EndingCase> {
};

// However the program ends, the box and every process that showed it end
// with it: SIGHUP is what closing its terminal sends, SIGKILL is no request.
TEST_P(SignalWithTheBoxUp, LeavesNothingBehind)
{
    const EndingCase& c = GetParam();
    ASSERT_EQ(kill(program, c.signal), 0);

    const ExitStatus status = waitExit(program, ENDING);
    program = -1;
    ASSERT_FALSE(status.timedOut) << "still running";
    const bool polite = status.exited && status.code == 0;
    const bool killed = status.signaled && status.signal == c.signal;
    EXPECT_TRUE(c.ending == Ending::Polite ? polite : killed)
        << "exited " << status.exited << " with " << status.code << ", signal " << status.signal;
    expectNothingLeft();
}

const EndingCase endingCases[] = {
    {"Hup", SIGHUP, Ending::Polite},
    {"Quit", SIGQUIT, Ending::Killed},
    {"Kill", SIGKILL, Ending::Killed},
    {"Term", SIGTERM, Ending::Polite},
    {"Int", SIGINT, Ending::Polite},
};

INSTANTIATE_TEST_SUITE_P(Signals, SignalWithTheBoxUp, testing::ValuesIn(endingCases),
                         [](const testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// Closed from outside rather than answered.
struct OutsideCloseCase {
    const char* name;
    void (*close)(const XSession& session, XWindow window);
};

void PrintTo(const OutsideCloseCase& c, std::ostream* os)
{
    *os << c.name;
}

class BoxClosedFromOutside : public StartUpBox, public testing::WithParamInterface<OutsideCloseCase> {
};

// The close is the box's OK, once: the program goes on to end with 1 as
// when the box is answered, and the box is neither drawn again by another
// of SDL's ways nor reported as never shown.
TEST_P(BoxClosedFromOutside, CountsAsItsAnswerOnce)
{
    GetParam().close(session, box);

    expectExitCode(1);
    expectNothingLeft();
    EXPECT_EQ(output().find("Could not find textures!"), std::string::npos)
        << "the box was reported as never shown";
}

const OutsideCloseCase outsideCloseCases[] = {
    // What a window manager sends for the close button.
    {"WindowManagerClose", closeWindow},
    // The window destroyed under the box's process (xdotool windowclose).
    {"WindowDestroyed",
     [](const XSession& session, XWindow window) {
         const ExitStatus closed = waitExit(
             spawnProgram({"xdotool", "windowclose", std::to_string(window)}, "", {"DISPLAY=" + session.display}),
             ENDING);
         EXPECT_TRUE(closed.exited && closed.code == 0) << "xdotool windowclose failed";
     }},
};

INSTANTIATE_TEST_SUITE_P(Closes, BoxClosedFromOutside, testing::ValuesIn(outsideCloseCases),
                         [](const testing::TestParamInfo<OutsideCloseCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
