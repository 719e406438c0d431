// The SDL backend's message boxes: a helper process forked before SDL opens
// its display shows them, so that the program's own loop keeps running while
// one is up and a box can be taken down with the process that asked for it.
// Without the helper a box is shown on the program's thread, and a box that
// cannot be shown at all goes to standard error, so the message is never lost.
//
// Nothing the program starts outlives it, however it ends (SIGKILL too):
// every process forked in it or in the helper, SDL's box process and the
// dialog program that SDL may run among them, has the parent-death signal,
// and the helper's group is taken down when the program takes a box down.
#include "host/sdl/msgbox.h"

#include "host/backend.h"

#include <SDL2/SDL.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct BoxServer {
    pid_t pid = -1;
    int request = -1;
    int reply = -1;
    bool tried = false; // started once, or given up: no helper is forked again
    bool waiting = false;
    std::string pendingLine; // written to standard error if the box cannot show
};

BoxServer box;

// Set by noteNoDisplay: every box goes to standard error.
bool noDisplay = false;

// The process that is forking, as the child's check for its parent sees it.
volatile pid_t forkingProcess = 0;

// In the helper: set once a process showing the current message ended
// other than by exiting with 0, which SDL's box process does only when
// answered or when it found no display. Its window was then closed from
// outside (destroyed, or its display gone) or the process was killed:
// that box was seen and is over, and counts as the message's answer.
volatile sig_atomic_t boxProcessFailed = 0;

// Before each fork, in the forking process.
void noteFork()
{
    forkingProcess = getpid();
}

// In every child: it dies with the process that forked it, even if that one
// died before the child could ask; in the helper, a message whose box was
// closed from outside gets no second box from another of SDL's ways of
// showing it (SDL tries the next one, the dialog program, on any failure).
// The parent death signal comes when the forking thread ends: only the
// program's main thread and the helper fork.
void enterChild()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != forkingProcess || boxProcessFailed)
        raise(SIGKILL);
}

// The helper's SIGCHLD handler: the child's ending as the kernel reports it,
// before SDL's wait takes it.
void noteBoxProcessEnded(int, siginfo_t* info, void*)
{
    if (info->si_code != CLD_EXITED || info->si_status != 0)
        boxProcessFailed = 1;
}

// Moves all of size bytes with `move` (a read or a write), through
// interruptions; false when the other side is gone.
template <typename Byte, typename Move>
bool moveAll(Byte* bytes, size_t size, Move move)
{
    while (size > 0) {
        ssize_t moved = move(bytes, size);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0)
            return false;
        bytes += moved;
        size -= size_t(moved);
    }
    return true;
}

bool writeAll(int fd, const void* data, size_t size)
{
    return moveAll(static_cast<const char*>(data), size, [fd](const char* bytes, size_t n) { return write(fd, bytes, n); });
}

bool readAll(int fd, void* data, size_t size)
{
    return moveAll(static_cast<char*>(data), size, [fd](char* bytes, size_t n) { return read(fd, bytes, n); });
}

void putLength(unsigned char* out, uint32_t length)
{
    for (int i = 0; i < 4; ++i)
        out[i] = (unsigned char)(length >> (8 * i));
}

uint32_t getLength(const unsigned char* in)
{
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= uint32_t(in[i]) << (8 * i);
    return length;
}

// Shows one box on the caller's thread; false when there is no display.
bool showBoxHere(const std::string& caption, const std::string& text)
{
    boxProcessFailed = 0;
    return SDL_ShowSimpleMessageBox(0, caption.c_str(), text.c_str(), nullptr) == 0 || boxProcessFailed;
}

[[noreturn]] void boxServerMain(int requests, int replies)
{
    // Its own group (the program sets it too, whichever runs first), so that
    // a box can be taken down with everything SDL started to show it.
    setpgid(0, 0);
    // Whatever the program inherited for SIGCHLD (an ignored one would
    // leave SDL nothing to wait for), the helper sees how each box ended.
    struct sigaction ended = {};
    ended.sa_sigaction = noteBoxProcessEnded;
    ended.sa_flags = SA_SIGINFO | SA_RESTART | SA_NOCLDSTOP;
    sigemptyset(&ended.sa_mask);
    sigaction(SIGCHLD, &ended, nullptr);
    sigset_t childEnds;
    sigemptyset(&childEnds);
    sigaddset(&childEnds, SIGCHLD);
    sigprocmask(SIG_UNBLOCK, &childEnds, nullptr);
    for (;;) {
        unsigned char header[8];
        if (!readAll(requests, header, sizeof(header)))
            _exit(0);
        std::string caption(getLength(header), '\0');
        std::string text(getLength(header + 4), '\0');
        if (!readAll(requests, caption.data(), caption.size()) || !readAll(requests, text.data(), text.size()))
            _exit(0);
        char answer = showBoxHere(caption, text) ? 'y' : 'n';
        if (!writeAll(replies, &answer, 1))
            _exit(0);
    }
}

void takeDownBoxServer()
{
    if (box.pid > 0) {
        kill(-box.pid, SIGKILL);
        kill(box.pid, SIGKILL);
    }
}

void stopBoxServer()
{
    takeDownBoxServer();
    if (box.pid > 0)
        waitpid(box.pid, nullptr, 0);
    if (box.request >= 0)
        close(box.request);
    if (box.reply >= 0)
        close(box.reply);
    box = BoxServer{};
    // A new helper cannot be forked safely once SDL holds its display.
    box.tried = true;
}

void reportUnshownBox()
{
    std::fprintf(stderr, "%s\n", box.pendingLine.c_str());
    std::fflush(stderr);
}

} // namespace

// Tried once only, before SDL opens its display or any GL thread exists: the
// helper then shares nothing with the program but the standard streams.
void startBoxServer()
{
    if (box.tried)
        return;
    box.tried = true;
    pthread_atfork(noteFork, nullptr, enterChild);
    int requests[2];
    int replies[2];
    if (pipe2(requests, O_CLOEXEC) != 0)
        return;
    if (pipe2(replies, O_CLOEXEC) != 0) {
        close(requests[0]);
        close(requests[1]);
        return;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(requests[1]);
        close(replies[0]);
        boxServerMain(requests[0], replies[1]);
    }
    close(requests[0]);
    close(replies[1]);
    if (pid < 0) {
        close(requests[1]);
        close(replies[0]);
        return;
    }
    setpgid(pid, pid);
    // A box still up when the program ends goes with it.
    signal(SIGPIPE, SIG_IGN);
    box.pid = pid;
    box.request = requests[1];
    box.reply = replies[0];
    std::atexit([] {
        if (box.waiting)
            takeDownBoxServer();
    });
}

bool backendBeginMessageBox(HWND, const char* text, const char* caption, bool, UINT)
{
    box.pendingLine = std::string(caption) + ": " + text;
    if (noDisplay) {
        reportUnshownBox();
        return true;
    }
    startBoxServer();
    if (box.pid > 0) {
        std::string captionText = caption;
        std::string bodyText = text;
        unsigned char header[8];
        putLength(header, uint32_t(captionText.size()));
        putLength(header + 4, uint32_t(bodyText.size()));
        if (writeAll(box.request, header, sizeof(header)) &&
            writeAll(box.request, captionText.data(), captionText.size()) &&
            writeAll(box.request, bodyText.data(), bodyText.size())) {
            box.waiting = true;
            return true;
        }
        stopBoxServer();
    }
    // No helper: the box blocks here, and the message is never lost.
    if (!showBoxHere(caption, text))
        reportUnshownBox();
    return true;
}

void noteNoDisplay()
{
    noDisplay = true;
}

bool backendMessageBoxAnswered()
{
    if (!box.waiting)
        return true;
    pollfd ready = {box.reply, POLLIN, 0};
    if (poll(&ready, 1, 10) <= 0)
        return false;
    char answer = 'n';
    bool replied = readAll(box.reply, &answer, 1);
    box.waiting = false;
    if (!replied)
        stopBoxServer();
    if (answer != 'y')
        reportUnshownBox();
    return true;
}

void backendEndMessageBox()
{
    if (box.waiting)
        stopBoxServer();
}
