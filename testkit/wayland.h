// A Wayland desktop for the end-to-end tests: weston on a private X server
// through its X11 backend, which gives it a seat (its headless backend has
// none, and Debian 12's SDL then crashes in SDL_Init). What weston composes
// is shown in one X window, its output, read back as any window is.
#pragma once

#include "testkit/xdrive.h"

#include <string>
#include <vector>

struct WestonSession {
    pid_t server = -1;        // the weston process
    std::string runtimeDir;   // its XDG_RUNTIME_DIR, private (0700)
    std::string socket;       // its WAYLAND_DISPLAY, in runtimeDir
    XWindow output = 0;       // its output window on the X server
};

// Starts weston's desktop shell on the X session's display with a black
// background, no panel, no animations and no idle blanking, waits for its
// socket and output window, and gives that window the X focus, so that the
// window weston activates has the keyboard; false, with the reason and
// weston's log on standard error, when it does not come up.
bool startWeston(const XSession& session, WestonSession* weston);

// Ends weston and removes its runtime folder (also safe when it never started).
void stopWeston(WestonSession* weston);

// The environment that puts a program on weston and nowhere else: its
// socket and runtime folder, with no DISPLAY and no SDL_VIDEODRIVER, so the
// program picks its driver itself.
std::vector<std::string> waylandEnvironment(const WestonSession& weston);
