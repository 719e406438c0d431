// Running the package tools from the tests of the release packages, and
// reading what they leave behind.
#pragma once

#include "testkit/tempdir.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CommandResult {
    bool ran;           // it started and ended by itself
    int code;           // its exit code when it ran
    std::string output; // standard output and error together
};

// Runs argv (argv[0] searched on PATH) in cwd (the current folder when
// empty) with the extra "NAME=value" entries of env, waits up to
// timeoutSeconds, and returns what it printed. Called by every package test.
CommandResult runCommand(const std::vector<std::string>& argv, const std::string& cwd = "",
                         const std::vector<std::string>& env = {}, int timeoutSeconds = 300);

// The lines of a text, without their line ends (LF or CR LF).
std::vector<std::string> textLines(const std::string& text);

// Whether the program is on PATH.
bool onPath(const std::string& program);

// Little-endian values in bytes read from a file.
uint32_t readU16(const std::string& bytes, size_t at);
uint32_t readU32(const std::string& bytes, size_t at);
