// What the outside-in benchmarks share on top of the X driver: a virtual
// display of their own, the programs they start on it, and a whole session
// of the program driven from outside: it starts under the swap-logging
// interposer, a number is typed, the result screen comes, Escape ends it.
#pragma once

#include "bench/statistics.h"
#include "testkit/swaplog.h"
#include "testkit/xdrive.h"

#include <functional>
#include <string>
#include <vector>

// An Xvfb of 640 by 480 for the benchmark alone, stopped again when this
// goes; the benchmark ends with a message when none comes up.
struct BenchDisplay {
    BenchDisplay();
    ~BenchDisplay();
    BenchDisplay(const BenchDisplay&) = delete;
    BenchDisplay& operator=(const BenchDisplay&) = delete;
    XSession x;
};

// Whether the screen's top left, where the programs' windows sit, shows
// anything but black.
bool showsAnything(const BenchDisplay& display);

// Waits until the screen is black again (a program's window has gone).
void waitUntilBlank(const BenchDisplay& display);

// A program started with its own working folder and extra environment.
struct Launch {
    std::vector<std::string> argv;
    std::string folder;
    std::vector<std::string> environment; // "NAME=value", added to ours
};

// The program on its entry screen in the texture folder; its build whose
// clock spins while it waits, as the Windows program's does (the benchmarks
// set it beside the program); the bare SDL2 and OpenGL program that only
// clears its window; the yardstick that reads and uploads the textures and
// shows the entry screen's first frame as the program does.
inline const Launch theProgram = {{ORVANEL_PROGRAM}, ORVANEL_TEXTURE_DIR, {}};
inline const Launch spinningProgram = {{SPIN_PROGRAM}, ORVANEL_TEXTURE_DIR, {}};
inline const Launch bareProgram = {{BARE_PROGRAM}, "", {}};
inline const Launch yardstickProgram = {{YARDSTICK_PROGRAM}, ORVANEL_TEXTURE_DIR, {}};
// The yardstick that goes on presenting its frame every 20 ms, sleeping
// until each frame's time: what a program that sleeps while it waits gets
// from this machine.
inline const Launch redrawingYardstick = {{YARDSTICK_PROGRAM, "--redraw"}, ORVANEL_TEXTURE_DIR, {}};

// The two builds of the program as the side-by-side benchmarks name them.
struct Build {
    const char* name;
    const Launch* launch;
};
inline const Build programBuilds[] = {{"paced", &theProgram}, {"spinning", &spinningProgram}};

// The launch under the swap-logging interposer, which writes its log to
// logPath.
Launch swapLogged(const Launch& launch, const std::string& logPath);

// Starts it on the display; the benchmark ends with a message when it cannot.
pid_t start(const Launch& launch, const BenchDisplay& display);

// Kills the process if it is still running and reaps it; its peak resident
// memory in KiB.
long stop(pid_t pid);

struct Session {
    std::vector<SwapLogRecord> log;
    long peakResidentKiB;
    int exitCode;           // -1: it had to be killed
    size_t firstResultSwap; // index in log of the first result frame; 0 if none
    const char* failure;    // the stage that went wrong, or null
};

// What a benchmark adds to a session: a call with the program's process
// about every 20 ms from its start until Escape is typed, and a stay on the
// result screen before Escape.
struct SessionWatch {
    std::function<void(pid_t)> sample;
    double resultSeconds = 0;
};

// A whole session of the program (or its spinning build): started, digits
// and Return typed once its first frame is there, Escape typed once the
// result frames follow the hold.
Session runSession(BenchDisplay& display, const Launch& program, const std::string& digits,
                   const SessionWatch& watch = {});

// Presses and releases keys (X keysym names) in the program's window, each
// held long enough for the 50 Hz frame loop to see it.
bool typeKeys(BenchDisplay& display, const std::vector<std::string>& keys);
