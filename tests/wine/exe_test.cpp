// The Windows builds' files, read without running them, on any machine: each
// is a GUI program for its processor that imports nothing but DLLs that come
// with Windows, so it starts on a bare system with nothing installed beside
// it. Read from objdump's view of the headers and the import table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

struct Build {
    const char* name;
    const char* file;
    const char* objdump; // the mingw-w64 binutils' objdump for its processor
    const char* package; // the package that has that objdump
    const char* format;  // objdump's name for the file format
    const char* magic;   // the optional header's magic, as objdump shows it
};

void PrintTo(const Build& build, std::ostream* out)
{
    *out << build.file;
}

const Build builds[] = {
    {"win32", ORVANEL_WIN32_PROGRAM, ORVANEL_OBJDUMP32, "binutils-mingw-w64-i686", "pei-i386", "010b\t(PE32)"},
#ifdef ORVANEL_WIN64_PROGRAM
    {"win64", ORVANEL_WIN64_PROGRAM, ORVANEL_OBJDUMP64, "binutils-mingw-w64-x86-64", "pei-x86-64", "020b\t(PE32+)"},
#endif
};

// DLLs in every Windows system folder. A runtime DLL of the compiler
// (libstdc++-6.dll, libgcc_s_dw2-1.dll, libwinpthread-1.dll) is not.
const std::set<std::string> systemDlls = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "dinput.dll",  "dinput8.dll", "gdi32.dll",
    "glu32.dll",    "imm32.dll",    "kernel32.dll", "msvcrt.dll",  "ntdll.dll",   "ole32.dll",
    "oleaut32.dll", "opengl32.dll", "shell32.dll",  "user32.dll",  "version.dll", "winmm.dll",
    "ws2_32.dll",
};

// What the program is made of: windows, the pixel format, OpenGL, the
// keyboard through DirectInput, the multimedia timer.
const char* const usedDlls[] = {"kernel32.dll", "user32.dll", "gdi32.dll", "opengl32.dll", "dinput.dll", "winmm.dll"};

std::string lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// objdump -p's output for the build's file; fails the test when it cannot
// be read.
std::string privateHeaders(const Build& build)
{
    const std::string command = std::string("'") + build.objdump + "' -p '" + build.file + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return "";
    }
    std::string output;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << command << " failed (that objdump is in the package " << build.package << "):\n" << output;
    return output;
}

// The value after "key" on the first line that starts with it (tabs and
// blanks trimmed at the start), or "" when none does.
std::string field(const std::string& headers, const std::string& key)
{
    std::istringstream lines(headers);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos && line.compare(start, key.size(), key) == 0) {
            const size_t value = line.find_first_not_of(" \t", start + key.size());
            return value == std::string::npos ? "" : line.substr(value);
        }
    }
    return "";
}

std::vector<std::string> importedDlls(const std::string& headers)
{
    std::vector<std::string> dlls;
    std::istringstream lines(headers);
    std::string line;
    const std::string key = "DLL Name: ";
    while (std::getline(lines, line)) {
        const size_t at = line.find(key);
        if (at != std::string::npos)
            dlls.push_back(lowercase(line.substr(at + key.size())));
    }
    return dlls;
}

class WindowsProgramFile : public testing::TestWithParam<Build> {};

TEST_P(WindowsProgramFile, IsAGuiProgramForItsProcessorImportingOnlySystemDlls)
{
    const Build& build = GetParam();
    const std::string headers = privateHeaders(build);
    ASSERT_FALSE(HasFailure());

    EXPECT_NE(headers.find(std::string("file format ") + build.format), std::string::npos)
        << build.file << " is not " << build.format << ":\n" << headers.substr(0, 200);
    EXPECT_EQ(field(headers, "Magic"), build.magic);
    EXPECT_EQ(field(headers, "Subsystem"), "00000002\t(Windows GUI)");

    const std::vector<std::string> dlls = importedDlls(headers);
    for (const std::string& dll : dlls)
        EXPECT_TRUE(systemDlls.count(dll)) << build.file << " imports " << dll << ", which Windows does not have";
    for (const char* dll : usedDlls)
        EXPECT_TRUE(std::find(dlls.begin(), dlls.end(), dll) != dlls.end()) << build.file << " does not import " << dll;
}

INSTANTIATE_TEST_SUITE_P(Builds, WindowsProgramFile, testing::ValuesIn(builds),
                         [](const testing::TestParamInfo<Build>& info) { return std::string(info.param.name); });

} // namespace
