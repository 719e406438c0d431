/*
 * Starts an Xvfb server and test programs as child processes and reports how they ended. startXvfb
 * fills the session that x11Environment turns into variables for spawnProgram, whose pid then goes
 * to isRunning and waitExit. The kernel gives out a child's ending only once, so isRunning parks
 * it in a shared map for a later waitExit to collect. That map has no lock, so calls to these two
 * must not overlap.
 */
#include "testkit/xdrive.h"

#include "testkit/xconnection.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// How a child ended: its wait status and the resource use wait4 reported.
struct Ending {
    int status;
    struct rusage usage;
};

// Children already reaped by isRunning.
std::map<pid_t, Ending> reaped;

// Windows come and go while the tree is walked; their errors mean nothing.
int ignoreXError(Display*, XErrorEvent*)
{
    // Xlib's default handler would end the process here; the value returned is ignored.
    return 0;
}

// In a child that could not start its program: tells the parent why
// through `pipe`, and ends.
[[noreturn]] void failChild(int pipe, int code)
{
    const int error = errno;
    (void)!write(pipe, &error, sizeof error);
    // Not exit, which would run the parent's atexit handlers and flush its copied stdio buffers in
    // the child.
    _exit(code);
}

ExitStatus statusOf(const Ending& ending)
{
    const int status = ending.status;
    ExitStatus result = {};
    // Linux reports ru_maxrss in KiB, so it needs no conversion.
    result.peakResidentKiB = ending.usage.ru_maxrss;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signaled = true;
        result.signal = WTERMSIG(status);
    }
    return result;
}

} // namespace

// session->connection must be null on entry: when the server does not start, stopXvfb closes
// whatever it holds.
bool startXvfb(XSession* session, int width, int height)
{
    int numberPipe[2];
    if (pipe(numberPipe) != 0) {
        std::perror("pipe");
        return false;
    }
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return false;
    }
    if (pid == 0) {
        // The server is to end with the thread that forked it. A parent that died before this call
        // triggers no signal, so the getppid check below catches that case.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        close(numberPipe[0]);
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        std::string fd = std::to_string(numberPipe[1]);
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // -br: a black root, so that what shows on the screen is a window's.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-br", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // While the parent held this end, a server that died would never show as end of file, and the
    // loop would run to its deadline.
    close(numberPipe[1]);
    session->server = pid;

    // The server writes its display number once it is ready for clients.
    std::string number;
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        pollfd ready = {numberPipe[0], POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        char c = 0;
        ssize_t got = read(numberPipe[0], &c, 1);
        // Bytes 9, 9 and a newline give the display ":99". End of file with no digits means that
        // the server never came up.
        if (got <= 0 || c == '\n')
            break;
        number += c;
    }
    close(numberPipe[0]);
    if (number.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        stopXvfb(session);
        return false;
    }
    session->display = ":" + number;
    XSetErrorHandler(ignoreXError);
    session->connection = XOpenDisplay(session->display.c_str());
    if (!session->connection) {
        std::fprintf(stderr, "cannot connect to Xvfb at %s\n", session->display.c_str());
        stopXvfb(session);
        return false;
    }
    return true;
}

void stopXvfb(XSession* session)
{
    // The connection goes first: losing the server under an open one is a fatal I/O error to Xlib.
    if (session->connection) {
        XCloseDisplay(xOf(*session));
        session->connection = nullptr;
    }
    if (session->server > 0) {
        kill(session->server, SIGTERM);
        ExitStatus status = waitExit(session->server, Milliseconds(5000));
        (void)status;
        session->server = -1;
    }
}

// Returns once the child has either started the program or reported why not; a failed start gives
// -1 with that errno. The caller has to reap the pid through waitExit or isRunning. A PATH in
// `env` reaches the program but does not steer the search for it, since execvpe looks in the
// calling process's own PATH.
pid_t spawnProgram(const std::vector<std::string>& argv, const std::string& cwd,
                   const std::vector<std::string>& env, const std::string& outputPath)
{
    if (argv.empty())
        return -1;
    // Everything the child needs is made before the fork.
    std::vector<std::string> environment;
    // With A=0, B=2 and C=3 inherited, an `env` of "A=1" and "B" gives C=3 and A=1.
    for (char** entry = environ; *entry; ++entry) {
        std::string variable = *entry;
        std::string name = variable.substr(0, variable.find('='));
        bool replaced = false;
        for (const std::string& extra : env)
            replaced = replaced || extra.substr(0, extra.find('=')) == name;
        if (!replaced)
            environment.push_back(variable);
    }
    // A name alone only takes the variable away.
    for (const std::string& extra : env)
        if (extra.find('=') != std::string::npos)
            environment.push_back(extra);
    // These pointers reach into the strings of `environment`, which must not change before the
    // exec.
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& arg : args)
        argp.push_back(arg.data());
    argp.push_back(nullptr);

    // The child writes its errno here when it cannot start the program; the
    // pipe closes unwritten on a successful exec.
    int failurePipe[2];
    if (pipe2(failurePipe, O_CLOEXEC) != 0)
        return -1;
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(failurePipe[0]);
        close(failurePipe[1]);
        errno = error;
        return -1;
    }
    if (pid != 0) {
        // Otherwise the read below would wait forever after a successful exec.
        close(failurePipe[1]);
        int error = 0;
        ssize_t got;
        do
            got = read(failurePipe[0], &error, sizeof error);
        while (got < 0 && errno == EINTR);
        close(failurePipe[0]);
        // End of file gives 0: the exec closed the pipe. A whole int is the child's errno, and
        // that child is reaped here because the caller gets no pid for it.
        if (got != ssize_t(sizeof error))
            return pid;
        waitpid(pid, nullptr, 0);
        errno = error;
        return -1;
    }
    close(failurePipe[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    if (!outputPath.empty()) {
        // Opened before the chdir, so a relative path counts from the parent's folder, while a
        // relative program path counts from `cwd`.
        int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            close(out);
        }
    }
    int nothing = open("/dev/null", O_RDONLY);
    if (nothing >= 0)
        dup2(nothing, STDIN_FILENO);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0)
        failChild(failurePipe[1], 126);
    // execvpe would hand a file the kernel refuses to the shell.
    if (std::strchr(argp[0], '/'))
        execve(argp[0], argp.data(), envp.data());
    else
        execvpe(argp[0], argp.data(), envp.data());
    failChild(failurePipe[1], 127);
}

std::vector<std::string> x11Environment(const XSession& session)
{
    return {"DISPLAY=" + session.display, "SDL_VIDEODRIVER=x11", "ORVANEL_SCALE="};
}

// A pid that is no child of ours gives an all-zero status, neither exited nor signaled.
ExitStatus waitExit(pid_t pid, Milliseconds timeout)
{
    // waitpid and kill would take -1 and 0 for every child, every process.
    if (pid <= 0)
        return {};
    if (auto found = reaped.find(pid); found != reaped.end()) {
        ExitStatus status = statusOf(found->second);
        // Dropped after one use, as the kernel may give the same pid to a later child.
        reaped.erase(found);
        return status;
    }
    Clock::time_point deadline = Clock::now() + timeout;
    Ending ending = {};
    for (;;) {
        pid_t done = wait4(pid, &ending.status, WNOHANG, &ending.usage);
        if (done == pid)
            return statusOf(ending);
        if (done < 0 && errno != EINTR)
            return {};
        // Checked after the wait, so even a zero timeout collects a child that has already ended.
        if (Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(Milliseconds(5));
    }
    // The child is still unreaped, so the pid cannot have passed to another process. If it ended
    // by itself just before the kill, its own status is kept, with timedOut set as well.
    kill(pid, SIGKILL);
    while (wait4(pid, &ending.status, 0, &ending.usage) < 0 && errno == EINTR) {
    }
    ExitStatus result = statusOf(ending);
    result.timedOut = true;
    return result;
}

bool isRunning(pid_t pid)
{
    if (pid <= 0 || reaped.count(pid))
        return false;
    Ending ending = {};
    pid_t done = wait4(pid, &ending.status, WNOHANG, &ending.usage);
    if (done == pid) {
        reaped[pid] = ending;
        return false;
    }
    // Zero means that the child has not ended yet; an error counts as not running.
    return done == 0;
}
