// The Debian package as a person gets it: its control fields, the files it
// installs with their modes, lintian's verdict, and the tree that
// `dpkg-deb -x` unpacks, whose launcher runs a whole session in a real
// window.
#include "app/startup.h"
#include "testkit/screens.h"
#include "testkit/xdrive.h"
#include "tests/packages/command.h"
#include "tests/support/picture_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string deb = ORVANEL_DEB;

// The control file's fields by name; a continued field keeps its lines.
std::map<std::string, std::string> controlFields()
{
    const CommandResult info = runCommand({"dpkg-deb", "--field", deb});
    EXPECT_TRUE(info.ran && info.code == 0) << info.output;
    std::map<std::string, std::string> fields;
    std::string last;
    for (const std::string& line : textLines(info.output)) {
        if (!line.empty() && line[0] == ' ' && !last.empty()) {
            fields[last] += "\n" + line;
        } else if (const size_t colon = line.find(':'); colon != std::string::npos) {
            last = line.substr(0, colon);
            fields[last] = line.substr(line.find_first_not_of(' ', colon + 1));
        }
    }
    return fields;
}

// The package's names in the Depends field, without versions.
std::set<std::string> dependencyNames(const std::string& depends)
{
    std::set<std::string> names;
    std::istringstream in(depends);
    std::string item;
    while (std::getline(in, item, ',')) {
        const size_t begin = item.find_first_not_of(' ');
        const size_t end = item.find_first_of(" (|", begin);
        names.insert(item.substr(begin, end - begin));
    }
    return names;
}

TEST(DebPackage, ControlFieldsNameTheProgramItsVersionAndWhatItNeeds)
{
    ASSERT_TRUE(fs::exists(deb)) << deb << " was not made";
    EXPECT_EQ(fs::path(deb).filename().string(), "orvanel_" ORVANEL_VERSION "_" ORVANEL_DEB_ARCH ".deb");
    auto fields = controlFields();

    const std::map<std::string, std::string> expected = {
        {"Package", "orvanel"},
        {"Version", ORVANEL_VERSION},
        {"Architecture", ORVANEL_DEB_ARCH},
        {"Section", "math"},
        {"Priority", "optional"},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(fields[name], value) << name;
    EXPECT_NE(fields["Maintainer"].find('<'), std::string::npos) << "no address: " << fields["Maintainer"];
    EXPECT_FALSE(fields["Installed-Size"].empty());

    // From the binaries (SDL2, OpenGL, the C++ runtime, libpng and FreeType
    // for qtx), and beyond them Mesa's drivers; the X core fonts of the
    // message boxes are recommended (Debian forbids depending on X fonts),
    // and so are the font qtx draws new sets with and the plugin that gives
    // the window its title bar on Wayland.
    const std::set<std::string> depends = dependencyNames(fields["Depends"]);
    for (const char* name : {"libc6", "libstdc++6", "libsdl2-2.0-0", "libopengl0", "libpng16-16", "libfreetype6",
                             "libgl1-mesa-dri"})
        EXPECT_TRUE(depends.count(name)) << name << " missing from Depends: " << fields["Depends"];
    const std::set<std::string> recommends = dependencyNames(fields["Recommends"]);
    for (const char* name : {"xfonts-base", "fonts-dejavu-core", "libdecor-0-plugin-1-cairo"})
        EXPECT_TRUE(recommends.count(name)) << name << " missing from Recommends: " << fields["Recommends"];

    // A synopsis line, then a paragraph of its own.
    const std::vector<std::string> description = textLines(fields["Description"]);
    ASSERT_GE(description.size(), 3u) << fields["Description"];
    EXPECT_EQ(description[0], ORVANEL_SUMMARY);
    EXPECT_LE(description[0].size(), 80u);
    for (size_t i = 1; i < description.size(); ++i) {
        EXPECT_EQ(description[i].substr(0, 1), " ") << "line " << i;
        EXPECT_LE(description[i].size(), 81u) << "line " << i;
    }
}

struct Entry {
    std::string mode;  // such as "-rwxr-xr-x"
    std::string owner; // "root/root"
};

// The package's files by path (without the leading "."), from its data part.
std::map<std::string, Entry> packageFiles()
{
    const CommandResult listing = runCommand({"dpkg-deb", "--contents", deb});
    EXPECT_TRUE(listing.ran && listing.code == 0) << listing.output;
    std::map<std::string, Entry> files;
    for (const std::string& line : textLines(listing.output)) {
        std::istringstream in(line);
        std::string mode, owner, size, date, time, path;
        if (in >> mode >> owner >> size >> date >> time >> path && path.size() > 1)
            files[path.substr(1)] = {mode, owner};
    }
    return files;
}

TEST(DebPackage, InstallsTheProgramTexturesLauncherToolDesktopEntryIconManualsAndCopyright)
{
    ASSERT_TRUE(fs::exists(deb)) << deb << " was not made";
    const auto files = packageFiles();
    ASSERT_FALSE(files.empty());

    const std::string program = "-rwxr-xr-x", data = "-rw-r--r--";
    std::map<std::string, std::string> expected = {
        {"/usr/lib/orvanel/orvanel", program},
        {"/usr/bin/orvanel", program},
        {"/usr/bin/qtx", program},
        {"/usr/share/applications/orvanel.desktop", data},
        {"/usr/share/icons/hicolor/64x64/apps/orvanel.png", data},
        {"/usr/share/man/man6/orvanel.6.gz", data},
        {"/usr/share/man/man1/qtx.1.gz", data},
        {"/usr/share/doc/orvanel/copyright", data},
        {"/usr/share/doc/orvanel/changelog.gz", data},
    };
    for (const char* name : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "main", "calc", "end"})
        expected["/usr/share/orvanel/textures/" + std::string(name) + ".qtx"] = data;
    for (const auto& [path, mode] : expected) {
        const auto found = files.find(path);
        ASSERT_NE(found, files.end()) << path << " is not in the package";
        EXPECT_EQ(found->second.mode, mode) << path;
    }

    // Nothing else but the folders that hold them: all under /usr, owned
    // by root, folders 0755.
    for (const auto& [path, entry] : files) {
        EXPECT_EQ(path.rfind("/usr/", 0), 0u) << path;
        EXPECT_EQ(entry.owner, "root/root") << path;
        if (entry.mode[0] == 'd')
            EXPECT_EQ(entry.mode, "drwxr-xr-x") << path;
        else
            EXPECT_TRUE(expected.count(path)) << path << " is in the package unasked";
    }
}

TEST(DebPackage, LintianFindsNoErrorsAndNoUnhardenedBinary)
{
    ASSERT_TRUE(fs::exists(deb)) << deb << " was not made";
    ASSERT_TRUE(onPath("lintian")) << "lintian is not installed (Debian package lintian): cannot check the package";
    const CommandResult lint = runCommand({"lintian", "--no-tag-display-limit", "--display-info", deb});
    ASSERT_TRUE(lint.ran) << lint.output;
    std::vector<std::string> errors;
    for (const std::string& line : textLines(lint.output))
        if (line.rfind("E: ", 0) == 0 || line.find(" hardening-") != std::string::npos)
            errors.push_back(line);
    EXPECT_TRUE(errors.empty()) << lint.output;
    // What remains is shown for a look.
    std::cout << (lint.output.empty() ? "lintian: nothing to report\n" : lint.output);
}

// Each binary built with Debian's hardening flags: PIE, the stack protector,
// fortified calls, read-only relocations bound at start. Not the
// control-flow mark: the program's objects carry it (-fcf-protection), but
// the linker drops it from any program whose objects do not all have it,
// and Debian 12's C start files (Scrt1.o, crti.o) have none.
TEST(DebPackage, BinariesPassHardeningCheck)
{
    ASSERT_TRUE(fs::exists(deb)) << deb << " was not made";
    ASSERT_TRUE(onPath("hardening-check"))
        << "hardening-check is not installed (Debian package devscripts): cannot check the binaries";
    const std::string root = makeTempDir();
    const CommandResult unpack = runCommand({"dpkg-deb", "-x", deb, root});
    ASSERT_TRUE(unpack.ran && unpack.code == 0) << unpack.output;
    for (const char* binary : {"/usr/lib/orvanel/orvanel", "/usr/bin/qtx"}) {
        const CommandResult check = runCommand({"hardening-check", "--nocfprotection", root + binary});
        EXPECT_TRUE(check.ran && check.code == 0) << binary << ":\n" << check.output;
    }
    fs::remove_all(root);
}

// ---- The unpacked tree in a real window --------------------------------------

constexpr Milliseconds startTimeout = 30s;
constexpr Milliseconds screenTimeout = 20s;

// The unpacked tree's launcher, started from a folder beside the tree, as a
// menu or a shell would, on the session's display; what it prints goes to
// ROOT/out. -1 when it cannot be started.
pid_t startUnpackedLauncher(const std::string& root, const XSession& session)
{
    fs::create_directory(root + "/elsewhere");
    return spawnProgram({root + "/usr/bin/orvanel"}, root + "/elsewhere", x11Environment(session), root + "/out");
}

// The program's window once it shows, having checked that the launcher
// handed over to the unpacked program; 0, a failure, when none shows.
XWindow unpackedProgramWindow(const std::string& root, const XSession& session, pid_t pid)
{
    const XWindow window = findWindowByTitle(session, PROGRAM_TITLE, startTimeout);
    EXPECT_NE(window, 0u) << "no window; the launcher and program said: " << fileBytes(root + "/out");
    if (window != 0) {
        EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe"),
                  fs::canonical(root + "/usr/lib/orvanel/orvanel"));
    }
    return window;
}

TEST(DebPackage, UnpackedLauncherRunsASessionInARealWindow)
{
    ASSERT_TRUE(fs::exists(deb)) << deb << " was not made";
    const std::string root = makeTempDir();
    const CommandResult unpack = runCommand({"dpkg-deb", "-x", deb, root});
    ASSERT_TRUE(unpack.ran && unpack.code == 0) << unpack.output;

    // 26 and Enter, without the correction: the entry screen is read once
    // both digits are typed.
    std::vector<const SessionStep*> typed;
    for (const SessionStep& step : sessionSteps)
        if (!step.correction && step.shown == Shown::entry)
            typed.push_back(&step);
    const SessionStep& resultStep = stepShowing(Shown::result);
    const std::map<char, RgbImage> glyphs = resultGlyphs();
    const RgbImage entry = referenceScreen(*typed.back());
    const RgbImage result = referenceScreen(resultStep);
    XSession session;
    ASSERT_TRUE(startXvfb(&session));
    const pid_t pid = startUnpackedLauncher(root, session);
    ASSERT_GT(pid, 0);

    const XWindow window = unpackedProgramWindow(root, session, pid);
    if (window != 0) {
        // In its texture folder.
        EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd"),
                  fs::canonical(root + "/usr/share/orvanel/textures"));

        EXPECT_TRUE(waitForPicture(session, window, screenTimeout));
        focusWindow(session, window);
        for (const SessionStep* step : typed) {
            if (step != typed.front())
                std::this_thread::sleep_for(150ms);
            typeKey(session, step->keysym);
        }
        const auto grab = [&] { return grabWindow(session, window); };
        RgbImage shown = pollUntil(
            grab, [&](const RgbImage& p) { return !isRunning(pid) || meanDifference(p, entry) < 1.0; }, screenTimeout);
        EXPECT_LT(meanDifference(shown, entry), 1.0) << "entry seen in " << savePicture(shown, "deb-entry");

        typeKey(session, stepShowing(Shown::calculating).keysym);
        shown = pollUntil(
            grab,
            [&](const RgbImage& p) { return !isRunning(pid) || showsResult(p, result, glyphs, resultStep.text); },
            screenTimeout, 100ms);
        expectResult(shown, result, glyphs, resultStep.text, "deb-result");
        typeKey(session, stepShowing(Shown::ended).keysym);
    }
    const ExitStatus status = waitExit(pid, screenTimeout);
    EXPECT_TRUE(status.exited) << "still running after Escape";
    EXPECT_EQ(status.code, 0) << fileBytes(root + "/out");
    stopXvfb(&session);
    fs::remove_all(root);
}

// How the unpacked tree loses its texture folder.
struct LostTexturesCase {
    const char* name;
    void (*lose)(const std::string& folder);
};

void PrintTo(const LostTexturesCase& c, std::ostream* os)
{
    *os << c.name;
}

class LauncherWithoutTextures : public testing::TestWithParam<LostTexturesCase> {
};

// Whatever keeps the launcher out of the texture folder, the program still
// starts, so a person started from a menu, who sees no terminal, gets its
// box ("Could not find textures!") and it ends with 1 once answered.
TEST_P(LauncherWithoutTextures, StartsTheProgramWhoseBoxSaysSoAndEndsWithOne)
{
    ASSERT_TRUE(fs::exists(deb)) << deb << " was not made";
    const std::string root = makeTempDir();
    const CommandResult unpack = runCommand({"dpkg-deb", "-x", deb, root});
    ASSERT_TRUE(unpack.ran && unpack.code == 0) << unpack.output;
    const std::string textures = root + "/usr/share/orvanel/textures";
    GetParam().lose(textures);
    XSession session;
    ASSERT_TRUE(startXvfb(&session));
    const pid_t pid = startUnpackedLauncher(root, session);
    ASSERT_GT(pid, 0);

    if (unpackedProgramWindow(root, session, pid) != 0) {
        EXPECT_TRUE(answerMessageBox(session, "Error", startTimeout))
            << "no box titled \"Error\"; the program said: " << fileBytes(root + "/out");
    }
    const ExitStatus status = waitExit(pid, screenTimeout);
    EXPECT_TRUE(status.exited) << "still running, or ended by signal " << status.signal;
    EXPECT_EQ(status.code, 1) << fileBytes(root + "/out");
    // And a terminal, where there is one, is told which folder failed.
    EXPECT_NE(fileBytes(root + "/out").find("cannot enter " + textures), std::string::npos) << fileBytes(root + "/out");
    stopXvfb(&session);
    fs::remove_all(root);
}

const LostTexturesCase lostTexturesCases[] = {
    {"FolderMissing", [](const std::string& folder) { fs::remove_all(folder); }},
    // Not to be entered even by root, who passes every permission.
    {"FileInItsPlace",
     [](const std::string& folder) {
         fs::remove_all(folder);
         std::ofstream(folder) << "not a folder\n";
     }},
};

INSTANTIATE_TEST_SUITE_P(Lost, LauncherWithoutTextures, testing::ValuesIn(lostTexturesCases),
                         [](const testing::TestParamInfo<LostTexturesCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
