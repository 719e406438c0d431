// Start-up's thirteen texture loads, from a folder holding a copy of the
// built texture set: the order in which files are opened, and the one
// message box and exit when any of them is missing, cut short, too large for
// GL, or no regular file at all.
#include "app/program.h"
#include "host/script/script.h"
#include "tests/support/support.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The files the program loads in their order, as the build makes them.
const std::vector<std::string> FILES = builtTextureFiles();
const int FILE_COUNT = int(FILES.size());

// Watches the current folder for files being opened, whatever opens them.
struct OpenWatch {
    int descriptor = -1;
};
OpenWatch openWatch;

void startWatchingOpens()
{
    openWatch.descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(openWatch.descriptor, 0);
    ASSERT_GE(inotify_add_watch(openWatch.descriptor, ".", IN_OPEN), 0);
}

// The names of the files opened in the watched folder since the watch began,
// in order, each followed by a blank.
std::string openedSoFar()
{
    std::string opened;
    alignas(inotify_event) char buffer[8192];
    ssize_t got;
    while ((got = read(openWatch.descriptor, buffer, sizeof buffer)) > 0) {
        for (char* p = buffer; p < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if (event->len > 0 && !(event->mask & IN_ISDIR))
                opened += std::string(event->name) + " ";
            p += sizeof(inotify_event) + event->len;
        }
    }
    return opened;
}

std::string namesUpTo(int last)
{
    std::string names;
    for (int i = 0; i <= last; ++i)
        names += std::string(FILES[i]) + " ";
    return names;
}

// What the process did, on one line: written to stderr as it exits, where
// the death test's pattern reads it.
std::string startUpReport()
{
    const std::vector<std::string>& log = scriptCallLog();
    const auto box = std::find(log.begin(), log.end(), "MessageBoxA");
    const bool releasedAfterBox = box != log.end() && std::find(box, log.end(), "DestroyWindow") != log.end();
    std::string report = "start-up: boxes=" + std::to_string(scriptMessageBoxes().size());
    for (const ScriptMessageBox& shown : scriptMessageBoxes())
        report += " text=[" + shown.text + "] caption=[" + shown.caption +
                  "] noCaption=" + std::to_string(shown.noCaption) + " owner=" + (shown.owner ? "window" : "none") +
                  " type=" + std::to_string(shown.type);
    report += " swaps=" + std::to_string(std::count(log.begin(), log.end(), "SwapBuffers"));
    report += " released=" + std::to_string(releasedAfterBox);
    report += " opened=[" + openedSoFar() + "]";
    return report;
}

std::string regexQuote(const std::string& text)
{
    std::string quoted;
    for (const char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            quoted += '\\';
        quoted += c;
    }
    return quoted;
}

enum class Damage {
    MISSING,
    SHORT,     // one byte short of the pixels its header announces
    TOO_WIDE,  // one pixel wider than GL's largest texture
    FIFO,      // a FIFO that no one writes
    DEVICE,    // a link to a character device
};

const char* const DAMAGE_NAMES[] = {"Missing", "Short", "TooWide", "Fifo", "Device"};

// GL's largest texture side, asked of a context like the program's.
GLint largestTexture()
{
    openProgramWindow();
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    resetProgramState();
    return largest;
}

struct Case {
    int file;
    Damage damage;
};

class StartUp : public testing::Test {
protected:
    void SetUp() override
    {
        resetProgramState();
        folder = makeTempDir();
        for (const std::string& name : FILES)
            std::filesystem::copy_file(std::string(ORVANEL_TEXTURE_DIR) + "/" + name, folder + "/" + name);
        home = std::filesystem::current_path();
    }
    void TearDown() override
    {
        std::filesystem::current_path(home);
        std::filesystem::remove_all(folder);
        if (openWatch.descriptor >= 0)
            close(openWatch.descriptor);
        openWatch.descriptor = -1;
    }

    std::string folder;
    std::filesystem::path home;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << FILES[c.file] << " " << DAMAGE_NAMES[int(c.damage)];
}

class StartUpWithDamagedFile : public StartUp, public testing::WithParamInterface<Case> {};

// The child process of the death test leaves by exit(1), past TearDown: it
// reports on its way out and removes its own copy of the set.
std::string childFolder;

void reportAndCleanUp()
{
    std::fprintf(stderr, "%s\n", startUpReport().c_str());
    std::filesystem::remove_all(childFolder);
}

TEST_P(StartUpWithDamagedFile, ShowsTheBoxReleasesAndExitsBeforeAnyScreen)
{
    const Case c = GetParam();
    const std::string damaged = folder + "/" + FILES[c.file];
    switch (c.damage) {
    case Damage::MISSING:
        std::filesystem::remove(damaged);
        break;
    case Damage::SHORT:
        std::filesystem::resize_file(damaged, std::filesystem::file_size(damaged) - 1);
        break;
    case Damage::TOO_WIDE: {
        const GLint largest = largestTexture();
        ASSERT_GT(largest, 0);
        // A side of 65535 fits any GL: then no header can ask for too much.
        if (largest >= 0xFFFF)
            return;
        writeFile(damaged, qtxBytes(uint16_t(largest + 1), 1, 1, std::vector<uint8_t>(size_t(largest + 1) * 4)));
        break;
    }
    case Damage::FIFO:
        std::filesystem::remove(damaged);
        ASSERT_EQ(mkfifo(damaged.c_str(), 0600), 0);
        break;
    case Damage::DEVICE:
        std::filesystem::remove(damaged);
        std::filesystem::create_symlink("/dev/zero", damaged);
        break;
    }

    // A missing file fails to open, and a link's target lies outside the
    // folder; the others are opened and refused. Either way nothing after
    // it is tried.
    const bool openedHere = c.damage != Damage::MISSING && c.damage != Damage::DEVICE;
    const std::string opened = openedHere ? namesUpTo(c.file) : namesUpTo(c.file - 1);
    const std::string expected = "start-up: boxes=1 text=[Could not find textures!] caption=[Error] noCaption=1 "
                                 "owner=none type=0 swaps=0 released=1 opened=[" +
                                 opened + "]";
    EXPECT_EXIT(
        {
            // A load that waits for ever fails the case.
            alarm(60);
            std::filesystem::current_path(folder);
            childFolder = folder;
            startWatchingOpens();
            std::atexit(reportAndCleanUp);
            runProgram();
            std::fprintf(stderr, "start-up: runProgram returned\n");
        },
        testing::ExitedWithCode(1), regexQuote(expected));
}

// Where a file stands matters for what was opened before it: every file is
// missing or short once. The other damages fail the same way wherever they
// are, and are tried at the first glyph, the last glyph and the last file.
std::vector<Case> damagedFiles()
{
    std::vector<Case> cases;
    for (int file = 0; file < FILE_COUNT; ++file)
        for (const Damage damage : {Damage::MISSING, Damage::SHORT})
            cases.push_back({file, damage});
    for (const int file : {0, 9, FILE_COUNT - 1})
        for (const Damage damage : {Damage::TOO_WIDE, Damage::FIFO, Damage::DEVICE})
            cases.push_back({file, damage});
    return cases;
}

std::string caseName(const testing::TestParamInfo<Case>& info)
{
    std::string name = FILES[info.param.file];
    name = name.substr(0, name.find('.'));
    return std::string(DAMAGE_NAMES[int(info.param.damage)]) + "_" + name;
}

INSTANTIATE_TEST_SUITE_P(EachFile, StartUpWithDamagedFile, testing::ValuesIn(damagedFiles()), caseName);

// With the whole set the thirteen files are opened once each, in order, and
// the program goes on to its screens: here the entry screen ends on a quit
// message after its first frame and the result screen on Escape.
TEST_F(StartUp, CompleteSetLoadsInOrderAndTheProgramRuns)
{
    std::filesystem::current_path(folder);
    startWatchingOpens();
    bool quitPosted = false;
    scriptOnCall("SwapBuffers", [&] {
        if (!quitPosted)
            scriptPostQuit();
        quitPosted = true;
    });
    scriptSetKey(DIK_ESCAPE, true);

    EXPECT_EQ(runProgram(), 0);

    EXPECT_EQ(openedSoFar(), namesUpTo(FILE_COUNT - 1));
    EXPECT_TRUE(scriptMessageBoxes().empty());
    EXPECT_GT(scriptSwapCount(), 0);
    scriptOnCall("SwapBuffers", {});
}

} // namespace
