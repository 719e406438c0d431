// The program's frame pacing in a real window, with our sleeping clock reads:
// the entry screen still presents a frame every 20 ms. The frames are counted
// from the swap-logging interposer's record of the program's own swaps.
#include "app/startup.h"
#include "testkit/swaplog.h"
#include "testkit/tempdir.h"
#include "testkit/xdrive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

const Milliseconds STARTUP(20000);
constexpr double SPAN_MS = 3000;

TEST(RealWindowPacing, EntryScreenPresentsAFrameEveryTwentyMilliseconds)
{
    const std::string scratch = makeTempDir();
    const std::string logPath = scratch + "/swaps.log";

    XSession session;
    ASSERT_TRUE(startXvfb(&session));
    std::vector<std::string> environment = x11Environment(session);
    environment.push_back("LD_PRELOAD=" + std::string(SWAPLOG_LIBRARY));
    environment.push_back("ORVANEL_BENCH_LOG=" + logPath);
    const pid_t program = spawnProgram({ORVANEL_PROGRAM}, ORVANEL_TEXTURE_DIR, environment, scratch + "/output.txt");
    ASSERT_GT(program, 0);

    const XWindow window = findWindowByTitle(session, PROGRAM_TITLE, STARTUP);
    EXPECT_NE(window, 0) << "no window titled \"" << PROGRAM_TITLE << "\"";
    if (window != 0) {
        EXPECT_TRUE(waitForPicture(session, window, STARTUP)) << "the entry screen never drew";
        // A second more than the span, so that the span lies whole in the log.
        std::this_thread::sleep_for(Milliseconds(int(SPAN_MS) + 1000));
        closeWindow(session, window);
    }
    const ExitStatus status = waitExit(program, Milliseconds(10000));
    stopXvfb(&session);

    const std::vector<double> swaps = swapTimes(readSwapLog(logPath), true);
    std::filesystem::remove_all(scratch);
    EXPECT_TRUE(status.exited && status.code == 0) << "the program did not end with 0 on the close box";
    ASSERT_GE(swaps.size(), 2u) << "no frames in the swap log";

    // The frames handed over within SPAN_MS from the first one. A frame is
    // never handed over sooner than 20 ms after the one before; on a busy
    // machine frames can come late, so the lower bound has slack.
    const double from = swaps.front();
    int frames = 0;
    for (double t : swaps)
        frames += t >= from && t < from + SPAN_MS;
    ASSERT_GT(swaps.back(), from + SPAN_MS) << "the program drew for less than the span";
    std::printf("%d frames handed over in %.0f ms\n", frames, SPAN_MS);
    EXPECT_LE(frames, int(SPAN_MS / 20) + 1) << "frames came faster than one every 20 ms";
    EXPECT_GE(frames, int(SPAN_MS / 25)) << "frames came slower than one every 25 ms on average";
}

} // namespace
