/*
 * Runs a command with its output going to a file in a temporary folder, and reads that file back
 * before the folder is removed. The remaining functions are independent helpers that split text,
 * search PATH and assemble numbers from bytes. They share no state, so they can be called in any
 * order.
 */
#include "tests/packages/command.h"

#include "testkit/xdrive.h"

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <sstream>

CommandResult runCommand(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::vector<std::string>& env, int timeoutSeconds)
{
    // Through a file: helper processes (Wine's) may hold a pipe open long
    // after the command itself has ended.
    const std::string folder = makeTempDir();
    const std::string outputPath = folder + "/output.txt";
    // Returned as it stands when the program cannot be started.
    CommandResult result{false, -1, ""};
    const pid_t pid = spawnProgram(argv, cwd, env, outputPath);
    if (pid > 0) {
        const ExitStatus status = waitExit(pid, std::chrono::seconds(timeoutSeconds));
        result.ran = status.exited;
        result.code = status.exited ? status.code : -1;
        result.output = fileBytes(outputPath);
        if (status.timedOut)
            result.output += "\n(killed after " + std::to_string(timeoutSeconds) + " s)";
    }
    std::filesystem::remove_all(folder);
    return result;
}

std::vector<std::string> textLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // getline takes off only the LF, so "a\r\nb\r\n" gives "a" and "b", with no empty line
        // after the last end.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // With an error code, a PATH folder that is missing or unreadable is passed over instead
        // of throwing.
        std::error_code error;
        const auto status = std::filesystem::status(std::filesystem::path(folder) / program, error);
        if (!error && std::filesystem::is_regular_file(status) &&
            (status.permissions() & std::filesystem::perms::owner_exec) != std::filesystem::perms::none)
            return true;
    }
    return false;
}

uint32_t readU16(const std::string& bytes, size_t at)
{
    // Through uint8_t because a signed char of 0xFF would widen to 0xFFFFFFFF; at() throws past
    // the end.
    return uint32_t(uint8_t(bytes.at(at))) | uint32_t(uint8_t(bytes.at(at + 1))) << 8;
}

// Low half first: bytes 78 56 34 12 give 0x5678 | 0x1234 << 16 = 0x12345678.
uint32_t readU32(const std::string& bytes, size_t at) { return readU16(bytes, at) | readU16(bytes, at + 2) << 16; }
