// Processor share, side by side in one run: the share of one core that a
// program takes (user and system time of all its threads, from
// /proc/PID/stat) on the entry screen, during the calculating hold and on
// the result screen, for the program and for its build that spins; beside
// them the yardstick drawing its textured entry frame every 20 ms with a
// sleeping wait, and the Windows program on its entry screen under Wine,
// which spins on the system's clock.
//
// The entry screens are measured as a user runs the programs, for the
// given seconds after their first frame has settled. The hold and the result
// screen are measured in whole sessions of 999,999,999 under the
// swap-logging interposer, whose log says when the hold began and ended:
// the hold lasts 3 s, so its row adds up the holds of all sessions, and the
// result screen's row adds up the given seconds spread over them. The
// yardstick runs under the interposer too, which shows that it drew its
// frames.
//
//   build/bench/cpu_bench [seconds] [sessions]     (defaults 10 and 4)
#include "bench/benchrun.h"
#include "testkit/wine.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

namespace {

int64_t nowNs()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// User and system time of the process so far, all its threads; none when it
// has gone.
std::optional<double> cpuSeconds(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(file, stat))
        return {};
    // The name in parentheses may hold blanks; the fields after it begin
    // with the state, field 3; utime and stime are fields 14 and 15.
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string field;
    for (int i = 3; i < 14 && fields >> field; ++i) {
    }
    long long utime = 0, stime = 0;
    if (!(fields >> utime >> stime))
        return {};
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

struct Sample {
    int64_t ns;
    double cpu;
};

std::optional<Sample> sample(pid_t pid)
{
    const std::optional<double> cpu = cpuSeconds(pid);
    if (!cpu)
        return {};
    return Sample{nowNs(), *cpu};
}

// Processor seconds over wall seconds, added up over stretches.
struct Share {
    double cpu = 0;
    double wall = 0;
    int stretches = 0;

    void add(const Sample& from, const Sample& to)
    {
        cpu += to.cpu - from.cpu;
        wall += double(to.ns - from.ns) / 1e9;
        ++stretches;
    }
    double percent() const { return wall > 0 ? 100 * cpu / wall : 0; }
};

// The share over the stretch from `from` to `to` (monotonic nanoseconds),
// as far as samples were taken within it.
void addStretch(Share* share, const std::vector<Sample>& samples, int64_t from, int64_t to)
{
    const Sample* first = nullptr;
    const Sample* last = nullptr;
    for (const Sample& s : samples) {
        if (s.ns < from || s.ns > to)
            continue;
        if (!first)
            first = &s;
        last = &s;
    }
    if (first && last != first)
        share->add(*first, *last);
}

// Starts the program once the screen is blank and waits for its first
// frame, at most startSeconds, and then `settle` seconds more; whether the
// frame came.
bool startShown(BenchDisplay& display, const Launch& launch, int startSeconds, double settle, pid_t* pid)
{
    waitUntilBlank(display);
    *pid = start(launch, display);
    bool shown = false;
    for (int wait = 0; wait < startSeconds * 100 && !(shown = showsAnything(display)); ++wait)
        std::this_thread::sleep_for(Milliseconds(10));
    std::this_thread::sleep_for(Milliseconds(int(settle * 1000)));
    return shown;
}

// A program that shows a frame and goes on as it is: its share over
// `seconds` once its first frame has been on screen for a second. False,
// saying why, when it shows no frame or ends.
bool idleShare(BenchDisplay& display, const Launch& launch, double seconds, Share* share)
{
    pid_t pid = -1;
    const bool shown = startShown(display, launch, 20, 1, &pid);
    const std::optional<Sample> from = sample(pid);
    std::this_thread::sleep_for(Milliseconds(int(seconds * 1000)));
    const std::optional<Sample> to = sample(pid);
    const bool running = isRunning(pid);
    stop(pid);
    if (!shown || !from || !to || !running) {
        std::fprintf(stderr, "cpu_bench: %s %s\n", launch.argv[0].c_str(),
                     shown ? "ended while it was measured" : "showed no frame");
        return false;
    }
    share->add(*from, *to);
    return true;
}

// One session of 999,999,999 that stays resultSeconds on the result screen:
// its hold and its result screen added to the shares.
bool sessionShare(BenchDisplay& display, const Launch& program, double resultSeconds, Share* hold, Share* result)
{
    std::vector<Sample> samples;
    SessionWatch watch;
    watch.sample = [&](pid_t pid) {
        if (const std::optional<Sample> s = sample(pid))
            samples.push_back(*s);
    };
    watch.resultSeconds = resultSeconds;
    const Session session = runSession(display, program, "999999999", watch);
    if (session.exitCode != 0 || session.firstResultSwap == 0 || samples.empty()) {
        std::fprintf(stderr, "cpu_bench: the session of %s did not run through: %s\n", program.argv[0].c_str(),
                     session.failure ? session.failure : "no hold in its log");
        return false;
    }
    // From the last calculating frame on screen to the first result frame
    // handed over: the conversion, which draws its frames as it starts
    // (nine nines take about 140 ms of processor time), then the wait.
    const size_t first = session.firstResultSwap;
    size_t before = first;
    while (before > 0 && session.log[--before].kind != SWAPLOG_SWAP) {
    }
    addStretch(hold, samples, session.log[before].last, session.log[first].first);
    addStretch(result, samples, session.log[first].last, samples.back().ns);
    return true;
}

// Frames the yardstick presented while it was measured, from its log.
std::vector<double> yardstickPeriods(const std::string& logPath)
{
    const std::vector<double> swaps = swapTimes(readSwapLog(logPath));
    std::vector<double> periods;
    for (size_t i = 1; i < swaps.size(); ++i)
        periods.push_back(swaps[i] - swaps[i - 1]);
    return periods;
}

#ifdef ORVANEL_WINEPREFIX
// The processes that Wine started for the prefix besides the program
// (wineserver, services, explorer and the like), known by their environment.
std::vector<pid_t> wineHelpers(const std::string& prefix, pid_t program)
{
    std::vector<pid_t> helpers;
    const std::string wanted = "WINEPREFIX=" + prefix;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = pid_t(std::stol(name));
        std::ifstream environ(entry.path() / "environ");
        std::string variable;
        while (pid != program && std::getline(environ, variable, '\0')) {
            if (variable == wanted) {
                helpers.push_back(pid);
                break;
            }
        }
    }
    return helpers;
}

// The Windows program on its entry screen under Wine; Wine's own processes
// of the prefix apart. Says why when it cannot run.
void wineShare(BenchDisplay& display, double seconds)
{
    const WineChoice choice = chooseWine(ORVANEL_WIN32_PROGRAM, ORVANEL_WIN64_PROGRAM);
    if (!choice.runs) {
        std::printf("  Windows program under Wine: not measured: %s\n", choice.reason.c_str());
        return;
    }
    const std::string prefix = winePrefixFor(ORVANEL_WINEPREFIX, choice);
    if (!std::filesystem::exists(prefix + "/system.reg")) {
        std::printf("  Windows program under Wine: not measured: no prefix %s (make it with `ctest --test-dir build "
                    "-R wine_prefix`)\n",
                    prefix.c_str());
        return;
    }
    const std::vector<std::string> environment = wineEnvironment(choice, prefix, display.x.display);
    const Launch program = {{choice.loader, choice.file}, ORVANEL_TEXTURE_DIR, environment};
    Share share, helpers;
    pid_t pid = -1;
    const bool shown = startShown(display, program, 120, 2, &pid);
    const std::vector<pid_t> wine = wineHelpers(prefix, pid);
    auto helperCpu = [&] {
        double cpu = 0;
        for (pid_t helper : wine)
            cpu += cpuSeconds(helper).value_or(0);
        return cpu;
    };
    const std::optional<Sample> from = sample(pid);
    const double helpersFrom = helperCpu();
    std::this_thread::sleep_for(Milliseconds(int(seconds * 1000)));
    const std::optional<Sample> to = sample(pid);
    const double helpersTo = helperCpu();
    stop(pid);
    waitExit(spawnProgram({choice.server, "-k"}, "", environment), Milliseconds(60000));
    waitExit(spawnProgram({choice.server, "-w"}, "", environment), Milliseconds(60000));
    if (!shown || !from || !to) {
        std::printf("  Windows program under Wine: not measured: it %s\n",
                    shown ? "ended while it was measured" : "showed no frame within 120 s");
        return;
    }
    share.add(*from, *to);
    helpers.add({from->ns, helpersFrom}, {to->ns, helpersTo});
    std::printf("  Windows program under Wine, entry screen, %.1f s: %.1f %% (Wine's own %zu processes: %.1f %%)\n"
                "    %s\n",
                share.wall, share.percent(), wine.size(), helpers.percent(), choice.reason.c_str());
}
#endif

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    const int sessions = argc > 2 ? std::atoi(argv[2]) : 4;
    BenchDisplay display;

    // The yardstick before and after the programs, in case the machine's
    // load changed meanwhile; the ratios are against both together.
    const std::string yardstickLog = "/tmp/orvanel-cpu-" + std::to_string(getpid()) + ".log";
    const Launch yardstick = swapLogged(redrawingYardstick, yardstickLog);
    Share yardstickRuns[2];
    std::vector<double> periods[2];
    auto measureYardstick = [&](int run) {
        const bool measured = idleShare(display, yardstick, seconds, &yardstickRuns[run]);
        periods[run] = yardstickPeriods(yardstickLog);
        std::remove(yardstickLog.c_str());
        return measured;
    };
    if (!measureYardstick(0))
        return 1;
    Share entry[std::size(programBuilds)], hold[std::size(programBuilds)], result[std::size(programBuilds)];
    for (size_t b = 0; b < std::size(programBuilds); ++b) {
        if (!idleShare(display, *programBuilds[b].launch, seconds, &entry[b]))
            return 1;
    }
    for (int i = 0; i < sessions; ++i) {
        for (size_t b = 0; b < std::size(programBuilds); ++b) {
            if (!sessionShare(display, *programBuilds[b].launch, seconds / sessions, &hold[b], &result[b]))
                return 1;
        }
    }
    if (!measureYardstick(1))
        return 1;
    Share yardstickShare = yardstickRuns[0];
    yardstickShare.cpu += yardstickRuns[1].cpu;
    yardstickShare.wall += yardstickRuns[1].wall;

    std::printf("Share of one core, user and system time of all threads (/proc/PID/stat; Xvfb, llvmpipe):\n");
    for (int run = 0; run < 2; ++run) {
        std::printf("  yardstick %s, its entry frame every 20 ms with a sleeping wait, %.1f s: %.1f %% (%zu frames, "
                    "median period %.2f ms)\n",
                    run == 0 ? "first" : "last ", yardstickRuns[run].wall, yardstickRuns[run].percent(),
                    periods[run].size(), median(periods[run]));
    }
    std::printf("  %-44s", "");
    for (const Build& build : programBuilds)
        std::printf(" %9s %9s", build.name, "/ yard");
    std::printf("\n");
    const struct {
        const char* what;
        const Share* shares;
    } rows[] = {{"entry screen", entry}, {"calculating hold", hold}, {"result screen", result}};
    for (const auto& [what, shares] : rows) {
        char label[64];
        std::snprintf(label, sizeof label, "%s, %.1f s in %d stretch%s", what, shares[0].wall, shares[0].stretches,
                      shares[0].stretches == 1 ? "" : "es");
        std::printf("  %-44s", label);
        for (size_t b = 0; b < std::size(programBuilds); ++b)
            std::printf(" %7.1f %% %9.2f", shares[b].percent(), shares[b].percent() / yardstickShare.percent());
        std::printf("\n");
    }
    std::printf("  (target: the paced entry screen at most 10 %% of one core and at most 1.5 times the yardstick)\n");
#ifdef ORVANEL_WINEPREFIX
    wineShare(display, seconds);
#else
    std::printf("  Windows program under Wine: not measured: this build has no Windows program or no Wine tests\n");
#endif
    return 0;
}
