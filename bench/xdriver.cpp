/*
 * Runs programs on a private Xvfb server and turns what they leave behind into figures. A
 * VirtualDisplay must exist first, because start and runOnDisplay take the display name from it.
 * Each pid that start returns has to be reaped once, either by stop or by awaitExit, which falls
 * back on stop at its timeout. The remaining functions read a swap log into records, pick times
 * out of them and reduce samples to percentiles.
 */
#include "bench/xdriver.h"
#include "bench/swaplog.h"

#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

VirtualDisplay::VirtualDisplay()
{
    int ready[2];
    if (pipe(ready) != 0)
        throw std::runtime_error("pipe");
    server = fork();
    if (server == 0) {
        // Gone with the benchmark, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The write end stays open across the exec, since Xvfb reports its display number through
        // it.
        close(ready[0]);
        // It reports every display number it finds taken on its way.
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 2);
        const std::string fd = std::to_string(ready[1]);
        // -br: a black root, so that a window's first frame is what appears.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-br", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        // _exit leaves the parent's exit handlers and buffered output alone in the forked copy.
        _exit(127);
    }
    // With the parent's copy of the write end closed, a server that dies early gives end of file
    // here instead of a read that blocks for good.
    close(ready[1]);
    char number[32] = {};
    size_t got = 0;
    while (got < sizeof number - 1) {
        const ssize_t n = read(ready[0], number + got, sizeof number - 1 - got);
        if (n <= 0)
            break;
        got += size_t(n);
        if (std::memchr(number, '\n', got))
            break;
    }
    close(ready[0]);
    if (got == 0)
        throw std::runtime_error("Xvfb did not start");
    // The number arrives with a newline, so "99\n" becomes ":99".
    displayName = ":" + std::string(number, std::strcspn(number, "\n"));
    display = XOpenDisplay(displayName.c_str());
    if (!display)
        throw std::runtime_error("cannot open " + displayName);
}

VirtualDisplay::~VirtualDisplay()
{
    // The connection goes first, while the server can still answer the closing request.
    if (display)
        XCloseDisplay(display);
    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
}

bool VirtualDisplay::showsAnything()
{
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, 500, 480, AllPlanes, ZPixmap);
    if (!image)
        return false;
    bool seen = false;
    const int rowBytes = image->bytes_per_line;
    for (int y = 0; y < image->height && !seen; ++y) {
        const unsigned char* row = reinterpret_cast<const unsigned char*>(image->data) + size_t(y) * size_t(rowBytes);
        // x counts bytes, four to a pixel; the fourth holds no colour at this depth and is left
        // out of the test.
        for (int x = 0; x < image->width * 4; x += 4) {
            if (row[x] | row[x + 1] | row[x + 2]) {
                seen = true;
                break;
            }
        }
    }
    XDestroyImage(image);
    return seen;
}

// Gives up silently after 5000 looks, so returning is no proof that the screen is black.
void VirtualDisplay::waitUntilBlank()
{
    for (int i = 0; i < 5000 && showsAnything(); ++i)
        sleepMs(1);
}

pid_t start(const Launch& launch, const VirtualDisplay& display)
{
    std::vector<std::string> env;
    // The inherited DISPLAY is dropped so that the program doesn't find two entries and take the
    // wrong one.
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "DISPLAY=", 8) != 0)
            env.emplace_back(*e);
    }
    env.push_back("DISPLAY=" + display.name());
    env.insert(env.end(), launch.environment.begin(), launch.environment.end());
    // The pointers refer into the strings of env, which must not grow from here on.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {launch.program};
    args.insert(args.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A relative program path is resolved after this change of folder, and execve searches no
        // PATH. Status 126 means the folder could not be entered, 127 that the program could not
        // be run.
        if (!launch.folder.empty() && chdir(launch.folder.c_str()) != 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (pid < 0)
        throw std::runtime_error("fork");
    return pid;
}

// A process that has already ended but was not reaped still yields its usage here.
struct rusage stop(pid_t pid)
{
    struct rusage usage = {};
    kill(pid, SIGKILL);
    int status = 0;
    wait4(pid, &status, 0, &usage);
    return usage;
}

// Polls every 5 ms. A normal exit gives its own status, death by a signal 128 plus its number
// (SIGKILL, 9, gives 137), and a timeout kills the process and gives -1, with usage filled in each
// case.
int awaitExit(pid_t pid, struct rusage* usage, double timeoutSeconds)
{
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(timeoutSeconds));
    int status = 0;
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, usage);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (Clock::now() > end) {
            *usage = stop(pid);
            return -1;
        }
        sleepMs(5);
    }
}

int runOnDisplay(const std::string& command, const VirtualDisplay& display)
{
    const std::string line = "DISPLAY=" + display.name() + " " + command;
    return std::system(line.c_str());
}

// The link names the running binary whatever the working folder or argv[0] is.
std::string executableFolder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank: the smallest value at or below which `fraction` of all lie.
    size_t rank = size_t(std::ceil(fraction * double(values.size())));
    // Fraction 0 gives rank 0, which is raised to 1, the smallest value. Of four values, 0.5 gives
    // rank 2, so a median is the lower middle sample and not an average.
    rank = std::clamp<size_t>(rank, 1, values.size());
    return values[rank - 1];
}

double median(const std::vector<double>& values)
{
    return percentile(values, 0.5);
}

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

std::vector<SwapLogRecord> readSwapLog(const std::string& path)
{
    std::vector<SwapLogRecord> records;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        SwapLogRecord r;
        // Reading stops at the first incomplete record, so a cut-off tail is dropped; a file that
        // can't be opened gives an empty log.
        while (std::fread(&r, sizeof r, 1, file) == 1)
            records.push_back(r);
        std::fclose(file);
    }
    return records;
}

// Keeps the log's order and skips records of other kinds. handedOver selects the record's first
// stamp instead of its last; a stamp of 5000000 comes out as 5.0.
std::vector<double> swapTimes(const std::vector<SwapLogRecord>& log, bool handedOver)
{
    std::vector<double> times;
    for (const SwapLogRecord& r : log) {
        if (r.kind == SWAPLOG_SWAP)
            times.push_back(double(handedOver ? r.first : r.last) / 1e6);
    }
    return times;
}
