#include "testkit/processes.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// A process's line in /proc/PID/stat, as far as these tests need it.
struct Stat {
    ProcessSeen process;
    pid_t parent;
    char state;
};

// False when the process is gone (or was never there).
bool readStat(pid_t pid, Stat* stat)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return false;
    // The name is in parentheses and may hold any byte, these too.
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    stat->process.pid = pid;
    stat->process.name = line.substr(open + 1, close - open - 1);
    std::istringstream fields(line.substr(close + 1));
    // Fields 3 on: state, parent, group, then the start time is field 22.
    std::string skipped;
    fields >> stat->state >> stat->parent >> stat->process.group;
    for (int field = 6; field < 22; ++field)
        fields >> skipped;
    fields >> stat->process.started;
    return bool(fields);
}

std::vector<Stat> everyProcess()
{
    std::vector<Stat> all;
    DIR* proc = opendir("/proc");
    if (!proc)
        return all;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        Stat stat;
        if (pid > 0 && *end == '\0' && readStat(pid_t(pid), &stat))
            all.push_back(stat);
    }
    closedir(proc);
    return all;
}

bool stillRunning(const ProcessSeen& process)
{
    Stat now;
    return readStat(process.pid, &now) && now.process.started == process.started && now.state != 'Z' &&
           now.state != 'X';
}

} // namespace

std::vector<ProcessSeen> descendantsOf(pid_t root)
{
    const std::vector<Stat> all = everyProcess();
    std::vector<ProcessSeen> found;
    std::vector<pid_t> parents = {root};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (const Stat& stat : all) {
            if (stat.parent == parent && stat.state != 'Z') {
                found.push_back(stat.process);
                parents.push_back(stat.process.pid);
            }
        }
    }
    return found;
}

std::vector<ProcessSeen> processesInGroup(pid_t group)
{
    std::vector<ProcessSeen> found;
    for (const Stat& stat : everyProcess())
        if (stat.process.group == group && stat.state != 'Z')
            found.push_back(stat.process);
    return found;
}

std::vector<ProcessSeen> survivors(const std::vector<ProcessSeen>& seen, Milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::vector<ProcessSeen> left;
        for (const ProcessSeen& process : seen)
            if (stillRunning(process))
                left.push_back(process);
        if (left.empty() || std::chrono::steady_clock::now() >= deadline)
            return left;
        std::this_thread::sleep_for(Milliseconds(20));
    }
}

std::string describe(const std::vector<ProcessSeen>& processes)
{
    std::string text;
    for (const ProcessSeen& process : processes) {
        if (!text.empty())
            text += ", ";
        text += process.name + " (pid " + std::to_string(process.pid) + ", group " + std::to_string(process.group) +
                ")";
    }
    return text.empty() ? "none" : text;
}
