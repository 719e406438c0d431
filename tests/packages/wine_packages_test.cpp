// The Windows packages under Wine, as a person uses them: the installer
// installs into a fresh prefix (files, Start-menu shortcut, the entry for
// removal), the program starts from the shortcut's working folder, a newer
// installer replaces an older one, removal leaves nothing behind; the
// portable zip's program runs from its unpacked folder.
#include "app/startup.h"
#include "testkit/screens.h"
#include "testkit/wine.h"
#include "testkit/xdrive.h"
#include "tests/packages/command.h"
#include "tests/packages/installers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string version = ORVANEL_VERSION;
const std::string title = PROGRAM_TITLE;
const std::vector<std::string> textureNames = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "main", "calc", "end"};
constexpr Milliseconds startTimeout = 120s;
constexpr Milliseconds screenTimeout = 60s;
constexpr int wineSeconds = 300;

// The Windows build and Wine loader for this machine, as every Wine test
// chooses them.
const WineChoice& wineChoice()
{
    static const WineChoice choice = chooseWine(ORVANEL_WIN32_DIR "/orvanel.exe", ORVANEL_WIN64_DIR "/orvanel.exe");
    return choice;
}

// ---- Reading the prefix ---------------------------------------------------------

// A key of a Wine registry file (system.reg, user.reg): its values by name,
// with the file's escapes undone; empty when the key is not there.
std::map<std::string, std::string> registryKey(const std::string& file, const std::string& key)
{
    std::map<std::string, std::string> values;
    const std::vector<std::string> lines = textLines(fileBytes(file));
    std::string escaped;
    for (const char c : key)
        escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    const std::string header = "[" + escaped + "]";
    auto line = std::find_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.rfind(header, 0) == 0; });
    if (line == lines.end())
        return values;
    values[""] = ""; // the key is there, with or without values
    for (++line; line != lines.end() && !line->empty() && (*line)[0] != '['; ++line) {
        if ((*line)[0] != '"')
            continue;
        const size_t end = line->find("\"=");
        if (end == std::string::npos)
            continue;
        std::string value = line->substr(end + 2);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            std::string plain;
            for (size_t i = 1; i + 1 < value.size(); ++i)
                plain += value[i] == '\\' && i + 2 < value.size() ? value[++i] : value[i];
            value = plain;
        }
        values[line->substr(1, end - 1)] = value;
    }
    return values;
}

struct Shortcut {
    std::string target;     // the local path the link leads to
    std::string workingDir; // the folder the program is started in
};

// A shell link (.lnk): the header with its flags, the item list, the link
// information with the target's local path, then counted strings: name,
// relative path, working folder, ...
Shortcut readShortcut(const std::string& path)
{
    const std::string bytes = fileBytes(path);
    Shortcut shortcut;
    if (bytes.size() < 0x4c || readU32(bytes, 0) != 0x4c)
        return shortcut;
    const uint32_t flags = readU32(bytes, 20);
    const bool unicode = flags & 0x80;
    size_t at = 0x4c;
    if (flags & 0x01) // an item list
        at += 2 + readU16(bytes, at);
    if (flags & 0x02) { // link information
        const size_t info = at;
        const uint32_t localBase = readU32(bytes, info + 16);
        if (readU32(bytes, info + 8) & 1)
            for (size_t i = info + localBase; i < bytes.size() && bytes[i]; ++i)
                shortcut.target += bytes[i];
        at += readU32(bytes, info);
    }
    auto counted = [&]() {
        std::string text;
        const uint32_t count = readU16(bytes, at);
        at += 2;
        for (uint32_t i = 0; i < count; ++i, at += unicode ? 2 : 1)
            text += char(unicode ? readU16(bytes, at) : uint8_t(bytes.at(at)));
        // Some writers count the terminating zero too.
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        return text;
    };
    if (flags & 0x04)
        counted(); // name
    if (flags & 0x08)
        counted(); // relative path
    if (flags & 0x10)
        shortcut.workingDir = counted();
    return shortcut;
}

// ---- A fresh prefix for each test ------------------------------------------------

class WinePackages : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(wineChoice().runs) << wineChoice().reason;
        std::cout << "Wine here: " << wineChoice().reason << ".\n";
        prefix = makeTempDir() + "/prefix";
        const CommandResult boot = wine({"wineboot", "-i"});
        ASSERT_TRUE(boot.ran) << "wineboot did not end: " << boot.output;
        waitForWineserver();
        ASSERT_TRUE(fs::exists(prefix + "/system.reg")) << "no Wine prefix was made: " << boot.output;
        is64BitPrefix = fs::exists(prefix + "/drive_c/windows/syswow64");
    }

    void TearDown() override
    {
        if (!prefix.empty()) {
            runCommand({wineChoice().server, "-k"}, "", environment(), 60);
            waitForWineserver();
        }
        if (xvfb)
            stopXvfb(&session);
        if (!prefix.empty())
            fs::remove_all(fs::path(prefix).parent_path());
    }

    std::vector<std::string> environment() const
    {
        std::vector<std::string> entries = wineEnvironment(wineChoice(), prefix, session.display);
        // The shortcut must not become menu entries and icons in this
        // machine's home folder: no winemenubuilder.
        for (std::string& entry : entries)
            if (entry.rfind("WINEDLLOVERRIDES=", 0) == 0)
                entry += ";winemenubuilder.exe=d";
        return entries;
    }

    CommandResult wine(std::vector<std::string> argv)
    {
        argv.insert(argv.begin(), wineChoice().loader);
        return runCommand(argv, "", environment(), wineSeconds);
    }

    // Wine writes its registry files when its server ends.
    void waitForWineserver() { runCommand({wineChoice().server, "-w"}, "", environment(), wineSeconds); }

    CommandResult msiexec(const std::string& action, const std::string& msi)
    {
        const CommandResult result = wine({"msiexec", action, msi, "/qn"});
        waitForWineserver();
        return result;
    }

    // A path in the prefix's C: drive as a path here.
    std::string hostPath(const std::string& windowsPath) const
    {
        if (windowsPath.size() < 3 || (windowsPath.substr(0, 3) != "C:\\" && windowsPath.substr(0, 3) != "c:\\"))
            return "";
        std::string path = prefix + "/drive_c/" + windowsPath.substr(3);
        std::replace(path.begin(), path.end(), '\\', '/');
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path;
    }

    std::string programFiles(const Installer& installer) const
    {
        return !installer.is64Bit && is64BitPrefix ? "C:\\Program Files (x86)" : "C:\\Program Files";
    }

    // Every Orvanel.lnk in the prefix's Start-menu folders.
    std::vector<std::string> shortcuts() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(prefix + "/drive_c"))
            if (entry.path().filename() == "Orvanel.lnk" &&
                entry.path().parent_path().string().find("Start Menu/Programs") != std::string::npos)
                found.push_back(entry.path());
        return found;
    }

    // The entry for removal, in the registry's 64-bit or 32-bit view.
    std::map<std::string, std::string> uninstallEntry(const std::string& productCode) const
    {
        for (const char* view : {"Software\\", "Software\\Wow6432Node\\"}) {
            auto values = registryKey(prefix + "/system.reg",
                                      std::string(view) + "Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + productCode);
            if (!values.empty())
                return values;
        }
        return {};
    }

    std::string productCode(const std::string& msi)
    {
        const auto properties = msiProperties(msi);
        return properties.count("ProductCode") ? properties.at("ProductCode") : "";
    }

    // The release package of the installer, when this prefix can take it.
    std::string installable(const Installer& installer)
    {
        const std::string msi = releaseInstaller(installer);
        EXPECT_TRUE(fs::exists(msi)) << msi << " was not made";
        EXPECT_FALSE(installer.is64Bit && !is64BitPrefix)
            << "Wine made a 32-bit prefix, where a 64-bit package cannot install";
        return HasFailure() ? "" : msi;
    }

    // Starts the Windows program in the folder, shows that its entry screen
    // comes, and closes it with the close box: it must end with 0. Only the
    // build chosen for this machine runs; for the other the run is left out.
    void runUntilCloseBox(const std::string& program, const std::string& folder, bool is64Bit)
    {
        if ((is64Bit ? 64 : 32) != wineChoice().bits) {
            std::cout << "The run of " << program << " was left out: the Wine tests run the " << wineChoice().reason
                      << ".\n";
            return;
        }
        if (!xvfb) {
            ASSERT_TRUE(startXvfb(&session));
            xvfb = true;
        }
        const pid_t pid = spawnProgram({wineChoice().loader, program}, folder, environment(), prefix + "/../run.txt");
        ASSERT_GT(pid, 0);
        const XWindow window = findWindowByTitle(session, title, startTimeout);
        EXPECT_NE(window, 0u) << "no window titled \"" << title << "\": " << fileBytes(prefix + "/../run.txt");
        if (window != 0) {
            const RgbImage expected = referenceEntryScreen();
            RgbImage shown;
            const auto end = std::chrono::steady_clock::now() + screenTimeout;
            while (meanDifference(shown = grabWindow(session, window), expected) >= 1.0 &&
                   std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(100ms);
            EXPECT_LT(meanDifference(shown, expected), 1.0)
                << "the entry screen never showed; seen in " << savePicture(shown, "installed-entry");
            closeWindow(session, window);
        }
        const ExitStatus status = waitExit(pid, screenTimeout);
        EXPECT_TRUE(status.exited) << "still running after the close box";
        EXPECT_EQ(status.code, 0);
        std::cout << "Ran " << program << " in " << folder << " under " << wineChoice().loader << ".\n";
    }

    XSession session;
    bool xvfb = false;
    std::string prefix;
    bool is64BitPrefix = false;
};

// ---- The installers -----------------------------------------------------------------

class WineInstaller : public WinePackages, public testing::WithParamInterface<Installer> {};

TEST_P(WineInstaller, InstallsRunsFromItsShortcutAndRemovesEverything)
{
    const Installer& installer = GetParam();
    const std::string msi = installable(installer);
    ASSERT_FALSE(msi.empty());
    const std::string code = productCode(msi);
    ASSERT_FALSE(code.empty());

    const CommandResult install = msiexec("/i", msi);
    ASSERT_TRUE(install.ran && install.code == 0) << "msiexec /i: " << install.output;

    // The files, byte for byte the build's.
    const std::string folder = programFiles(installer) + "\\Orvanel";
    const std::string installed = hostPath(folder);
    EXPECT_EQ(fileBytes(installed + "/orvanel.exe"), fileBytes(std::string(installer.programDir) + "/orvanel.exe"))
        << folder << "\\orvanel.exe";
    for (const std::string& name : textureNames)
        EXPECT_EQ(fileBytes(installed + "/" + name + ".qtx"), fileBytes(ORVANEL_TEXTURE_DIR "/" + name + ".qtx"))
            << name << ".qtx";

    // One Start-menu shortcut, to the program, working in its folder.
    const std::vector<std::string> links = shortcuts();
    ASSERT_EQ(links.size(), 1u) << "Start-menu shortcuts named Orvanel";
    const Shortcut shortcut = readShortcut(links[0]);
    EXPECT_EQ(shortcut.target, folder + "\\orvanel.exe");
    EXPECT_EQ(hostPath(shortcut.workingDir), installed) << "working folder " << shortcut.workingDir;

    // Registered for removal with its name, version and publisher.
    const auto entry = uninstallEntry(code);
    ASSERT_FALSE(entry.empty()) << "no entry for removal under the product code " << code;
    EXPECT_EQ(entry.count("DisplayName") ? entry.at("DisplayName") : "", "Orvanel");
    EXPECT_EQ(entry.count("DisplayVersion") ? entry.at("DisplayVersion") : "", version);
    EXPECT_EQ(entry.count("Publisher") ? entry.at("Publisher") : "", ORVANEL_PUBLISHER);

    // Started as the shortcut starts it.
    runUntilCloseBox(hostPath(shortcut.target), hostPath(shortcut.workingDir), installer.is64Bit);
    runCommand({wineChoice().server, "-k"}, "", environment(), 60);
    waitForWineserver();

    const CommandResult remove = msiexec("/x", msi);
    ASSERT_TRUE(remove.ran && remove.code == 0) << "msiexec /x: " << remove.output;
    EXPECT_FALSE(fs::exists(installed)) << folder << " is still there";
    EXPECT_TRUE(shortcuts().empty()) << "the shortcut is still there";
    EXPECT_TRUE(uninstallEntry(code).empty()) << "the entry for removal is still there";
    // No key or value of the registry names the program any more.
    for (const char* file : {"/system.reg", "/user.reg"}) {
        const std::string registry = fileBytes(prefix + file);
        std::string lower = registry;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_EQ(lower.find("orvanel"), std::string::npos) << file << " still names Orvanel";
        EXPECT_EQ(registry.find(code.substr(1, 36)), std::string::npos) << file << " still holds " << code;
    }
}

TEST_P(WineInstaller, NewerPackageReplacesTheOlderOne)
{
    const Installer& installer = GetParam();
    const std::string msi = installable(installer);
    ASSERT_FALSE(msi.empty());

    // A newer version made by the same script as the release.
    const std::string newer = fs::path(prefix).parent_path() / "newer.msi";
    const CommandResult made = makeInstaller(installer, "99.0.1", newer);
    ASSERT_TRUE(made.ran && made.code == 0) << made.output;
    const std::string oldCode = productCode(msi), newCode = productCode(newer);

    const CommandResult install = msiexec("/i", msi);
    ASSERT_TRUE(install.ran && install.code == 0) << "msiexec /i of the older package: " << install.output;
    ASSERT_FALSE(uninstallEntry(oldCode).empty());
    const CommandResult upgrade = msiexec("/i", newer);
    ASSERT_TRUE(upgrade.ran && upgrade.code == 0) << "msiexec /i of the newer package: " << upgrade.output;
    EXPECT_TRUE(uninstallEntry(oldCode).empty()) << "the older version is still registered";
    const auto entry = uninstallEntry(newCode);
    ASSERT_FALSE(entry.empty()) << "the newer version is not registered";
    EXPECT_EQ(entry.at("DisplayVersion"), "99.0.1");
    const std::string installed = hostPath(programFiles(installer) + "\\Orvanel");
    EXPECT_TRUE(fs::exists(installed + "/orvanel.exe"));
    EXPECT_EQ(shortcuts().size(), 1u);

    const CommandResult remove = msiexec("/x", newer);
    ASSERT_TRUE(remove.ran && remove.code == 0) << "msiexec /x of the newer package: " << remove.output;
    EXPECT_FALSE(fs::exists(installed));
    EXPECT_TRUE(shortcuts().empty());
}

INSTANTIATE_TEST_SUITE_P(Packages, WineInstaller, testing::ValuesIn(installers),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The portable zip ----------------------------------------------------------------

TEST_F(WinePackages, ZipProgramRunsFromItsUnpackedFolder)
{
    const std::string zip = std::string(ORVANEL_PACKAGES_DIR) + "/orvanel-" + version + "-win32.zip";
    ASSERT_TRUE(fs::exists(zip)) << zip << " was not made";
    // Unpacked into the prefix's C: drive, as a person would onto a disk.
    const std::string target = prefix + "/drive_c/Games";
    const CommandResult unpack = runCommand({"unzip", "-q", zip, "-d", target});
    ASSERT_TRUE(unpack.ran && unpack.code == 0) << unpack.output;
    const std::string folder = target + "/orvanel-" + version + "-win32";
    for (const std::string& name : textureNames)
        EXPECT_TRUE(fs::exists(folder + "/" + name + ".qtx")) << name << ".qtx is not beside the program";
    runUntilCloseBox(folder + "/orvanel.exe", folder, false);
}

} // namespace
