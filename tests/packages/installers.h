// The Windows installers this build makes, shared by their tests on Linux
// and under Wine.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/packages/command.h"

struct Installer {
    const char* name;           // the package's file name ends in it
    const char* arch;           // wixl's name of its architecture
    const char* programDir;     // where its orvanel.exe comes from
    const char* programFilesId; // the installer's name of the folder it installs into
    bool is64Bit;
};

// The 32-bit installer is the release; the 64-bit one is made when the
// 64-bit program is built.
inline const std::vector<Installer> installers = {
    {"win32", "x86", ORVANEL_WIN32_DIR, "ProgramFilesFolder", false},
#if ORVANEL_HAS_WIN64
    {"win64", "x64", ORVANEL_WIN64_DIR, "ProgramFiles64Folder", true},
#endif
};

// The release package of that installer in the build's packages folder.
inline std::string releaseInstaller(const Installer& installer)
{
    return std::string(ORVANEL_PACKAGES_DIR) + "/orvanel-" ORVANEL_VERSION "-" + installer.name + ".msi";
}

// Makes a package of another version at `output`, with the same script as
// the release.
inline CommandResult makeInstaller(const Installer& installer, const std::string& version, const std::string& output)
{
    return runCommand({"cmake", "-DVERSION=" + version, "-DARCH=" + std::string(installer.arch),
                       "-DEXE=" + std::string(installer.programDir) + "/orvanel.exe",
                       "-DTEXTURES=" ORVANEL_TEXTURE_DIR, "-DICO=" ORVANEL_ICO, "-DPUBLISHER=" ORVANEL_PUBLISHER,
                       "-DSUMMARY=" ORVANEL_SUMMARY, "-DOUTPUT=" + output, "-P", ORVANEL_MSI_SCRIPT});
}

// A table of the package (msiinfo export) as rows of columns, its three
// header lines dropped; no rows when msiinfo fails.
inline std::vector<std::vector<std::string>> msiTable(const std::string& msi, const std::string& table)
{
    const CommandResult exported = runCommand({"msiinfo", "export", msi, table});
    std::vector<std::vector<std::string>> rows;
    const std::vector<std::string> lines = textLines(exported.output);
    for (size_t i = 3; exported.ran && exported.code == 0 && i < lines.size(); ++i) {
        std::vector<std::string> row;
        size_t start = 0;
        for (size_t tab; (tab = lines[i].find('\t', start)) != std::string::npos; start = tab + 1)
            row.push_back(lines[i].substr(start, tab - start));
        row.push_back(lines[i].substr(start));
        rows.push_back(row);
    }
    return rows;
}

// The package's Property table by name.
inline std::map<std::string, std::string> msiProperties(const std::string& msi)
{
    std::map<std::string, std::string> properties;
    for (const auto& row : msiTable(msi, "Property"))
        if (row.size() >= 2)
            properties[row[0]] = row[1];
    return properties;
}

// The package code (the summary's revision number), braces and all; empty
// when msiinfo cannot read it.
inline std::string msiPackageCode(const std::string& msi)
{
    const std::string label = "Revision number (UUID): ";
    for (const std::string& line : textLines(runCommand({"msiinfo", "suminfo", msi}).output))
        if (line.rfind(label, 0) == 0)
            return line.substr(label.size());
    return "";
}
