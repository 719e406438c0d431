/*
 * Drives a program from outside through its window, its keyboard input and its swap log. A session
 * waits for a blank screen, starts the program with logging switched on through its environment,
 * and then goes from stage to stage by polling the log: first frame, typed number, first frame
 * after the hold, Escape. The first stage that fails names the failure and has the process
 * stopped. Either way the process is reaped before the log is read a last time and removed.
 */
#include "bench/benchrun.h"

#include "app/startup.h"
#include "testkit/session.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {


// The first swap that follows a frameless stretch of at least 2.5 s: the
// calculating hold is the only one.
size_t firstSwapAfterHold(const std::vector<SwapLogRecord>& log)
{
    // Negative until a swap has been seen, so the first swap is never compared. A match therefore
    // has an index of at least 1, which leaves 0 free to mean that there is none.
    int64_t previous = -1;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].kind != SWAPLOG_SWAP)
            continue;
        if (previous >= 0 && log[i].last - previous > 2500000000)
            return i;
        previous = log[i].last;
    }
    return 0;
}

int exitCodeOf(const ExitStatus& status)
{
    if (status.timedOut)
        return -1;
    // A death by signal becomes 128 plus its number, as shells report it: signal 9 gives 137.
    return status.exited ? status.code : 128 + status.signal;
}

} // namespace

BenchDisplay::BenchDisplay()
{
    if (!startXvfb(&x, 640, 480)) {
        std::fprintf(stderr, "no virtual display: Xvfb (package xvfb) did not start\n");
        std::exit(1);
    }
}

BenchDisplay::~BenchDisplay()
{
    stopXvfb(&x);
}

bool showsAnything(const BenchDisplay& display)
{
    // The windows open at (100, 100) and are 300 by 300.
    return screenShowsAnything(display.x, 500, 480);
}

void waitUntilBlank(const BenchDisplay& display)
{
    // Gives up after 5000 looks, at least five seconds, and returns even if something is still
    // showing.
    for (int i = 0; i < 5000 && showsAnything(display); ++i)
        std::this_thread::sleep_for(Milliseconds(1));
}

Launch swapLogged(const Launch& launch, const std::string& logPath)
{
    // Works on a copy, because callers pass the shared launch constants, which must stay without
    // the logging variables.
    Launch logged = launch;
    logged.environment.push_back("LD_PRELOAD=" + std::string(SWAPLOG_LIBRARY));
    logged.environment.push_back("ORVANEL_BENCH_LOG=" + logPath);
    return logged;
}

pid_t start(const Launch& launch, const BenchDisplay& display)
{
    std::vector<std::string> environment = x11Environment(display.x);
    environment.insert(environment.end(), launch.environment.begin(), launch.environment.end());
    const pid_t pid = spawnProgram(launch.argv, launch.folder, environment);
    if (pid < 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", launch.argv[0].c_str(), std::strerror(errno));
        std::exit(1);
    }
    return pid;
}

long stop(pid_t pid)
{
    return waitExit(pid, Milliseconds(0)).peakResidentKiB;
}

bool typeKeys(BenchDisplay& display, const std::vector<std::string>& keys)
{
    const XWindow window = findWindowByTitle(display.x, PROGRAM_TITLE, Milliseconds(20000));
    if (window == 0)
        return false;
    focusWindow(display.x, window);
    // Typed through XTest to whatever has the focus, not to a window named
    // here: a key let go after the window has gone must still come up, or it
    // stays down in the server for the next session.
    for (const std::string& key : keys) {
        typeKey(display.x, key, 100);
        // The entry screen acts on a key only when its code differs from the previous frame's. In
        // 999999999 each 9 therefore needs a frame with no key down before the next; at 20 ms a
        // frame, this pause spans about five.
        std::this_thread::sleep_for(Milliseconds(100));
    }
    return true;
}

Session runSession(BenchDisplay& display, const Launch& program, const std::string& digits,
                   const SessionWatch& watch)
{
    const std::string logPath = "/tmp/orvanel-session-" + std::to_string(getpid()) + ".log";
    waitUntilBlank(display);
    const pid_t pid = start(swapLogged(program, logPath), display);
    Session session = {};
    // Stands for sessions that fail before Escape, where no exit status is taken over.
    session.exitCode = -1;
    // The swap log, read about every 20 ms, with the benchmark's sample
    // beside each read.
    auto waitFor = [&](auto done, double seconds) {
        const auto grab = [&] {
            if (watch.sample)
                watch.sample(pid);
            return readSwapLog(logPath);
        };
        session.log = pollUntil(grab, done, Milliseconds(int(seconds * 1000)), Milliseconds(20));
        // Tested once more on the log just stored, which tells success from a timeout.
        return done(session.log);
    };
    if (!waitFor([](const std::vector<SwapLogRecord>& log) { return !swapTimes(log).empty(); }, 20))
        session.failure = "no first frame";
    else if (!typeKeys(display, keysymsTyping(digits)))
        session.failure = "typing the number failed";
    else if (!waitFor([&](const std::vector<SwapLogRecord>& log) {
                 return (session.firstResultSwap = firstSwapAfterHold(log)) != 0;
             }, 30))
        session.failure = "no result frame after a hold";
    if (session.failure) {
        session.peakResidentKiB = stop(pid);
    } else {
        // The condition is never met, so this lasts the full resultSeconds while sampling goes on.
        if (watch.resultSeconds > 0)
            waitFor([](const std::vector<SwapLogRecord>&) { return false; }, watch.resultSeconds);
        typeKeys(display, {stepShowing(Shown::ended).keysym});
        const ExitStatus status = waitExit(pid, Milliseconds(10000));
        session.peakResidentKiB = status.peakResidentKiB;
        session.exitCode = exitCodeOf(status);
        if (session.exitCode == -1)
            session.failure = "Escape did not end the program";
        else if (session.exitCode != 0)
            session.failure = "the program ended with a code other than 0";
    }
    // Read again after the process has gone, to include the frames logged since the last poll.
    session.log = readSwapLog(logPath);
    std::remove(logPath.c_str());
    return session;
}
