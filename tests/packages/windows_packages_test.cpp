// The Windows packages and the Windows program's resources, read on Linux:
// the portable zip's files, the installer's tables (install folder, shortcut,
// upgrade and product codes), the version resource and the icon made from
// the texture set.
#include "tests/packages/command.h"
#include "tests/packages/installers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Checks finished Windows packages without running them: command-line tools unpack or list each
// artefact, and the tests compare the text or bytes that come back with values set by the build.
// The installer tests run once for each entry of `installers`, with `SetUp` finding the package
// before a body reads its tables. One of them also makes fresh packages, to see which codes stay
// and which change between versions. The resource tests extract data from each built program;
// `parseVersionInfo` walks the version block by byte offsets, and the icon is compared as decoded
// pixels.
const std::string version = ORVANEL_VERSION;
const std::string packages = ORVANEL_PACKAGES_DIR;
// Names without their extension. The zip listing and the installer's File table must both match
// this list exactly, so a texture added to or dropped from the packages has to change here too.
const std::vector<std::string> textureNames = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "main", "calc", "end"};

// ---- The portable zip --------------------------------------------------------

TEST(WindowsZip, HoldsTheProgramItsTexturesAndAWindowsReadme)
{
    const std::string zip = packages + "/orvanel-" + version + "-win32.zip";
    ASSERT_TRUE(fs::exists(zip)) << zip << " was not made";
    // `-Z1` prints bare entry names, one to a line, with no header or totals to strip.
    const CommandResult listing = runCommand({"unzip", "-Z1", zip});
    ASSERT_TRUE(listing.ran && listing.code == 0) << listing.output;
    const std::string folder = "orvanel-" + version + "-win32/";
    // The folder has an entry of its own in the zip, ending in a slash. With the program, the
    // README and thirteen textures that makes sixteen names.
    std::set<std::string> expected = {folder, folder + "orvanel.exe", folder + "README.txt"};
    for (const std::string& name : textureNames)
        expected.insert(folder + name + ".qtx");
    const std::vector<std::string> lines = textLines(listing.output);
    // Comparing sets ignores the order of the entries but still fails on an extra file as well as
    // on a missing one.
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);

    // Unpacked, the files are the build's own.
    const std::string root = makeTempDir();
    const CommandResult unpack = runCommand({"unzip", "-q", zip, "-d", root});
    ASSERT_TRUE(unpack.ran && unpack.code == 0) << unpack.output;
    const std::string unpacked = root + "/" + folder;
    EXPECT_EQ(fileBytes(unpacked + "orvanel.exe"), fileBytes(ORVANEL_WIN32_DIR "/orvanel.exe"));
    for (const std::string& name : textureNames)
        EXPECT_EQ(fileBytes(unpacked + name + ".qtx"), fileBytes(ORVANEL_TEXTURE_DIR "/" + name + ".qtx")) << name;

    // Every line of the README ends in CR LF, and it tells the keys and the
    // exit codes.
    const std::string readme = fileBytes(unpacked + "README.txt");
    // Must stop here when empty: `size() - 2` would wrap round to a huge position and `substr`
    // would throw.
    ASSERT_FALSE(readme.empty());
    EXPECT_EQ(readme.substr(readme.size() - 2), "\r\n");
    // Visits each LF and looks at the byte before it; `at > 0` comes first so that an LF opening
    // the file does not index before the string.
    for (size_t at = readme.find('\n'); at != std::string::npos; at = readme.find('\n', at + 1))
        ASSERT_TRUE(at > 0 && readme[at - 1] == '\r') << "a bare LF at byte " << at;
    for (const char* words : {"Orvanel " ORVANEL_VERSION, "Backspace", "Escape", "Exit codes", "orvanel.exe",
                              "Could not find textures!"})
        EXPECT_NE(readme.find(words), std::string::npos) << "README.txt does not say \"" << words << "\"";
    fs::remove_all(root);
}

// ---- The installers ------------------------------------------------------------

class WindowsInstaller : public testing::TestWithParam<Installer> {
protected:
    // A fatal failure here keeps the test body from running, so the bodies can rely on `msi`
    // naming an existing file. Checking for the tool first matters because `msiTable` gives no
    // rows when msiinfo fails, which would look like an empty package.
    void SetUp() override
    {
        ASSERT_TRUE(onPath("msiinfo")) << "msiinfo is not installed (Debian package msitools): cannot read the installer";
        msi = releaseInstaller(GetParam());
        ASSERT_TRUE(fs::exists(msi)) << msi << " was not made";
    }
    std::string msi;
};

TEST_P(WindowsInstaller, InstallsIntoProgramFilesWithAStartMenuShortcutThere)
{
    // `at` throws when a property is missing, and the test then fails with that exception rather
    // than comparing with an empty string.
    const auto properties = msiProperties(msi);
    EXPECT_EQ(properties.at("ProductName"), "Orvanel");
    EXPECT_EQ(properties.at("ProductVersion"), version);
    EXPECT_EQ(properties.at("Manufacturer"), ORVANEL_PUBLISHER);
    EXPECT_EQ(properties.at("ALLUSERS"), "1");

    // Directory: INSTALLDIR is "Orvanel" in the Program Files folder.
    std::map<std::string, std::pair<std::string, std::string>> directories; // id: parent, name
    for (const auto& row : msiTable(msi, "Directory"))
        if (row.size() >= 3)
            directories[row[0]] = {row[1], row[2]};
    // Checked before the lookups below, since `operator[]` would quietly add an empty entry for a
    // missing id.
    ASSERT_TRUE(directories.count("INSTALLDIR"));
    EXPECT_EQ(directories["INSTALLDIR"].first, GetParam().programFilesId);
    EXPECT_EQ(directories["INSTALLDIR"].second, "Orvanel");

    // File: the program and the thirteen textures, there, byte for byte the
    // build's (sizes here; the Wine tests compare the installed bytes).
    std::set<std::string> names;
    // Column 2 is the file name as installed; column 0 is only the table's key for it.
    for (const auto& row : msiTable(msi, "File"))
        if (row.size() >= 4)
            names.insert(row[2]);
    std::set<std::string> expected = {"orvanel.exe"};
    for (const std::string& name : textureNames)
        expected.insert(name + ".qtx");
    EXPECT_EQ(names, expected);

    // Shortcut: in the Start menu, to the installed program, started in the
    // install folder.
    const auto shortcuts = msiTable(msi, "Shortcut");
    ASSERT_EQ(shortcuts.size(), 1u);
    const auto& shortcut = shortcuts[0];
    // The highest column read below is 11, the working folder, so twelve columns are needed.
    ASSERT_GE(shortcut.size(), 12u);
    EXPECT_EQ(shortcut[1], "ProgramMenuFolder");
    EXPECT_EQ(shortcut[2], "Orvanel");
    // `[#key]` is Windows Installer's notation for the full path of the installed file with that
    // key in the File table, so the shortcut follows the program wherever it is installed.
    EXPECT_EQ(shortcut[4], "[#orvanel.exe]");
    EXPECT_EQ(shortcut[11], "INSTALLDIR");
}

// What is kept of a package made for a test, since its file is deleted before the caller looks at
// the results.
struct MadeInstaller {
    std::map<std::string, std::string> properties;
    std::string packageCode;
};

// A package of another version, made now.
MadeInstaller installerOfVersion(const Installer& installer, const std::string& otherVersion)
{
    const std::string folder = makeTempDir();
    const std::string msi = folder + "/orvanel.msi";
    const CommandResult made = makeInstaller(installer, otherVersion, msi);
    // Not an ASSERT, which can only be used in a function returning void. After a failure the
    // properties may be empty, and the caller's `at` then throws.
    EXPECT_TRUE(made.ran && made.code == 0) << made.output;
    // Both reads must come before the folder is removed.
    MadeInstaller result{msiProperties(msi), msiPackageCode(msi)};
    fs::remove_all(folder);
    return result;
}

TEST_P(WindowsInstaller, KeepsItsUpgradeCodeAndTakesNewProductAndPackageCodesForEachVersion)
{
    const auto release = msiProperties(msi);
    // The release's own version made a second time: it separates codes that depend on the contents
    // from codes that would change with every run.
    const auto same = installerOfVersion(GetParam(), version);
    const auto newer = installerOfVersion(GetParam(), "99.0.1");
    ASSERT_FALSE(release.at("UpgradeCode").empty());
    EXPECT_EQ(newer.properties.at("UpgradeCode"), release.at("UpgradeCode"));
    EXPECT_EQ(same.properties.at("ProductCode"), release.at("ProductCode"));
    EXPECT_NE(newer.properties.at("ProductCode"), release.at("ProductCode"));
    EXPECT_EQ(newer.properties.at("ProductVersion"), "99.0.1");

    // The package code follows the version and the files, not the build:
    // the same package made again has the same one, and it is no other
    // installer's (Windows Installer would take one for the other).
    const std::string packageCode = msiPackageCode(msi);
    // A UUID has 36 characters and its braces add two. This also catches an unreadable code, which
    // comes back empty and could otherwise equal another empty one.
    EXPECT_EQ(packageCode.size(), 38u) << packageCode;
    EXPECT_EQ(same.packageCode, packageCode);
    EXPECT_NE(newer.packageCode, packageCode);
    // With a single installer in the list there is nothing to compare. The names are compared as
    // strings because `!=` on two `const char*` would compare addresses.
    for (const Installer& other : installers) {
        if (std::string(other.name) != GetParam().name) {
            EXPECT_NE(msiPackageCode(releaseInstaller(other)), packageCode) << other.name;
        }
    }

    // The upgrade table finds older versions to remove, and the sequence
    // removes them.
    bool findsOlder = false;
    for (const auto& row : msiTable(msi, "Upgrade"))
        findsOlder = findsOlder || (row.size() >= 6 && row[0] == release.at("UpgradeCode") && row[1].empty() &&
                                    row[2] == version && row[6] == "WIX_UPGRADE_DETECTED");
    EXPECT_TRUE(findsOlder);
    bool removes = false;
    for (const auto& row : msiTable(msi, "InstallExecuteSequence"))
        removes = removes || (!row.empty() && row[0] == "RemoveExistingProducts");
    EXPECT_TRUE(removes);
}

// The package's name becomes the suffix of each test's name, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Packages, WindowsInstaller, testing::ValuesIn(installers),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The program's resources -----------------------------------------------------

// A zero-terminated UTF-16 string of ASCII characters at `at`; `at` moves past it.
std::string utf16(const std::string& bytes, size_t& at)
{
    std::string text;
    // Each character is a two-byte unit narrowed to one `char`, which is why only ASCII survives.
    // The loop stops on the zero unit, and the step after it moves past that: "OK" advances `at`
    // by six.
    for (; readU16(bytes, at) != 0; at += 2)
        text += char(readU16(bytes, at));
    at += 2;
    return text;
}

// Rounds up to a multiple of four and leaves multiples alone: 38 becomes 40, and 40 stays 40.
size_t align4(size_t at) { return (at + 3) & ~size_t(3); }

struct VersionInfo {
    // Each number packs two 16-bit parts, the more significant in the upper half: Ms holds major
    // and minor, Ls holds patch and a last part that is zero here.
    uint32_t fileVersionMs = 0, fileVersionLs = 0, productVersionMs = 0, productVersionLs = 0;
    std::map<std::string, std::string> strings;
};

// VS_VERSIONINFO: a tree of blocks, each length, value length, type, key,
// padding to four bytes, value, children. The root's value is
// VS_FIXEDFILEINFO; the strings are under StringFileInfo's one table.
VersionInfo parseVersionInfo(const std::string& bytes)
{
    VersionInfo info;
    // Skips the root's three 16-bit header fields. The key takes 15 characters and a zero, 32
    // bytes, so `at` goes to 38 and is aligned to 40, where the fixed value begins.
    size_t at = 6;
    EXPECT_EQ(utf16(bytes, at), "VS_VERSION_INFO");
    at = align4(at);
    EXPECT_EQ(readU32(bytes, at), 0xFEEF04BDu) << "no VS_FIXEDFILEINFO signature";
    info.fileVersionMs = readU32(bytes, at + 8);
    info.fileVersionLs = readU32(bytes, at + 12);
    info.productVersionMs = readU32(bytes, at + 16);
    info.productVersionLs = readU32(bytes, at + 20);
    // Steps over the root's value by its stated length: 52 bytes from 40 gives 92, where the first
    // child block starts.
    at = align4(at + readU16(bytes, 2));
    // The first field of the root is the length of the whole tree. A child is read only while more
    // than its six header bytes remain.
    while (at + 6 < readU16(bytes, 0)) {
        // Taken from the block's start, so blocks other than StringFileInfo are stepped over
        // whole, whatever they contain.
        const size_t blockEnd = at + readU16(bytes, at);
        size_t key = at + 6;
        if (utf16(bytes, key) == "StringFileInfo") {
            size_t table = align4(key);
            size_t entry = table + 6;
            utf16(bytes, entry); // the language and code page, as hex
            entry = align4(entry);
            const size_t tableEnd = table + readU16(bytes, table);
            while (entry < tableEnd) {
                // A string's length field leaves out the padding after it, so the next entry is
                // found by aligning. It is worked out before `text` moves through this one.
                const size_t next = align4(entry + readU16(bytes, entry));
                size_t text = entry + 6;
                const std::string name = utf16(bytes, text);
                text = align4(text);
                // A value length of zero means no value is stored, and reading on would take bytes
                // of the next entry for text.
                info.strings[name] = readU16(bytes, entry + 2) ? utf16(bytes, text) : "";
                entry = next;
            }
        }
        at = align4(blockEnd);
    }
    return info;
}

std::vector<std::string> windowsPrograms()
{
    std::vector<std::string> programs;
    for (const Installer& installer : installers)
        programs.push_back(std::string(installer.programDir) + "/orvanel.exe");
    return programs;
}

TEST(WindowsProgram, VersionResourceNamesTheProductItsVersionAndWhatItIs)
{
    ASSERT_TRUE(onPath("wrestool")) << "wrestool is not installed (Debian package icoutils): cannot read resources";
    unsigned major = 0, minor = 0, patch = 0;
    // The numeric fields need the version's three parts as numbers; a version with fewer parts
    // stops the test here.
    ASSERT_EQ(std::sscanf(ORVANEL_VERSION, "%u.%u.%u", &major, &minor, &patch), 3);
    for (const std::string& program : windowsPrograms()) {
        SCOPED_TRACE(program);
        const std::string folder = makeTempDir();
        // Type 16 is the version resource, and `--raw` keeps its bytes as stored, the layout that
        // `parseVersionInfo` walks.
        const CommandResult extracted =
            runCommand({"wrestool", "--extract", "--raw", "--type=16", "--output=" + folder + "/version", program});
        ASSERT_TRUE(extracted.ran && extracted.code == 0) << extracted.output;
        std::string bytes;
        // Takes whatever file was written without relying on its name; when there is none, `bytes`
        // stays empty and the size check fails.
        for (const auto& file : fs::directory_iterator(folder))
            bytes = fileBytes(file.path());
        // 92 bytes are the header, key and fixed value, so beyond this check the fixed fields are
        // within the data and something follows them.
        ASSERT_GT(bytes.size(), 92u) << "no version resource";
        const VersionInfo info = parseVersionInfo(bytes);
        // For version 1.2.3 the upper number is 1 << 16 | 2, or 65538, and the lower is 3 << 16,
        // or 196608.
        EXPECT_EQ(info.fileVersionMs, major << 16 | minor);
        EXPECT_EQ(info.fileVersionLs, patch << 16);
        EXPECT_EQ(info.productVersionMs, major << 16 | minor);
        EXPECT_EQ(info.productVersionLs, patch << 16);
        const std::map<std::string, std::string> expected = {
            {"ProductName", "Orvanel"},
            {"ProductVersion", version},
            {"FileVersion", version},
            {"FileDescription", ORVANEL_SUMMARY},
            {"CompanyName", ORVANEL_PUBLISHER},
            {"OriginalFilename", "orvanel.exe"},
        };
        // A missing string is reported as "(none)" under its name, and the rest are still checked.
        // Strings beyond these are allowed.
        for (const auto& [name, value] : expected)
            EXPECT_EQ(info.strings.count(name) ? info.strings.at(name) : "(none)", value) << name;
        fs::remove_all(folder);
    }
}

// The picture as RGB bytes, through ImageMagick.
std::string rgbPixels(const std::string& picture)
{
    // `rgb:-` writes bare samples to standard output, three bytes a pixel with no header, so equal
    // strings mean equal pixels however the files were encoded.
    const CommandResult converted = runCommand({"convert", picture, "-depth", "8", "rgb:-"});
    // The output is picture data when the conversion works, so only its start goes into the
    // message.
    EXPECT_TRUE(converted.ran && converted.code == 0) << converted.output.substr(0, 500);
    return converted.output;
}

TEST(WindowsProgram, IconIsTheLinuxIconAtFourSizes)
{
    ASSERT_TRUE(onPath("wrestool") && onPath("icotool")) << "icoutils is not installed: cannot read the icon";
    ASSERT_TRUE(onPath("convert")) << "ImageMagick is not installed (Debian package imagemagick)";
    for (const std::string& program : windowsPrograms()) {
        SCOPED_TRACE(program);
        const std::string folder = makeTempDir();
        // Type 14 is the icon group. Without `--raw`, wrestool joins the group and its pictures
        // into an ordinary .ico file that icotool can read.
        const CommandResult extracted =
            runCommand({"wrestool", "--extract", "--type=14", "--output=" + folder + "/orvanel.ico", program});
        ASSERT_TRUE(extracted.ran && extracted.code == 0) << extracted.output;
        const CommandResult listing = runCommand({"icotool", "--list", folder + "/orvanel.ico"});
        ASSERT_TRUE(listing.ran && listing.code == 0) << listing.output;
        std::set<std::string> sizes;
        for (const std::string& line : textLines(listing.output)) {
            int width = 0, height = 0, depth = 0;
            // `%*d` reads the index without storing or counting it, so a full match gives 3; other
            // lines are ignored.
            if (std::sscanf(line.c_str(), "--icon --index=%*d --width=%d --height=%d --bit-depth=%d", &width, &height,
                            &depth) == 3)
                sizes.insert(std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth));
        }
        EXPECT_EQ(sizes, (std::set<std::string>{"16x16x32", "32x32x32", "48x48x32", "64x64x32"})) << listing.output;

        // The 64-pixel picture is the Linux icon pixel for pixel: colours in
        // their order, rows the right way up.
        const CommandResult pngs =
            runCommand({"icotool", "--extract", "--width=64", "--output=" + folder, folder + "/orvanel.ico"});
        ASSERT_TRUE(pngs.ran && pngs.code == 0) << pngs.output;
        std::string extractedPng;
        // The .ico lies in the same folder, so the extension tells the extracted picture from it.
        for (const auto& file : fs::directory_iterator(folder))
            if (file.path().extension() == ".png")
                extractedPng = file.path();
        ASSERT_FALSE(extractedPng.empty());
        const std::string linuxIcon = rgbPixels(ORVANEL_ICON);
        // 12288 bytes. The check also rules out two failed conversions passing as equal because
        // both are empty.
        ASSERT_EQ(linuxIcon.size(), 64u * 64u * 3u);
        // Compared inside EXPECT_TRUE so that a difference does not print both pictures' raw
        // bytes.
        EXPECT_TRUE(rgbPixels(extractedPng) == linuxIcon) << "the Windows icon differs from " << ORVANEL_ICON;
        fs::remove_all(folder);
    }
}

} // namespace
