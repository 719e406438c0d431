// The qtx tool, run as a separate process by its tests, and the fixture
// they share: a folder of the test's own for the files.
#pragma once

#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// The built tool, beside the built texture set.
extern const std::string QTX;

struct ToolRun {
    int status;         // the exit status, or -1 when the tool did not exit
    std::string output; // stdout and stderr together
};

// Runs a shell command line in which QTX stands for the tool.
ToolRun runShell(const std::string& line);

// Runs the tool with the given arguments, as a shell reads them.
ToolRun runQtx(const std::string& arguments);

// A file's bytes; empty when it cannot be read.
std::vector<uint8_t> readBytes(const std::string& path);

// The names in a folder, sorted.
std::vector<std::string> filesIn(const std::string& folder);

// Each test with a fresh folder of its own, removed after it.
class QtxTool : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(QTX)) << QTX;
        folder = makeTempDir();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string path(const std::string& name) const { return folder + "/" + name; }

    // The tool's standard output, named through a link of the test's own:
    // a tool that replaced what it writes to would replace the link, never
    // the system's /dev/stdout.
    std::string stdoutLink() const
    {
        if (!std::filesystem::is_symlink(path("stdout")))
            std::filesystem::create_symlink("/dev/stdout", path("stdout"));
        return path("stdout");
    }

    std::string folder;
};
