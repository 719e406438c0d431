#include "tests/wine/winerun.h"

#include "testkit/screens.h"
#include "testkit/tempdir.h"
#include "testkit/wine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

std::string textureFolder(const std::vector<std::string>& without)
{
    const std::string folder = makeTempDir();
    for (const auto& entry : fs::directory_iterator(ORVANEL_TEXTURE_DIR)) {
        const std::string name = entry.path().filename().string();
        if (std::find(without.begin(), without.end(), name) == without.end())
            fs::copy_file(entry.path(), fs::path(folder) / name);
    }
    return folder;
}

std::map<std::string, std::string> probeWindows(const WineChoice& choice, const std::string& probe,
                                                const std::vector<std::string>& environment, const std::string& what,
                                                const std::string& name, Milliseconds timeout)
{
    // Through a file, not a pipe: Wine's helper processes would hold a
    // pipe open long after the probe itself has ended.
    const std::string outputPath = makeTempDir() + "/probe.txt";
    const ExitStatus status =
        waitExit(spawnProgram({choice.loader, probe, what, name}, "", environment, outputPath), timeout);
    std::map<std::string, std::string> facts;
    std::ifstream lines(outputPath);
    std::string line;
    while (status.exited && status.code == 0 && std::getline(lines, line)) {
        // Windows ends its lines with CR LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t blank = line.find(' ');
        facts[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
    }
    fs::remove_all(fs::path(outputPath).parent_path());
    return facts;
}

void expectProgramWindow(const std::map<std::string, std::string>& facts, const WindowGeometry& client)
{
    ASSERT_FALSE(facts.empty()) << "Windows knows no such window";
    EXPECT_EQ(facts.at("class"), "OpenGL");
    EXPECT_EQ(facts.at("client"), "300 300");
    EXPECT_EQ(facts.at("visible"), "1");
    int left, top, right, bottom;
    ASSERT_EQ(std::sscanf(facts.at("frame").c_str(), "%d %d %d %d", &left, &top, &right, &bottom), 4);
    EXPECT_EQ(left, 100);
    EXPECT_EQ(top, 100);
    // The frame holds the client area and the borders Wine draws around it.
    EXPECT_GT(right - left, SCREEN_SIZE);
    EXPECT_GT(bottom - top, SCREEN_SIZE);

    // What X shows, and what the other tests read the pixels of, is that
    // client area.
    EXPECT_EQ(client.width, SCREEN_SIZE);
    EXPECT_EQ(client.height, SCREEN_SIZE);
    EXPECT_EQ(facts.at("origin"), std::to_string(client.x) + " " + std::to_string(client.y));
    EXPECT_GT(client.x, left);
    EXPECT_GT(client.y, top);
}
