// Processor time of a process and all its descendants, from /proc, for the
// benchmarks that measure a browser: it runs as many processes, which come
// and go.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>

struct TreeSample {
    double seconds = 0;                 // the monotonic clock when it was taken
    std::map<pid_t, double> cpuSeconds; // user and system time of each process so far, all its threads
    std::map<pid_t, std::string> kinds; // each process's --type= on its command line, "browser" for none
};

// Called by the benchmarks: the tree under `root`, root included, as it is now.
TreeSample sampleTree(pid_t root);

// Processor seconds that the tree took from `from` to `to`, by kind and in
// total ("all"). A process that started in between counts from its start;
// one that ended in between is not counted.
std::map<std::string, double> cpuBetween(const TreeSample& from, const TreeSample& to);
