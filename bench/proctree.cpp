/*
 * Takes a snapshot of a process tree from /proc and subtracts two snapshots to give processor time
 * by kind. One pass over /proc reads the processes into a flat table, parent links then pick out
 * the root's descendants, and only those have their command lines read for a kind. Both samples
 * must come from the same root, the earlier one passed first, for the differences to mean
 * anything.
 */
#include "bench/proctree.h"

#include "testkit/processes.h"

#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

// Chromium puts its switches back into one line, blank-separated.
std::string kindOf(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    const std::string command{std::istreambuf_iterator<char>(file), {}};
    const std::string flag = "--type=";
    const size_t at = command.find(flag);
    if (at == std::string::npos)
        return "browser";
    // The explicit length 2 keeps the NUL in the set, so a switch ends at a blank or at a NUL:
    // "--type=gpu-process --x" gives "gpu-process".
    const size_t end = command.find_first_of(std::string(" \0", 2), at);
    return command.substr(at + flag.size(), end == std::string::npos ? std::string::npos : end - at - flag.size());
}

} // namespace

TreeSample sampleTree(pid_t root)
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    TreeSample sample;
    sample.seconds = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    std::map<pid_t, ProcStat> all;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        ProcStat stat;
        if (readProcStat(pid_t(std::stol(name)), &stat))
            all[pid_t(std::stol(name))] = stat;
    }
    // A process belongs when its parent does; parents are found level by level.
    sample.cpuSeconds[root] = all.count(root) ? all[root].cpuSeconds : 0;
    // The map runs in pid order, so a child numbered below its parent needs another pass: with
    // root 50, 60 under 50 and 40 under 60, the first pass adds 60, the second 40, and the third
    // adds nothing and ends the loop.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, stat] : all)
            if (!sample.cpuSeconds.count(pid) && sample.cpuSeconds.count(stat.parent)) {
                sample.cpuSeconds[pid] = stat.cpuSeconds;
                grew = true;
            }
    }
    for (const auto& [pid, seconds] : sample.cpuSeconds)
        sample.kinds[pid] = kindOf(pid);
    return sample;
}

std::map<std::string, double> cpuBetween(const TreeSample& from, const TreeSample& to)
{
    std::map<std::string, double> taken;
    for (const auto& [pid, seconds] : to.cpuSeconds) {
        const auto before = from.cpuSeconds.find(pid);
        // A pid with 5.0 s before and 7.5 s now adds 2.5; one absent before adds its full time.
        const double spent = seconds - (before == from.cpuSeconds.end() ? 0 : before->second);
        taken[to.kinds.at(pid)] += spent;
        taken["all"] += spent;
    }
    return taken;
}
