// The processes a program started, as /proc shows them: for tests that a
// program leaves nothing running behind it, however it ended.
#pragma once

#include "testkit/xdrive.h"

#include <string>
#include <sys/types.h>
#include <vector>

// One process: its id and start time (clock ticks after boot) name it even
// once the id is given to another; its group and name as they were seen.
struct ProcessSeen {
    pid_t pid;
    unsigned long long started;
    pid_t group;
    std::string name;
};

// A process's line in /proc/PID/stat, as the tests and the benchmarks read it.
struct ProcStat {
    ProcessSeen process;
    pid_t parent;
    char state;        // 'Z' a zombie, 'X' dead
    double cpuSeconds; // user and system time so far, of all its threads
};

// Called by the checks for what a program left and by the benchmarks'
// process trees: false when the process is gone (or was never there).
bool readProcStat(pid_t pid, ProcStat* stat);

// Every process below `root` now (children, their children and so on),
// found through the parent ids in /proc; root itself is not among them.
std::vector<ProcessSeen> descendantsOf(pid_t root);

// Every process now in process group `group`.
std::vector<ProcessSeen> processesInGroup(pid_t group);

// Those of `seen` still running (neither gone nor zombies) once `timeout`
// has passed; sooner when none is.
std::vector<ProcessSeen> survivors(const std::vector<ProcessSeen>& seen, Milliseconds timeout);

// "name (pid 12, group 12)" for each, to say what was left.
std::string describe(const std::vector<ProcessSeen>& processes);
