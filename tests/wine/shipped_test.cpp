// The shipped file itself, the 32-bit build, under Wine on a private X
// server: a smoke set of its window and entry screen, a 9 typed, converted
// and shown as 100 until Escape, and the box for a missing texture. It runs
// natively where this machine runs 32-bit programs, and elsewhere through
// the emulator that scripts/test registers for them (qemu-i386-static),
// started by the 64-bit loader in the Wine tests' prefix, whose 32-bit half
// wine_prefix made. The entry that hands i386 programs to the emulator is
// switched on for this run only: the other Wine tests, and the package
// tests' fresh prefixes, stay at full speed. Emulated, a start
// takes two minutes or more and a frame may be slow on a loaded machine:
// the program starts once for the window and the whole session, while the
// one without a texture starts too, keys are held down until the program
// has taken them, and each time limit follows the speed of a frame
// measured here.
#include "app/startup.h"
#include "testkit/screens.h"
#include "testkit/wine.h"
#include "testkit/xdrive.h"
#include "tests/support/picture_checks.h"
#include "tests/support/support.h"
#include "tests/wine/winerun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <utility>

#include <signal.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const std::string title = PROGRAM_TITLE;

// Before the first frame nothing can be measured: a start through the
// emulator took 1.5 minutes on a quiet machine and 8 on one loaded fivefold.
constexpr Milliseconds startTimeout = 12min;
// The shortest wait once a frame has been timed, for a machine that is fast.
constexpr Milliseconds shortestWait = 30s;
// The program with the whole set starts this long after the one without a
// texture, or once that one's box is answered if that is sooner: set up
// while the box holds the system's foreground, its DirectInput mouse would
// fail and it would end at once (it is then started again). Emulated, the
// two starts run side by side, and the box is answered seconds after it
// shows.
constexpr Milliseconds secondStart = 20s;
// A digit flies in for 51 frames before it comes to rest.
constexpr int flightFrames = 51;
// 9 takes four subtractions, which draw four calculating frames, and its
// base-3 digits are 100.
const char* const digit = "9";
const char* const ternary = "100";
constexpr int calculatingPasses = 4;

const WineChoice& shipped()
{
    static const WineChoice choice = chooseShippedWine(ORVANEL_WIN32_PROGRAM, ORVANEL_WIN64_PROGRAM);
    return choice;
}

// The probe runs at full speed: the build of the prefix's own kind, asking
// the same wineserver.
std::string probeProgram()
{
    const char* build = shipped().prefixBits == 64 ? ORVANEL_WIN64_PROGRAM : ORVANEL_WIN32_PROGRAM;
    return (fs::path(build).parent_path() / "winprobe.exe").string();
}

struct ProgramRun {
    std::string folder;
    pid_t pid = -1;
};

// The whole set shares one X server and the program started with it; the
// tests take it in their order.
struct Shared {
    std::string unready; // why the program cannot be started: the emulator or the prefix
    bool switchedOn = false;
    XSession session;
    bool up = false;
    ProgramRun missing; // without end.qtx, the last file read; started first
    ProgramRun program; // the whole texture set
    Clock::time_point started; // the latest start: the box program's, then the program's
    bool restarted = false;
    XWindow window = 0;
    Milliseconds frame{0}; // a frame's time, once measured
};

Shared* shared = nullptr;

class ShippedProgram : public testing::Test {
protected:
    static std::vector<std::string> environment()
    {
        return wineEnvironment(shipped(), winePrefixFor(ORVANEL_WINEPREFIX, shipped()), shared->session.display);
    }

    static ProgramRun start(const std::vector<std::string>& without)
    {
        ProgramRun run;
        run.folder = textureFolder(without);
        run.pid = spawnProgram({shipped().loader, shipped().file}, run.folder, environment());
        return run;
    }

    static void SetUpTestSuite()
    {
        std::printf("Shipped program: %s\n", shipped().reason.c_str());
        shared = new Shared;
        if (!shipped().runs)
            return;
        shared->unready = switchEmulator(shipped(), true);
        shared->switchedOn = shared->unready.empty() && !shipped().emulatorEntry.empty();
        if (shared->switchedOn)
            std::printf("Switched %s on for this run\n", shipped().emulatorEntry.c_str());
        const std::string prefix = winePrefixFor(ORVANEL_WINEPREFIX, shipped());
        if (shared->unready.empty() && shipped().prefixBits == 64 && !has32BitHalf(prefix))
            shared->unready = "the prefix " + prefix + " has no 32-bit half (wine_prefix makes it)";
        if (!shared->unready.empty())
            return;
        shared->up = startXvfb(&shared->session);
        if (!shared->up)
            return;
        shared->missing = start({"end.qtx"});
        shared->started = Clock::now();
    }

    // The program with the whole set, started once `secondStart` has passed
    // or `now` is set.
    static void startProgram(bool now)
    {
        if (shared->program.pid < 0 && (now || Clock::now() - shared->started >= secondStart)) {
            shared->started = Clock::now();
            shared->program = start({});
        }
    }

    static void TearDownTestSuite()
    {
        for (ProgramRun* run : {&shared->program, &shared->missing}) {
            if (run->pid > 0 && isRunning(run->pid))
                kill(run->pid, SIGKILL);
            if (run->pid > 0)
                waitExit(run->pid, 10s);
            if (!run->folder.empty())
                fs::remove_all(run->folder);
        }
        if (shared->up) {
            waitExit(spawnProgram({shipped().server, "-k"}, "", environment()), 60s);
            waitExit(spawnProgram({shipped().server, "-w"}, "", environment()), 60s);
            stopXvfb(&shared->session);
        }
        if (shared->switchedOn) {
            const std::string failure = switchEmulator(shipped(), false);
            std::printf("%s\n", failure.empty() ? ("Switched " + shipped().emulatorEntry + " off").c_str()
                                                 : failure.c_str());
        }
        delete std::exchange(shared, nullptr);
    }

    void SetUp() override
    {
        RecordProperty("windows_program", shipped().reason);
        ASSERT_TRUE(shipped().runs) << shipped().reason;
        ASSERT_EQ(shared->unready, "");
        ASSERT_TRUE(shared->up) << "no X server";
    }

    static double secondsSince(Clock::time_point then)
    {
        return std::chrono::duration<double>(Clock::now() - then).count();
    }

    // The program's window once it shows the entry screen; 0 when it did
    // not, or when the program ended first.
    static XWindow entryScreenShown()
    {
        auto ended = [] { return !isRunning(shared->program.pid); };
        const XWindow window = pollUntil([] { return findWindowByTitle(shared->session, title, 1s); },
                                         [&](XWindow w) { return w != 0 || ended(); }, startTimeout, 1s);
        if (!window)
            return 0;
        const RgbImage expected = referenceEntryScreen();
        const RgbImage shown = pollUntil([&] { return grabWindow(shared->session, window); },
                                         [&](const RgbImage& p) { return meanDifference(p, expected) < 1.0 || ended(); },
                                         startTimeout, 500ms);
        if (meanDifference(shown, expected) < 1.0)
            return window;
        if (!ended())
            ADD_FAILURE() << "the entry screen never showed; last seen in " << savePicture(shown, "shipped-entry");
        return 0;
    }

    // The program's window, once it shows the entry screen; 0 when it never did.
    static XWindow awaitEntryScreen()
    {
        if (shared->window)
            return shared->window;
        startProgram(true);
        const XWindow window = entryScreenShown();
        if (window) {
            std::printf("The entry screen showed %.0f s after the start\n", secondsSince(shared->started));
            shared->window = window;
            return window;
        }
        if (isRunning(shared->program.pid))
            return 0;
        // Ending with 1 is how its start-up fails, as where its input cannot
        // be set up; once is allowed for that, anything else is a fault.
        const ExitStatus status = waitExit(std::exchange(shared->program.pid, -1), 10s);
        if (!status.exited || status.code != 1 || shared->restarted) {
            ADD_FAILURE() << "the program ended at its start with "
                          << (status.exited ? "exit code " + std::to_string(status.code)
                                            : "signal " + std::to_string(status.signal));
            return 0;
        }
        std::printf("The program ended with 1 at its start, as where its input cannot be set up; started again\n");
        shared->restarted = true;
        return awaitEntryScreen();
    }

    // The wait for `frames` frames at the measured speed, with room for a
    // machine that slows down meanwhile.
    static Milliseconds framesWait(int frames)
    {
        return std::max(shortestWait, Milliseconds(shared->frame * frames * 4));
    }

    // The key pressed and left down in the program's window, which has the focus.
    static void holdKey(const char* key)
    {
        focusWindow(shared->session, shared->window);
        setKey(shared->session, key, true);
    }

    // Grabs the window until `matches` holds or `timeout` runs out; the last picture.
    template <typename Matches>
    static RgbImage awaitWindow(Matches matches, Milliseconds timeout)
    {
        return pollUntil([] { return grabWindow(shared->session, shared->window); }, matches, timeout, 100ms);
    }
};

// First, so that the box is gone before the other program takes keys: it
// would take them, and the foreground that the other program's mouse needs.
TEST_F(ShippedProgram, MissingTextureShowsTheBoxAndEndsWithOne)
{
    ASSERT_GT(shared->missing.pid, 0);
    // No caption given: the system's own, "Error".
    const auto facts = pollUntil(
        [&] {
            startProgram(false);
            return probeWindows(shipped(), probeProgram(), environment(), "box", "Error", 120s);
        },
        [](const std::map<std::string, std::string>& f) { return !f.empty() || !isRunning(shared->missing.pid); },
        startTimeout, 1s);
    ASSERT_FALSE(facts.empty()) << "no message box";
    EXPECT_EQ(facts.at("text"), "Could not find textures!");
    EXPECT_EQ(facts.at("buttons"), "OK");
    EXPECT_TRUE(isRunning(shared->missing.pid)) << "the box must stay until answered";
    ASSERT_TRUE(answerMessageBox(shared->session, "Error", 120s));
    const ExitStatus status = waitExit(std::exchange(shared->missing.pid, -1), 120s);
    ASSERT_TRUE(status.exited) << "still running after the box was answered";
    EXPECT_EQ(status.code, 1);
}

TEST_F(ShippedProgram, WindowHasItsTitleFrameAndClientAreaAndShowsTheEntryScreen)
{
    ASSERT_NE(awaitEntryScreen(), 0u) << "no entry screen in a window titled \"" << title << "\"";
    const auto facts = pollUntil(
        [&] { return probeWindows(shipped(), probeProgram(), environment(), "window", title, 120s); },
        [](const std::map<std::string, std::string>& f) { return !f.empty(); }, 120s, 500ms);
    expectProgramWindow(facts, windowGeometry(shared->session, shared->window));
}

TEST_F(ShippedProgram, DigitTypedIsConvertedAndShownUntilEscape)
{
    ASSERT_NE(awaitEntryScreen(), 0u);
    const RgbImage empty = referenceEntryScreen();
    const RgbImage typed = referenceEntryScreen(digit);
    // Where the time goes, for the figures.
    const Clock::time_point begun = Clock::now();
    auto note = [&](const char* what) { std::printf("%5.1f s: %s\n", secondsSince(begun), what); };

    // Held until the program takes it; from its first frame to its rest, a
    // frame's time.
    holdKey(digit);
    const RgbImage taken =
        awaitWindow([&](const RgbImage& p) { return meanDifference(p, empty) >= 1.0; }, startTimeout);
    const Clock::time_point flying = Clock::now();
    setKey(shared->session, digit, false);
    ASSERT_GE(meanDifference(taken, empty), 1.0) << "the " << digit << " was never taken";
    note("the 9 taken");
    const RgbImage landed =
        awaitWindow([&](const RgbImage& p) { return meanDifference(p, typed) < 1.0; }, startTimeout);
    ASSERT_LT(meanDifference(landed, typed), 1.0) << "seen in " << savePicture(landed, "shipped-entry-9");
    shared->frame = std::chrono::duration_cast<Milliseconds>((Clock::now() - flying) / flightFrames);
    std::printf("A frame takes about %lld ms here\n", static_cast<long long>(shared->frame.count()));

    holdKey("Return");
    const RgbImage sliding =
        awaitWindow([&](const RgbImage& p) { return meanDifference(p, typed) >= 1.0; }, framesWait(10));
    setKey(shared->session, "Return", false);
    ASSERT_GE(meanDifference(sliding, typed), 1.0) << "Enter was never taken";
    note("Enter taken");

    // The slide, the calculating frames and their hold of three seconds.
    const RgbImage calculating = referenceCalculatingScreen(calculatingPasses);
    const RgbImage held = awaitWindow([&](const RgbImage& p) { return meanDifference(p, calculating) < 1.0; },
                                      framesWait(flightFrames + calculatingPasses));
    EXPECT_LT(meanDifference(held, calculating), 1.0) << "seen in " << savePicture(held, "shipped-calculating");
    note("the calculating screen");

    const std::map<char, RgbImage> glyphs = resultGlyphs();
    const RgbImage expected = referenceResultScreen(ternary);
    const RgbImage result = awaitWindow(
        [&](const RgbImage& p) { return !isRunning(shared->program.pid) || showsResult(p, expected, glyphs, ternary); },
        3s + framesWait(2 * flightFrames));
    expectResult(result, expected, glyphs, ternary, "shipped-result");
    note("the result");

    holdKey("Escape");
    const ExitStatus status = waitExit(std::exchange(shared->program.pid, -1), framesWait(10));
    setKey(shared->session, "Escape", false);
    ASSERT_TRUE(status.exited) << "still running after Escape";
    EXPECT_EQ(status.code, 0);
    note("ended");
}

} // namespace
