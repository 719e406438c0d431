// Runs of the qtx tool for its tests, through the shell.
#include "tests/support/qtxtool.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>

// Runs the tool through a shell, gathering its output and exit status, and reads back the files it
// leaves.
const std::string QTX = std::string(ORVANEL_TEXTURE_DIR) + "/../qtx";

ToolRun runShell(const std::string& line)
{
    ToolRun run{-1, ""};
    // The parentheses make 2>&1 cover the whole line, not just its last command.
    FILE* pipe = popen(("QTX='" + QTX + "'; (" + line + ") 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> chunk;
    size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        run.output.append(chunk.data(), got);
    // The pipe is read to its end first, so a long output cannot leave the command blocked on a
    // full pipe.
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

ToolRun runQtx(const std::string& arguments)
{
    return runShell("\"$QTX\" " + arguments);
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    const std::string bytes = fileBytes(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}
