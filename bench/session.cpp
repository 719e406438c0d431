#include "bench/session.h"

#include <unistd.h>

#include <thread>

namespace {

// The first swap that follows a frameless stretch of at least 2.5 s: the
// calculating hold is the only one.
size_t firstSwapAfterHold(const std::vector<SwapLogRecord>& log)
{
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

} // namespace

bool typeKeys(VirtualDisplay& display, const std::vector<std::string>& keys)
{
    if (runOnDisplay("xdotool search --sync --name '^Orvanel' windowfocus --sync >/dev/null 2>&1", display) != 0)
        return false;
    // Typed through XTest to whatever has the focus, not to a window named
    // here: a key let go after the window has gone must still come up, or it
    // stays down in the server for the next session.
    std::string command = "xdotool";
    for (const std::string& key : keys)
        command += " keydown " + key + " sleep 0.1 keyup " + key + " sleep 0.1";
    return runOnDisplay(command + " >/dev/null 2>&1", display) == 0;
}

Session runSession(VirtualDisplay& display, const std::string& digits)
{
    const std::string logPath = "/tmp/orvanel-session-" + std::to_string(getpid()) + ".log";
    const Launch program = {ORVANEL_PROGRAM,
                            {},
                            ORVANEL_TEXTURE_DIR,
                            {"LD_PRELOAD=" + std::string(SWAPLOG_LIBRARY), "ORVANEL_BENCH_LOG=" + logPath}};
    display.waitUntilBlank();
    const pid_t pid = start(program, display);
    Session session = {};
    session.exitCode = -1;
    auto waitFor = [&](auto done, double seconds) {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        while (Clock::now() < end) {
            session.log = readSwapLog(logPath);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    std::vector<std::string> keys;
    for (char d : digits)
        keys.push_back(std::string(1, d));
    keys.push_back("Return");
    if (!waitFor([&] { return !swapTimes(session.log).empty(); }, 20))
        session.failure = "no first frame";
    else if (!typeKeys(display, keys))
        session.failure = "typing the number failed";
    else if (!waitFor([&] { return (session.firstResultSwap = firstSwapAfterHold(session.log)) != 0; }, 30))
        session.failure = "no result frame after a hold";
    if (session.failure) {
        session.usage = stop(pid);
    } else {
        typeKeys(display, {"Escape"});
        session.exitCode = awaitExit(pid, &session.usage, 10);
        if (session.exitCode == -1)
            session.failure = "Escape did not end the program";
        else if (session.exitCode != 0)
            session.failure = "the program ended with a code other than 0";
    }
    session.log = readSwapLog(logPath);
    std::remove(logPath.c_str());
    return session;
}
