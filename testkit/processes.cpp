/*
 * Reads /proc to find processes and to follow them after they were seen. readProcStat parses one
 * process's line; everyProcess applies it to the whole of /proc, and the searches by ancestor and
 * by group filter that snapshot. survivors then polls the records it is given, comparing start
 * time as well as pid, so a pid handed to a new process is not mistaken for the old one.
 */
#include "testkit/processes.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <iterator>
#include <thread>

#include <unistd.h>

namespace {

std::vector<ProcStat> everyProcess()
{
    std::vector<ProcStat> all;
    DIR* proc = opendir("/proc");
    if (!proc)
        return all;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        ProcStat stat;
        // The whole entry name must be a number: "12" passes, "self" does not. A process that ends
        // between the listing and this read is left out too.
        if (pid > 0 && *end == '\0' && readProcStat(pid_t(pid), &stat))
            all.push_back(stat);
    }
    closedir(proc);
    return all;
}

bool stillRunning(const ProcessSeen& process)
{
    ProcStat now;
    return readProcStat(process.pid, &now) && now.process.started == process.started && now.state != 'Z' &&
           now.state != 'X';
}

} // namespace

bool readProcStat(pid_t pid, ProcStat* stat)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return false;
    // The name is in parentheses and may hold any byte, these too.
    const size_t open = line.find('(');
    // In "7 (a) b) S 1 7" the last parenthesis ends the name "a) b", and the fields start at S.
    const size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    std::istringstream in(line.substr(close + 1));
    const std::vector<std::string> fields{std::istream_iterator<std::string>(in), {}};
    // fields[0] is field 3 of the line: the state, then the parent and the
    // group; utime and stime are fields 14 and 15, the start time field 22.
    if (fields.size() < 20 || fields[0].size() != 1)
        return false;
    stat->process.pid = pid;
    stat->process.name = line.substr(open + 1, close - open - 1);
    stat->state = fields[0][0];
    stat->parent = pid_t(std::stol(fields[1]));
    stat->process.group = pid_t(std::stol(fields[2]));
    // Both times are in clock ticks: at 100 ticks a second, 150 + 50 ticks make 2.0 seconds.
    stat->cpuSeconds = double(std::stoll(fields[11]) + std::stoll(fields[12])) / double(sysconf(_SC_CLK_TCK));
    stat->process.started = std::stoull(fields[19]);
    return true;
}

std::vector<ProcessSeen> descendantsOf(pid_t root)
{
    const std::vector<ProcStat> all = everyProcess();
    std::vector<ProcessSeen> found;
    std::vector<pid_t> parents = {root};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (const ProcStat& stat : all) {
            // A zombie is neither reported nor searched below. A process whose own parent has
            // exited has been given another parent, so it can be missed here; its group may still
            // find it.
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
    for (const ProcStat& stat : everyProcess())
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
        // Tested after a full look, so even a zero timeout checks each process once.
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
