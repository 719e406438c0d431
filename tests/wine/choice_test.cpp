// The choice of Windows build and Wine loader, on any machine: stand-in
// loaders that answer --version, fail, are missing, or are files the kernel
// refuses to run (as it refuses i386 programs where there is no 32-bit
// support), and stand-in binfmt_misc folders whose entries hand the 32-bit
// loader to an emulator or not, stand for the machines the tests meet.
#include "testkit/tempdir.h"
#include "testkit/wine.h"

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

// What binfmt_misc says of the 32-bit loader.
enum class Binfmt {
    Absent,        // no such folder: not mounted
    TakesLoader32, // an enabled entry whose magic matches the loader
    ForOthers,     // an enabled entry for other programs only
    Off,           // the matching entry, with binfmt_misc switched off
    EntryOff,      // an entry for the loader that the kernel refuses, itself switched off
};

const char* const emulator = "/usr/bin/qemu-i386-stand-in";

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
    Binfmt binfmt = Binfmt::Absent;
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
    {"Emulates32BitPrograms", Loader::Runs, File::Built, Loader::Runs, File::Built, true, 64,
     "only through the emulator", emulator, Binfmt::TakesLoader32},
    {"EmulatorForOtherPrograms", Loader::Runs, File::Built, Loader::Runs, File::Built, true, 32,
     "this machine runs 32-bit programs", "wine-8.0", Binfmt::ForOthers},
    {"EmulatorSwitchedOff", Loader::Runs, File::Built, Loader::Runs, File::Built, true, 32,
     "this machine runs 32-bit programs", "wine-8.0", Binfmt::Off},
    {"EmulatorEntrySwitchedOff", Loader::NotRunnable, File::Built, Loader::Runs, File::Built, true, 64,
     "this machine runs no 32-bit programs", "switched off", Binfmt::EntryOff},
};

// The shipped build: natively, through the emulator in the 64-bit prefix,
// or not at all.
const Machine shippedMachines[] = {
    {"Runs32BitPrograms", Loader::Runs, File::Built, Loader::Runs, File::Built, true, 32,
     "this machine runs 32-bit programs", "wine-8.0"},
    {"Emulates32BitPrograms", Loader::Runs, File::Built, Loader::Runs, File::Built, true, 32,
     "only through the emulator", emulator, Binfmt::TakesLoader32},
    {"EmulatorEntrySwitchedOff", Loader::NotRunnable, File::Built, Loader::Runs, File::Built, true, 32,
     "switched off", emulator, Binfmt::EntryOff},
    {"RunsNo32BitPrograms", Loader::NotRunnable, File::Built, Loader::Runs, File::Built, false, 0,
     "this machine runs no 32-bit programs", "qemu-user-static"},
    {"EmulatedWithout64BitWine", Loader::Runs, File::Built, Loader::Missing, File::Built, false, 0,
     "only through the emulator", "wine64", Binfmt::TakesLoader32},
    {"EmulatedWithout32BitBuild", Loader::Runs, File::Missing, Loader::Runs, File::Built, false, 0,
     "cannot run here", "is missing", Binfmt::TakesLoader32},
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

    // The stand-in loaders that run begin "#!", those the kernel refuses
    // "\x7fELF", which the entries below match or not.
    std::string binfmtFolder(Binfmt kind)
    {
        const std::string path = folder + "/binfmt_misc";
        if (kind == Binfmt::Absent)
            return path;
        fs::create_directory(path);
        std::ofstream(path + "/status") << (kind == Binfmt::Off ? "disabled\n" : "enabled\n");
        std::ofstream(path + "/register");
        const bool elf = kind == Binfmt::ForOthers || kind == Binfmt::EntryOff;
        std::ofstream(entry()) << (kind == Binfmt::EntryOff ? "disabled" : "enabled") << "\ninterpreter "
                               << emulator << "\nflags: F\noffset 0\n"
                               << (elf ? "magic 7f454c46\n" : "magic 2321\n") << "mask ffff\n";
        return path;
    }

    std::string entry() const { return folder + "/binfmt_misc/qemu-i386"; }

    std::string windowsFile(const std::string& name, File kind)
    {
        const std::string path = folder + "/" + name;
        if (kind == File::Built)
            std::ofstream(path) << "MZ";
        return path;
    }

    // The machine's files, and the choice made on them.
    WineChoice choose(const Machine& machine, bool shipped)
    {
        file32 = windowsFile("orvanel32.exe", machine.file32);
        file64 = windowsFile("orvanel64.exe", machine.file64);
        stand = {loader("loader32", machine.loader32), loader("loader64", machine.loader64),
                 binfmtFolder(machine.binfmt)};
        const WineChoice choice = shipped ? chooseShippedWine(file32, file64, stand) : chooseWine(file32, file64, stand);
        EXPECT_EQ(choice.runs, machine.runs) << choice.reason;
        EXPECT_NE(choice.reason.find(machine.because), std::string::npos) << choice.reason;
        EXPECT_NE(choice.reason.find(machine.alsoNamed), std::string::npos) << choice.reason;
        if (choice.runs) {
            EXPECT_EQ(choice.bits, machine.bits);
            EXPECT_EQ(choice.file, machine.bits == 32 ? file32 : file64);
            EXPECT_NE(choice.reason.find(choice.file), std::string::npos) << choice.reason;
            EXPECT_NE(choice.reason.find(choice.loader), std::string::npos) << choice.reason;
        }
        return choice;
    }

    std::string folder, file32, file64;
    WineMachine stand;
};

TEST_P(WineChoiceOn, PicksTheBuildThatRunsAndSaysWhy)
{
    const WineChoice choice = choose(GetParam(), false);
    if (choice.runs) {
        EXPECT_EQ(choice.loader, choice.bits == 32 ? stand.loader32 : stand.loader64);
        // At full speed: never through the emulator.
        EXPECT_EQ(choice.prefixBits, choice.bits);
        EXPECT_EQ(choice.emulator, "");
        EXPECT_EQ(choice.emulatorEntry, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, WineChoiceOn, testing::ValuesIn(machines),
                         [](const testing::TestParamInfo<Machine>& info) { return std::string(info.param.name); });

class ShippedWineOn : public WineChoiceOn {};

TEST_P(ShippedWineOn, RunsThe32BitBuildNativelyOrThroughTheEmulatorAndSaysWhy)
{
    const bool switchedOff = GetParam().binfmt == Binfmt::EntryOff;
    const bool emulated = GetParam().binfmt == Binfmt::TakesLoader32 || switchedOff;
    const WineChoice choice = choose(GetParam(), true);
    if (choice.runs) {
        // Emulated, the 64-bit loader starts it in its own prefix and hands
        // it to the 32-bit loader.
        EXPECT_EQ(choice.loader, emulated ? stand.loader64 : stand.loader32);
        EXPECT_EQ(choice.prefixBits, emulated ? 64 : 32);
        EXPECT_EQ(choice.emulator, emulated ? emulator : "");
        EXPECT_NE(choice.reason.find(stand.loader32), std::string::npos) << choice.reason;
        // Only an entry that is off is switched, on and back off.
        EXPECT_EQ(choice.emulatorEntry, switchedOff ? entry() : "");
        for (const bool on : {true, false}) {
            EXPECT_EQ(switchEmulator(choice, on), "");
            if (switchedOff) {
                std::string written;
                std::ifstream(entry()) >> written;
                EXPECT_EQ(written, on ? "1" : "0");
            }
        }
    }
}

// An entry that cannot be written, as for a user who is not root.
TEST(SwitchEmulator, SaysWhyItCannot)
{
    WineChoice choice;
    choice.emulatorEntry = "/nonexistent/binfmt_misc/qemu-i386";
    const std::string why = switchEmulator(choice, true);
    EXPECT_NE(why.find(choice.emulatorEntry + " on"), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(Machines, ShippedWineOn, testing::ValuesIn(shippedMachines),
                         [](const testing::TestParamInfo<Machine>& info) { return std::string(info.param.name); });

// Each kind of prefix has a folder of its own, processes that Wine starts
// for itself in the 64-bit one start with the 64-bit loader too, and only a
// program run through the emulator is given the processor it emulates.
TEST(WineEnvironment, NamesThePrefixTheDisplayThe64BitLoaderAndTheEmulatedProcessor)
{
    struct Case {
        int bits, prefixBits;
        const char* emulator;
    };
    for (const Case& c : {Case{32, 32, ""}, Case{64, 64, ""}, Case{32, 64, emulator}}) {
        WineChoice choice;
        choice.runs = true;
        choice.bits = c.bits;
        choice.prefixBits = c.prefixBits;
        choice.emulator = c.emulator;
        choice.loader = c.prefixBits == 32 ? WINE32_LOADER : WINE64_LOADER;
        const std::string prefix = winePrefixFor("/base", choice);
        EXPECT_EQ(prefix, "/base/win" + std::to_string(c.prefixBits));
        const std::vector<std::string> environment = wineEnvironment(choice, prefix, ":7");
        auto has = [&](const std::string& entry) {
            return std::find(environment.begin(), environment.end(), entry) != environment.end();
        };
        EXPECT_TRUE(has("WINEPREFIX=" + prefix));
        EXPECT_TRUE(has("DISPLAY=:7"));
        EXPECT_EQ(has(std::string("WINELOADER=") + WINE64_LOADER), c.prefixBits == 64);
        EXPECT_FALSE(has(std::string("WINELOADER=") + WINE32_LOADER));
        EXPECT_EQ(has("QEMU_CPU=core2duo"), *c.emulator != '\0');
    }
}

// The kernel's own view: its entries, read as it matches them, against the
// files that run here.
TEST(EmulatorOf, FindsTheEnabledEntryWhoseMagicMatchesUnderItsMask)
{
    const std::string folder = makeTempDir();
    const std::string binfmt = folder + "/binfmt_misc";
    fs::create_directory(binfmt);
    std::ofstream(binfmt + "/status") << "enabled\n";
    // The third byte is masked out, the fourth compared; an entry by file
    // name extension has no magic.
    std::ofstream(binfmt + "/masked") << "enabled\ninterpreter /masked\nflags: \noffset 1\nmagic 414200ff\n"
                                         "mask ffff00ff\n";
    std::ofstream(binfmt + "/disabled") << "disabled\ninterpreter /disabled\noffset 0\nmagic 58\n";
    std::ofstream(binfmt + "/extension") << "enabled\ninterpreter /extension\nextension .x\n";
    auto file = [&](const std::string& bytes) {
        const std::string path = folder + "/file";
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    EXPECT_EQ(emulatorOf(file("XAB?\xff rest"), binfmt), "/masked");
    EXPECT_EQ(emulatorOf(file("XAB?\xfe rest"), binfmt), "");
    EXPECT_EQ(emulatorOf(file("XA"), binfmt), "");  // shorter than the magic
    EXPECT_EQ(emulatorOf(file("X rest"), binfmt), ""); // its entry is disabled
    EXPECT_EQ(emulatorOf(file("XAB?\xff"), folder + "/absent"), "");
    fs::remove_all(folder);
}

} // namespace
