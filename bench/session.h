// A whole session of the program in a real window, driven from outside: it
// starts under the swap-logging interposer, a number is typed, the result
// screen comes, Escape ends it.
#pragma once

#include "bench/swaplog.h"
#include "bench/xdriver.h"

#include <string>
#include <vector>

struct Session {
    std::vector<SwapLogRecord> log;
    struct rusage usage;
    int exitCode; // -1: it had to be killed
    size_t firstResultSwap; // index in log of the first result frame; 0 if none
    const char* failure;    // the stage that went wrong, or null
};

Session runSession(VirtualDisplay& display, const std::string& digits);

// Presses and releases keys (xdotool names) in the program's window, each
// held long enough for the 50 Hz frame loop to see it.
bool typeKeys(VirtualDisplay& display, const std::vector<std::string>& keys);
