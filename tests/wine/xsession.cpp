/*
 * Starts a private Xvfb server, runs child processes against it and looks at or drives their
 * windows. The session's constructor yields the display name and an Xlib connection. spawnProgram
 * and runProgram pass that name to children as DISPLAY, while the window functions share the one
 * connection. Keys take another way in, through xdotool processes, so focus has to be set before
 * they are sent. Process ids are children of this process, and whichever call first sees one ended
 * also reaps it.
 */
#include "tests/wine/xsession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

Display* xConnection(const XSession& session)
{
    return static_cast<Display*>(session.connection);
}

// Inherited variables that `env` also names are dropped first, so each override appears once in
// the result instead of beside the old value.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& env)
{
    std::vector<std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        if (!env.count(text.substr(0, text.find('='))))
            merged.push_back(text);
    }
    for (const auto& [name, value] : env)
        merged.push_back(name + "=" + value);
    return merged;
}

// The result points into `texts`, which must outlive it and stay unchanged while it is in use. The
// closing null is the end mark that argv and envp arrays need.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Takes argv by value because the spawn call wants writable strings. The directory change is added
// after the caller's own actions. Returns -1 when the spawn fails, and leaves destroying `actions`
// to the caller.
int spawnWith(std::vector<std::string> argv, const std::string& cwd, const std::map<std::string, std::string>& env,
              posix_spawn_file_actions_t* actions)
{
    std::vector<std::string> environment = environmentWith(env);
    std::vector<char*> args = pointers(argv);
    std::vector<char*> envp = pointers(environment);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(actions, cwd.c_str());
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), envp.data()) != 0)
        return -1;
    return pid;
}

// The window manager's newer name property wins over the classic WM_NAME; a window with neither
// gives an empty title. Xlib allocates the property value, hence the XFree on both ways out.
std::string windowTitle(Display* display, Window window)
{
    XTextProperty property{};
    std::string title;
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    if (XGetTextProperty(display, window, &property, netName) && property.value) {
        title.assign(reinterpret_cast<char*>(property.value), property.nitems);
        XFree(property.value);
        return title;
    }
    if (XGetWMName(display, window, &property) && property.value) {
        title.assign(reinterpret_cast<char*>(property.value), property.nitems);
        XFree(property.value);
    }
    return title;
}

} // namespace

XSession::XSession()
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Xvfb writes its display number to the pipe once it accepts clients.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    serverPid = spawnWith({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten",
                           "tcp", "-noreset"},
                          "", {}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy closed, an Xvfb that dies early ends the pipe, and the loop below stops at
    // once instead of sitting out its wait.
    close(fds[1]);
    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    char c;
    // The number arrives as digits and a newline: "99\n" becomes display ":99". The 30 seconds
    // apply to each byte, not to the whole number.
    while (poll(&readable, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (serverPid < 0 || number.empty())
        throw std::runtime_error("Xvfb did not start");
    display = ":" + number;
    connection = XOpenDisplay(display.c_str());
    if (!connection)
        throw std::runtime_error("cannot open " + display);
}

// The connection closes before the server is stopped, since Xlib by default exits the process on a
// broken connection. An empty waitExit result means still running after 10 seconds, not exit code
// 0; only then is SIGKILL used.
XSession::~XSession()
{
    if (connection)
        XCloseDisplay(xConnection(*this));
    if (serverPid > 0) {
        kill(serverPid, SIGTERM);
        if (!waitExit(serverPid, 10s)) {
            kill(serverPid, SIGKILL);
            waitpid(serverPid, nullptr, 0);
        }
    }
}

int spawnProgram(const XSession& session, const std::vector<std::string>& argv, const std::string& cwd,
                 const std::map<std::string, std::string>& env)
{
    std::map<std::string, std::string> all = env;
    // Set last, so the session's display replaces a DISPLAY given in `env`.
    all["DISPLAY"] = session.display;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pid = spawnWith(argv, cwd, all, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::optional<std::string> runProgram(const XSession& session, const std::vector<std::string>& argv,
                                      const std::map<std::string, std::string>& env)
{
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    std::map<std::string, std::string> all = env;
    all["DISPLAY"] = session.display;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    int pid = spawnWith(argv, "", all, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // The read loop ends only when every write end is closed, this process's own included.
    close(fds[1]);
    std::string output;
    char buffer[4096];
    ssize_t got;
    // Output is drained before waiting for the exit; a child blocked on a full pipe would
    // otherwise never end.
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, size_t(got));
    close(fds[0]);
    if (pid < 0)
        return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

// Polls every 20 ms and checks the process before the clock, so a zero timeout still looks once.
// Death by signal gives 128 plus its number: SIGKILL, 9, returns 137. An id already reaped, or not
// a child, returns nothing at once.
std::optional<int> waitExit(int pid, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0 || std::chrono::steady_clock::now() > end)
            return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
}

// A process found ended is reaped here, so a later waitExit on it can no longer report its code.
bool stillRunning(int pid)
{
    return waitpid(pid, nullptr, WNOHANG) == 0;
}

void killProgram(int pid)
{
    // The test for a positive id matters: to kill and waitpid, -1 means every process or any
    // child.
    if (pid > 0 && stillRunning(pid)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// Looks only at direct children of the root, in stacking order from the bottom, so the lowest of
// several matches wins. At least one pass is made even with a zero timeout.
unsigned long findWindow(const XSession& session, const std::string& title, std::chrono::milliseconds timeout)
{
    Display* display = xConnection(session);
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
                    windowTitle(display, children[i]) == title)
                    found = children[i];
            }
            if (children)
                XFree(children);
        }
        if (found)
            return found;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < end);
    return 0;
}

std::optional<WindowGeometry> windowGeometry(const XSession& session, unsigned long window)
{
    Display* display = xConnection(session);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return std::nullopt;
    int x = 0, y = 0;
    Window child;
    // The attributes give a position relative to the parent; translating the inside corner (0, 0)
    // gives root coordinates whatever the nesting or border.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return WindowGeometry{x, y, attributes.width, attributes.height};
}

// Reads the root window, so whatever covers the rectangle is in the picture. Returns an empty
// vector when no image comes back.
std::vector<uint8_t> grabScreen(const XSession& session, int x, int y, int width, int height)
{
    Display* display = xConnection(session);
    std::vector<uint8_t> pixels;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width), unsigned(height), AllPlanes,
                              ZPixmap);
    if (!image)
        return pixels;
    pixels.reserve(size_t(width) * size_t(height) * 3);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            unsigned long pixel = XGetPixel(image, column, row);
            // The shifts fit the 24-bit layout with red highest: pixel 0x123456 gives the bytes
            // 0x12, 0x34, 0x56.
            pixels.push_back(uint8_t((pixel & image->red_mask) >> 16));
            pixels.push_back(uint8_t((pixel & image->green_mask) >> 8));
            pixels.push_back(uint8_t(pixel & image->blue_mask));
        }
    }
    XDestroyImage(image);
    return pixels;
}

void focusWindow(const XSession& session, unsigned long window)
{
    Display* display = xConnection(session);
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    // Waits until the server has handled the focus change, because the keys come over xdotool's
    // separate connection and could otherwise overtake it.
    XSync(display, False);
}

void keyDown(const XSession& session, const std::string& key)
{
    // runProgram returns after xdotool has ended, which keeps successive key events in order. Its
    // result is not looked at.
    runProgram(session, {"xdotool", "keydown", key});
}

void keyUp(const XSession& session, const std::string& key)
{
    runProgram(session, {"xdotool", "keyup", key});
}

void pressKey(const XSession& session, const std::string& key)
{
    keyDown(session, key);
    std::this_thread::sleep_for(150ms);
    keyUp(session, key);
    // The pause after release separates this press from the next, so a repeated key is seen as
    // two; each press takes at least 300 ms.
    std::this_thread::sleep_for(150ms);
}

void requestClose(const XSession& session, unsigned long window)
{
    Display* display = xConnection(session);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window, without
    // needing a window manager.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}
