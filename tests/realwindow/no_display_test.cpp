// The program started where there is no display to show its window on:
// it says so and ends, never running unseen.
#include "testkit/tempdir.h"
#include "testkit/xdrive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const Milliseconds ENDING(10000);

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

} // namespace
