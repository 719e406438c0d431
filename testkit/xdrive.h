// Driving a program's real window on a private X server: Xvfb, the program
// as a child process, its window found by title, its pixels, keys typed
// through XTEST, and the close from the window system. Shared by the tests
// of the Linux build, of the Windows build under Wine (see testkit/wine.h)
// and by the benchmarks.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

using Milliseconds = std::chrono::milliseconds;

// An X window id; 0 is none. (Xlib stays out of this header: its macros
// clash with the test framework's names.)
using XWindow = unsigned long;

struct XSession {
    pid_t server = -1;        // the Xvfb process
    std::string display;      // such as ":3"
    void* connection = nullptr; // the Xlib Display of the tests' own connection
};

// Starts Xvfb on a display number of its own choosing (-displayfd) with one
// 24-bit screen of the given size, a black root window and no TCP, and
// connects to it; false, with the reason on standard error, when it does not
// come up.
bool startXvfb(XSession* session, int width = 1024, int height = 768);

// Disconnects and ends the server (also safe when it never started).
void stopXvfb(XSession* session);

// Starts argv[0] (searched on PATH) with the rest of argv as arguments, in
// the folder cwd, with this process's environment plus the "NAME=value"
// entries of env (which win) and less the variables env names alone (a
// "NAME" without "="); standard output and error go to outputPath
// when given. The child dies with the test process. -1 on failure, with
// errno telling why (an argv[0] with a slash is run as it is: a file that is
// no program for this machine gives ENOEXEC, not a shell).
pid_t spawnProgram(const std::vector<std::string>& argv, const std::string& cwd,
                   const std::vector<std::string>& env, const std::string& outputPath = "");

// The environment that puts a program on the session's display through
// SDL's X11 driver, at the scale of the session's desktop (the Linux
// program's, 1 on a fresh server) whatever ORVANEL_SCALE says outside.
std::vector<std::string> x11Environment(const XSession& session);

struct ExitStatus {
    bool exited;   // ended by itself: code holds its exit code
    int code;
    bool signaled; // ended by a signal: signal holds it
    int signal;
    bool timedOut; // still running at the timeout: it was killed
    long peakResidentKiB; // the largest resident set it had, as wait4 reports it
};

// Waits for the child to end, at most `timeout`; kills it when it has not.
// A pid that is not a child's (-1 from a failed spawn) ends nothing.
ExitStatus waitExit(pid_t pid, Milliseconds timeout);

// The child is still running (not ended, not a zombie).
bool isRunning(pid_t pid);

// The first mapped window whose title (_NET_WM_NAME or WM_NAME) is exactly
// `title`, searched again and again until `timeout`; 0 when there is none.
XWindow findWindowByTitle(const XSession& session, const std::string& title, Milliseconds timeout);

// Whether a mapped window with that title is there now.
bool windowWithTitleExists(const XSession& session, const std::string& title);

// The window's inside in root coordinates.
struct WindowGeometry {
    int x, y;
    int width, height;
};
WindowGeometry windowGeometry(const XSession& session, XWindow window);

// RGB pixels, rows top first, three bytes a pixel.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    // The pixel at (x, y) from the top left, as 0xRRGGBB.
    uint32_t at(int x, int y) const;
};

// The window's current pixels as the server holds them.
RgbImage grabWindow(const XSession& session, XWindow window);

// Whether any pixel of the screen in the box from (0, 0) to (width, height)
// is not black, in whatever window it belongs to. Quick enough to be asked
// again and again while a start-up is timed.
bool screenShowsAnything(const XSession& session, int width, int height);

// Waits until the window shows something other than black; false at timeout.
bool waitForPicture(const XSession& session, XWindow window, Milliseconds timeout);

// Waits until the window's pixels differ from `before`; false at timeout.
bool waitForChange(const XSession& session, XWindow window, const RgbImage& before, Milliseconds timeout);

// Writes the image as an 8-bit RGB PNG file; false on failure.
bool savePng(const RgbImage& image, const std::string& path);

// Holds the key (an X keysym name such as "Return", "2", "KP_Enter") down
// for holdMs through XTEST, to the window with the keyboard focus.
void typeKey(const XSession& session, const std::string& keyName, int holdMs = 100);

// Presses the key down (down true) or lets it up through XTEST, and leaves
// it so: for a program too slow to be sure of seeing a key held for a set time.
void setKey(const XSession& session, const std::string& keyName, bool down);

// Gives the window the keyboard focus (there is no window manager to do it).
void focusWindow(const XSession& session, XWindow window);

// Asks the window to close as a window manager does: WM_DELETE_WINDOW.
void closeWindow(const XSession& session, XWindow window);

// Answers the message box titled `title` with Return; false when no such
// box appears within the timeout.
bool answerMessageBox(const XSession& session, const std::string& title, Milliseconds timeout);
