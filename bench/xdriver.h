// What the outside-in benchmarks share: a virtual X display of their own, the
// programs they start on it, a look at what the display shows, and the
// statistics they print.
#pragma once

#include <X11/Xlib.h>

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

// An Xvfb server started for the benchmark, on a display number it chose
// itself; stopped again when this goes.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return displayName; }
    Display* connection() const { return display; }

    // Whether any pixel of the screen's top-left 500 by 500 is not black.
    bool showsAnything();
    // Waits until the screen is black again (a program's window has gone).
    void waitUntilBlank();

private:
    pid_t server = -1;
    std::string displayName;
    Display* display = nullptr;
};

// A program started with its own working folder and extra environment.
struct Launch {
    std::string program;
    std::vector<std::string> arguments;
    std::string folder;
    std::vector<std::string> environment; // "NAME=value", added to ours
};

pid_t start(const Launch& launch, const VirtualDisplay& display);

// Kills the process if it is still running and reaps it; its resource use.
struct rusage stop(pid_t pid);

// Waits for the process to end by itself; its exit status and resource use.
int awaitExit(pid_t pid, struct rusage* usage, double timeoutSeconds);

// Runs a command line through the shell with DISPLAY set; its exit status.
int runOnDisplay(const std::string& command, const VirtualDisplay& display);

// The folder of the running benchmark executable.
std::string executableFolder();

double percentile(std::vector<double> values, double fraction);
double median(const std::vector<double>& values);
double milliseconds(Clock::duration d);
