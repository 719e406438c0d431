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
        if (previous >= 0 && log[i].first - previous > 2500000000)
            return i;
        previous = log[i].first;
    }
    return 0;
}

} // namespace

bool typeKeys(VirtualDisplay& display, const std::vector<std::string>& keys)
{
    std::string command = "xdotool search --sync --name '^Orvanel' windowfocus --sync";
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
    const bool shown = waitFor([&] { return !swapTimes(session.log).empty(); }, 20);
    std::vector<std::string> keys;
    for (char d : digits)
        keys.push_back(std::string(1, d));
    keys.push_back("Return");
    if (shown && typeKeys(display, keys) &&
        waitFor([&] { return (session.firstResultSwap = firstSwapAfterHold(session.log)) != 0; }, 30)) {
        // xdotool fails once the window it types into has gone: the program
        // ending on Escape is what counts.
        typeKeys(display, {"Escape"});
        session.exitCode = awaitExit(pid, &session.usage, 10);
    } else {
        session.usage = stop(pid);
    }
    session.log = readSwapLog(logPath);
    std::remove(logPath.c_str());
    return session;
}
