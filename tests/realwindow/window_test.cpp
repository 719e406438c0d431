// The program itself in a real window on Xvfb: its window, the close from
// the window system, a quit signal on the entry screen, and the start-up
// failure box.
#include "tests/realwindow/xsession.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

const char* const TITLE = "Orvanel  By: Ravilo  QX27";
const Milliseconds STARTUP(20000);
const Milliseconds ENDING(10000);

class RealWindow : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvanel-window-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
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
        XWindow window = findWindowByTitle(session, TITLE, STARTUP);
        EXPECT_NE(window, 0) << "no window titled \"" << TITLE << "\"";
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
    EXPECT_FALSE(windowWithTitleExists(session, TITLE));
}

// SIGTERM is a quit message: the entry ends with nothing typed, 0 is
// converted without a calculating frame, and after the hold the result
// screen waits, since the quit was already taken.
class QuitOnEntry : public RealWindow, public testing::WithParamInterface<bool> {};

TEST_P(QuitOnEntry, SubmitsTheEntryAndTheResultScreenWaits)
{
    const bool byEscape = GetParam();
    startProgram(ORVANEL_TEXTURE_DIR);
    XWindow window = entryScreen();
    ASSERT_NE(window, 0);
    RgbImage entry = grabWindow(session, window);

    ASSERT_EQ(kill(program, SIGTERM), 0);

    ASSERT_TRUE(waitForChange(session, window, entry, Milliseconds(15000)))
        << "the result screen never came";
    std::this_thread::sleep_for(Milliseconds(500));
    ASSERT_TRUE(isRunning(program)) << "the quit ended the process";
    savePng(grabWindow(session, window), scratch + "/result.png");

    if (byEscape) {
        focusWindow(session, window);
        typeKey(session, "Escape");
    } else {
        closeWindow(session, window);
    }
    expectExitCode(0);
}

INSTANTIATE_TEST_SUITE_P(EndedBy, QuitOnEntry, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Escape" : "Close"; });

TEST_F(RealWindow, MissingTexturesShowTheBoxAndEndWithOne)
{
    startProgram(scratch); // a folder without the texture set
    EXPECT_NE(findWindowByTitle(session, TITLE, STARTUP), 0);

    ASSERT_TRUE(answerMessageBox(session, "Error", STARTUP)) << "no box titled \"Error\"";

    expectExitCode(1);
}

TEST_F(RealWindow, CloseWhileTheBoxIsUpEndsWithZeroAndTakesTheBoxDown)
{
    startProgram(scratch);
    XWindow window = findWindowByTitle(session, TITLE, STARTUP);
    ASSERT_NE(window, 0);
    ASSERT_NE(findWindowByTitle(session, "Error", STARTUP), 0) << "no box titled \"Error\"";

    // The box has no owner: the program's window still takes messages.
    closeWindow(session, window);

    expectExitCode(0);
    bool boxGone = false;
    for (int tries = 0; tries < 100 && !boxGone; ++tries) {
        boxGone = !windowWithTitleExists(session, "Error");
        std::this_thread::sleep_for(Milliseconds(20));
    }
    EXPECT_TRUE(boxGone) << "the box outlived the program";
}

} // namespace
