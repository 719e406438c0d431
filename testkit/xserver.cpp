#include "xdrive/xdrive.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <png.h>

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

Display* xOf(const XSession& session)
{
    return static_cast<Display*>(session.connection);
}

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
    return 0;
}

std::string windowTitle(Display* display, Window window)
{
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &remaining,
                           &data) == Success &&
        data && type == utf8 && format == 8) {
        title.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data)
        XFree(data);
    if (!title.empty())
        return title;
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

Window searchTree(Display* display, Window window, const std::string& title)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
        windowTitle(display, window) == title)
        return window;
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return None;
    Window found = None;
    for (unsigned int i = 0; i < count && found == None; ++i)
        found = searchTree(display, children[i], title);
    if (children)
        XFree(children);
    return found;
}

int shiftOf(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

uint8_t channel(unsigned long pixel, unsigned long mask)
{
    if (!mask)
        return 0;
    unsigned long value = (pixel & mask) >> shiftOf(mask);
    unsigned long top = mask >> shiftOf(mask);
    return uint8_t(value * 255 / top);
}

// In a child that could not start its program: tells the parent why
// through `pipe`, and ends.
[[noreturn]] void failChild(int pipe, int code)
{
    const int error = errno;
    (void)!write(pipe, &error, sizeof error);
    _exit(code);
}

ExitStatus statusOf(const Ending& ending)
{
    const int status = ending.status;
    ExitStatus result = {};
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

pid_t spawnProgram(const std::vector<std::string>& argv, const std::string& cwd,
                   const std::vector<std::string>& env, const std::string& outputPath)
{
    if (argv.empty())
        return -1;
    // Everything the child needs is made before the fork.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string variable = *entry;
        std::string name = variable.substr(0, variable.find('='));
        bool replaced = false;
        for (const std::string& extra : env)
            replaced = replaced || extra.substr(0, extra.find('=')) == name;
        if (!replaced)
            environment.push_back(variable);
    }
    environment.insert(environment.end(), env.begin(), env.end());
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
        close(failurePipe[1]);
        int error = 0;
        ssize_t got;
        do
            got = read(failurePipe[0], &error, sizeof error);
        while (got < 0 && errno == EINTR);
        close(failurePipe[0]);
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

ExitStatus waitExit(pid_t pid, Milliseconds timeout)
{
    // waitpid and kill would take -1 and 0 for every child, every process.
    if (pid <= 0)
        return {};
    if (auto found = reaped.find(pid); found != reaped.end()) {
        ExitStatus status = statusOf(found->second);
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
        if (Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(Milliseconds(5));
    }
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
    return done == 0;
}

XWindow findWindowByTitle(const XSession& session, const std::string& title, Milliseconds timeout)
{
    Display* display = xOf(session);
    Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        Window found = searchTree(display, DefaultRootWindow(display), title);
        if (found != None || Clock::now() >= deadline)
            return found;
        std::this_thread::sleep_for(Milliseconds(50));
    }
}

bool windowWithTitleExists(const XSession& session, const std::string& title)
{
    Display* display = xOf(session);
    return searchTree(display, DefaultRootWindow(display), title) != None;
}

WindowGeometry windowGeometry(const XSession& session, XWindow window)
{
    Display* display = xOf(session);
    WindowGeometry geometry = {};
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return geometry;
    Window child = None;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &geometry.x, &geometry.y, &child);
    geometry.width = attributes.width;
    geometry.height = attributes.height;
    return geometry;
}

uint32_t RgbImage::at(int x, int y) const
{
    size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return uint32_t(pixels[i]) << 16 | uint32_t(pixels[i + 1]) << 8 | uint32_t(pixels[i + 2]);
}

RgbImage grabWindow(const XSession& session, XWindow window)
{
    Display* display = xOf(session);
    RgbImage image;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return image;
    XImage* grabbed = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                AllPlanes, ZPixmap);
    if (!grabbed)
        return image;
    image.width = attributes.width;
    image.height = attributes.height;
    image.pixels.resize(size_t(image.width) * size_t(image.height) * 3);
    const Visual* visual = attributes.visual;
    size_t i = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            unsigned long pixel = XGetPixel(grabbed, x, y);
            image.pixels[i++] = channel(pixel, visual->red_mask);
            image.pixels[i++] = channel(pixel, visual->green_mask);
            image.pixels[i++] = channel(pixel, visual->blue_mask);
        }
    }
    XDestroyImage(grabbed);
    return image;
}

bool screenShowsAnything(const XSession& session, int width, int height)
{
    Display* display = xOf(session);
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    // The bytes as they are where each pixel takes four, the fourth unused
    // (a 24-bit screen): no call per pixel.
    const unsigned long colour = image->red_mask | image->green_mask | image->blue_mask;
    bool seen = false;
    for (int y = 0; y < image->height && !seen; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(image->data) + size_t(y) * size_t(image->bytes_per_line);
        for (int x = 0; x < image->width && !seen; ++x) {
            if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst && colour == 0xffffff)
                seen = (row[4 * x] | row[4 * x + 1] | row[4 * x + 2]) != 0;
            else
                seen = (XGetPixel(image, x, y) & colour) != 0;
        }
    }
    XDestroyImage(image);
    return seen;
}

bool waitForPicture(const XSession& session, XWindow window, Milliseconds timeout)
{
    Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        RgbImage image = grabWindow(session, window);
        for (uint8_t value : image.pixels)
            if (value != 0)
                return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(Milliseconds(50));
    }
}

bool waitForChange(const XSession& session, XWindow window, const RgbImage& before, Milliseconds timeout)
{
    Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        RgbImage now = grabWindow(session, window);
        if (!now.pixels.empty() && now.pixels != before.pixels)
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(Milliseconds(50));
    }
}

bool savePng(const RgbImage& image, const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.pixels.data() + size_t(y) * size_t(image.width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

void typeKey(const XSession& session, const std::string& keyName, int holdMs)
{
    std::vector<std::string> env = {"DISPLAY=" + session.display};
    // One xdotool for both events, so that the key is down for holdMs and
    // not for as long as starting another process takes.
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", holdMs / 1000.0);
    waitExit(spawnProgram({"xdotool", "keydown", keyName, "sleep", seconds, "keyup", keyName}, "", env),
             Milliseconds(5000 + holdMs));
}

void setKey(const XSession& session, const std::string& keyName, bool down)
{
    waitExit(spawnProgram({"xdotool", down ? "keydown" : "keyup", keyName}, "", {"DISPLAY=" + session.display}),
             Milliseconds(5000));
}

void focusWindow(const XSession& session, XWindow window)
{
    Display* display = xOf(session);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
}

void closeWindow(const XSession& session, XWindow window)
{
    Display* display = xOf(session);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

bool answerMessageBox(const XSession& session, const std::string& title, Milliseconds timeout)
{
    XWindow box = findWindowByTitle(session, title, timeout);
    if (box == None)
        return false;
    focusWindow(session, box);
    typeKey(session, "Return");
    return true;
}
