// The choice of Windows build and Wine loader, on any machine: stand-in
// loaders that answer --version, fail, are missing, or are files the kernel
// refuses to run (as it refuses i386 programs where there is no 32-bit
// support) stand for the machines the tests meet.
#include "drive/tempdir.h"
#include "drive/wine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

enum class Loader {
    Runs,        // prints its version and ends with 0
    Fails,       // ends with 1, printing nothing
    NotRunnable, // a file with no format the kernel knows: Exec format error
    Missing,
};

enum class File { Built, Missing };

struct Machine {
    const char* name;
    Loader loader32;
    File file32;
    Loader loader64;
    File file64;
    bool runs;
    int bits;              // the build chosen, when one runs
    const char* because;   // in the reason
    const char* alsoNamed; // in the reason too
};

const Machine machines[] = {
    {"Runs32BitPrograms", Loader::Runs, File::Built, Loader::Runs, File::Built, true, 32,
     "this machine runs 32-bit programs", "wine-8.0"},
    {"Runs32BitProgramsWithout64BitWine", Loader::Runs, File::Built, Loader::Missing, File::Missing, true, 32,
     "this machine runs 32-bit programs", "/loader32"},
    {"RunsNo32BitPrograms", Loader::NotRunnable, File::Built, Loader::Runs, File::Built, true, 64,
     "this machine runs no 32-bit programs", "Exec format error"},
    {"Without32BitWine", Loader::Missing, File::Built, Loader::Runs, File::Built, true, 64,
     "the 32-bit Wine loader does not run", "wine32:i386"},
    {"Broken32BitWine", Loader::Fails, File::Built, Loader::Runs, File::Built, true, 64,
     "the 32-bit Wine loader does not run", "exit code 1"},
    {"Missing32BitBuild", Loader::Runs, File::Missing, Loader::Runs, File::Built, false, 0,
     "this machine runs 32-bit programs", "is missing"},
    {"Missing64BitBuild", Loader::NotRunnable, File::Built, Loader::Runs, File::Missing, false, 0,
     "this machine runs no 32-bit programs", "g++-mingw-w64-x86-64"},
    {"NeitherRuns", Loader::NotRunnable, File::Built, Loader::Missing, File::Built, false, 0,
     "no Windows build can run here", "wine64"},
};

void PrintTo(const Machine& machine, std::ostream* out)
{
    *out << machine.name;
}

class WineChoiceOn : public testing::TestWithParam<Machine> {
protected:
    void SetUp() override
    {
        folder = makeTempDir();
    }

    void TearDown() override { fs::remove_all(folder); }

    std::string loader(const std::string& name, Loader kind)
    {
        const std::string path = folder + "/" + name;
        if (kind == Loader::Missing)
            return path;
        std::ofstream file(path);
        if (kind == Loader::Runs)
            file << "#!/bin/sh\necho 'wine-8.0 (stand-in)'\n";
        else if (kind == Loader::Fails)
            file << "#!/bin/sh\nexit 1\n";
        else
            file << "\x7f" "ELF but nothing this kernel runs";
        file.close();
        chmod(path.c_str(), 0755);
        return path;
    }

    std::string windowsFile(const std::string& name, File kind)
    {
        const std::string path = folder + "/" + name;
        if (kind == File::Built)
            std::ofstream(path) << "MZ";
        return path;
    }

    std::string folder;
};

TEST_P(WineChoiceOn, PicksTheBuildThatRunsAndSaysWhy)
{
    const Machine& machine = GetParam();
    const std::string file32 = windowsFile("orvanel32.exe", machine.file32);
    const std::string file64 = windowsFile("orvanel64.exe", machine.file64);
    const std::string loader32 = loader("loader32", machine.loader32);
    const std::string loader64 = loader("loader64", machine.loader64);

    const WineChoice choice = chooseWine(file32, file64, loader32, loader64);

    EXPECT_EQ(choice.runs, machine.runs) << choice.reason;
    EXPECT_NE(choice.reason.find(machine.because), std::string::npos) << choice.reason;
    EXPECT_NE(choice.reason.find(machine.alsoNamed), std::string::npos) << choice.reason;
    if (machine.runs) {
        EXPECT_EQ(choice.bits, machine.bits);
        EXPECT_EQ(choice.file, machine.bits == 32 ? file32 : file64);
        EXPECT_EQ(choice.loader, machine.bits == 32 ? loader32 : loader64);
        EXPECT_NE(choice.reason.find(choice.file), std::string::npos) << choice.reason;
        EXPECT_NE(choice.reason.find(choice.loader), std::string::npos) << choice.reason;
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, WineChoiceOn, testing::ValuesIn(machines),
                         [](const testing::TestParamInfo<Machine>& info) { return std::string(info.param.name); });

// Each build has a prefix of its own, and processes that Wine starts for
// itself under the 64-bit loader use that loader too.
TEST(WineEnvironment, NamesThePrefixAndTheDisplayAndThe64BitLoader)
{
    WineChoice choice;
    choice.runs = true;
    for (int bits : {32, 64}) {
        choice.bits = bits;
        choice.loader = bits == 32 ? WINE32_LOADER : WINE64_LOADER;
        const std::string prefix = winePrefixFor("/base", choice);
        EXPECT_EQ(prefix, "/base/win" + std::to_string(bits));
        const std::vector<std::string> environment = wineEnvironment(choice, prefix, ":7");
        auto has = [&](const std::string& entry) {
            return std::find(environment.begin(), environment.end(), entry) != environment.end();
        };
        EXPECT_TRUE(has("WINEPREFIX=" + prefix));
        EXPECT_TRUE(has("DISPLAY=:7"));
        EXPECT_EQ(has(std::string("WINELOADER=") + WINE64_LOADER), bits == 64);
        EXPECT_FALSE(has(std::string("WINELOADER=") + WINE32_LOADER));
    }
}

} // namespace
