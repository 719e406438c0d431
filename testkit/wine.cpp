#include "testkit/wine.h"

#include "testkit/xdrive.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// What running a loader with --version showed.
struct LoaderRun {
    bool ran;
    bool notForThisMachine; // the kernel refused the file (ENOEXEC)
    std::string detail;     // its version, or why it did not run
};

std::string describe(const ExitStatus& status, Milliseconds timeout)
{
    if (status.timedOut)
        return "did not end within " + std::to_string(timeout.count() / 1000) + " s";
    if (status.signaled)
        return "was killed by signal " + std::to_string(status.signal);
    return "ended with exit code " + std::to_string(status.code);
}

LoaderRun tryLoader(const std::string& loader, const char* package)
{
    if (access(loader.c_str(), X_OK) != 0)
        return {false, false, loader + ": " + std::strerror(errno) + " (package " + package + ")"};
    const std::string outputPath =
        (fs::temp_directory_path() / ("orvanel-wine-version-" + std::to_string(getpid()) + ".txt")).string();
    const pid_t pid = spawnProgram({loader, "--version"}, "", {"WINEDEBUG=-all"}, outputPath);
    if (pid < 0) {
        const int error = errno;
        std::remove(outputPath.c_str());
        return {false, error == ENOEXEC, loader + ": " + std::strerror(error)};
    }
    // It only prints its version, but a loaded machine can be slow to start it.
    const Milliseconds timeout(60000);
    const ExitStatus status = waitExit(pid, timeout);
    std::string line;
    {
        std::ifstream output(outputPath);
        std::getline(output, line);
    }
    std::remove(outputPath.c_str());
    if (status.exited && status.code == 0 && line.rfind("wine-", 0) == 0)
        return {true, false, loader + " --version: " + line};
    return {false, false, loader + " --version " + describe(status, timeout) + (line.empty() ? "" : ": " + line)};
}

// Debian puts a wineserver beside its loaders that picks the right server.
std::string serverFor(const std::string& loader)
{
    const fs::path beside = fs::path(loader).parent_path() / "wineserver";
    return access(beside.c_str(), X_OK) == 0 ? beside.string() : "wineserver";
}

// One line of a binfmt_misc entry ("magic 7f454c46..."): its bytes.
std::string bytesOf(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A binfmt_misc entry that would hand a file to its interpreter.
struct BinfmtEntry {
    std::string path;        // "" when none matches
    std::string interpreter;
};

// The entry whose magic matches `file`'s first bytes under its mask, as the
// kernel matches them, among the entries switched on (`enabled`) or off;
// none while binfmt_misc itself is off or absent.
BinfmtEntry entryFor(const std::string& file, const std::string& binfmt, bool enabled)
{
    std::string status;
    if (!(std::ifstream(binfmt + "/status") >> status) || status != "enabled")
        return {};
    std::string head(256, '\0');
    {
        std::ifstream in(file, std::ios::binary);
        in.read(head.data(), std::streamsize(head.size()));
        head.resize(size_t(in.gcount()));
    }
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(binfmt, error)) {
        const std::string name = entry.path().filename().string();
        if (name == "status" || name == "register")
            continue;
        std::ifstream lines(entry.path());
        std::string line, interpreter, magic, mask;
        size_t offset = 0;
        bool on = false;
        while (std::getline(lines, line)) {
            const size_t blank = line.find(' ');
            const std::string key = line.substr(0, blank);
            const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
            if (key == "enabled")
                on = true;
            else if (key == "interpreter")
                interpreter = value;
            else if (key == "offset")
                offset = std::stoul(value);
            else if (key == "magic")
                magic = bytesOf(value);
            else if (key == "mask")
                mask = bytesOf(value);
        }
        // Entries by file name extension have no magic, and run no loader.
        if (on != enabled || magic.empty() || offset + magic.size() > head.size())
            continue;
        bool matches = true;
        for (size_t i = 0; i < magic.size() && matches; ++i) {
            const unsigned char bits = i < mask.size() ? (unsigned char)mask[i] : 0xff;
            matches = ((unsigned char)head[offset + i] & bits) == ((unsigned char)magic[i] & bits);
        }
        if (matches)
            return {entry.path().string(), interpreter};
    }
    return {};
}

// How the 32-bit loader runs here, when it runs: natively or through an
// emulator, and the words for each.
struct Loader32 {
    LoaderRun run;
    std::string emulator;
    std::string why; // why the full-speed choice leaves the 32-bit build out; "" when it runs natively
    std::string switchedOff; // the emulator's entry, where the kernel refuses the loader only because it is off
};

Loader32 tryLoader32(const WineMachine& machine)
{
    Loader32 loader = {tryLoader(machine.loader32, "wine32:i386"), "", "", ""};
    if (loader.run.ran) {
        loader.emulator = emulatorOf(machine.loader32, machine.binfmt);
        if (!loader.emulator.empty())
            loader.why = "this machine runs 32-bit programs only through the emulator " + loader.emulator + " (" +
                         loader.run.detail + ")";
    } else if (const BinfmtEntry off = entryFor(machine.loader32, machine.binfmt, false);
               loader.run.notForThisMachine && !off.path.empty()) {
        loader.emulator = off.interpreter;
        loader.switchedOff = off.path;
        loader.why = "this machine runs no 32-bit programs (" + loader.run.detail +
                     ") but through the emulator " + off.interpreter + ", whose binfmt_misc entry " + off.path +
                     " is switched off but for the runs that need it";
    } else {
        loader.why = loader.run.notForThisMachine
                         ? "this machine runs no 32-bit programs (" + loader.run.detail + ")"
                         : "the 32-bit Wine loader does not run (" + loader.run.detail + ")";
    }
    return loader;
}

WineChoice natively32(const std::string& file32, const WineMachine& machine, const LoaderRun& run32)
{
    WineChoice choice;
    if (!fs::exists(file32)) {
        choice.reason = "this machine runs 32-bit programs (" + run32.detail + "), but the 32-bit build " + file32 +
                        " is missing";
        return choice;
    }
    choice = {true, 32, 32, machine.loader32, serverFor(machine.loader32), file32, "", "",
              "32-bit build " + file32 + " under " + machine.loader32 + ": this machine runs 32-bit programs (" +
                  run32.detail + ")"};
    return choice;
}

// The 64-bit build under the 64-bit loader, where the 32-bit loader does not
// run natively (`run32` says why).
WineChoice at64(const std::string& file64, const WineMachine& machine, const Loader32& run32)
{
    WineChoice choice;
    const LoaderRun run64 = tryLoader(machine.loader64, "wine64");
    if (!run64.ran) {
        choice.reason = "no Windows build can run here: " + run32.why + ", nor does the 64-bit Wine loader (" +
                        run64.detail + ")";
        return choice;
    }
    if (!fs::exists(file64)) {
        choice.reason = run32.why + ", and the 64-bit build " + file64 +
                        " is missing (it needs the package g++-mingw-w64-x86-64)";
        return choice;
    }
    choice = {true, 64, 64, machine.loader64, serverFor(machine.loader64), file64, "", "",
              "64-bit build " + file64 + " under " + machine.loader64 + ": " + run32.why};
    return choice;
}

} // namespace

std::string emulatorOf(const std::string& file, const std::string& binfmt)
{
    return entryFor(file, binfmt, true).interpreter;
}

WineChoice chooseWine(const std::string& file32, const std::string& file64, const WineMachine& machine)
{
    const Loader32 run32 = tryLoader32(machine);
    if (run32.run.ran && run32.emulator.empty())
        return natively32(file32, machine, run32.run);
    return at64(file64, machine, run32);
}

WineChoice chooseShippedWine(const std::string& file32, const std::string& file64, const WineMachine& machine)
{
    WineChoice choice;
    const Loader32 run32 = tryLoader32(machine);
    if (run32.run.ran && run32.emulator.empty())
        return natively32(file32, machine, run32.run);
    if (run32.emulator.empty()) {
        choice.reason = "the shipped 32-bit build cannot run here: " + run32.why +
                        "; where the kernel runs no 32-bit programs, scripts/test registers qemu-i386-static "
                        "(package qemu-user-static) for them";
        return choice;
    }
    // The 64-bit prefix that the Wine tests run in gets its 32-bit half when
    // it is made with the emulator on (wine_prefix does that); its loader
    // hands a 32-bit program to the 32-bit loader, which the kernel hands to
    // the emulator.
    const WineChoice prefix64 = at64(file64, machine, run32);
    if (!prefix64.runs || !fs::exists(file32)) {
        choice.reason = "the shipped 32-bit build cannot run here: " +
                        (prefix64.runs ? "the 32-bit build " + file32 + " is missing" : prefix64.reason);
        return choice;
    }
    choice = {true, 32, 64, prefix64.loader, prefix64.server, file32, run32.emulator, run32.switchedOff,
              "32-bit build " + file32 + " under " + prefix64.loader + ", which hands it to " + machine.loader32 +
                  " in the 64-bit prefix: " + run32.why};
    return choice;
}

std::string switchEmulator(const WineChoice& choice, bool on)
{
    if (choice.emulatorEntry.empty())
        return "";
    std::ofstream entry(choice.emulatorEntry);
    if (entry << (on ? "1" : "0") << std::flush)
        return "";
    return "cannot switch " + choice.emulatorEntry + (on ? " on" : " off") + ": " + std::strerror(errno);
}

bool has32BitHalf(const std::string& prefix)
{
    return fs::exists(prefix + "/drive_c/windows/syswow64/kernel32.dll");
}

std::string winePrefixFor(const std::string& base, const WineChoice& choice)
{
    return base + "/win" + std::to_string(choice.prefixBits);
}

std::vector<std::string> wineEnvironment(const WineChoice& choice, const std::string& prefix,
                                         const std::string& display)
{
    std::vector<std::string> environment = {"WINEPREFIX=" + prefix, "WINEDEBUG=-all",
                                            "WINEDLLOVERRIDES=mscoree,mshtml=", "DISPLAY=" + display};
    // As Debian's wrapper does when it starts the 64-bit loader: the processes
    // Wine starts for itself start with the same loader.
    if (choice.prefixBits == 64)
        environment.push_back("WINELOADER=" + choice.loader);
    // Mesa's llvmpipe compiles its drawing code at run time for the
    // processor that CPUID reports; the emulator's own model reports
    // features that it cannot run (the program dies of an illegal
    // instruction), a Core 2's it runs. Interpreted by softpipe instead,
    // a frame takes five times as long.
    //
    // QEMU 7.2 maps a 32-bit guest's memory where the host's own mappings
    // may lie, so the 32-bit Wine cannot map its shared user data at the
    // fixed address it needs (virtual_alloc_first_teb, c0000018) and a
    // prefix gets no 32-bit half: the guest's 4 GiB are reserved, above
    // the host's low mappings.
    if (!choice.emulator.empty()) {
        environment.push_back("QEMU_CPU=core2duo");
        environment.push_back("QEMU_GUEST_BASE=0x200000000");
        environment.push_back("QEMU_RESERVED_VA=0xffff0000");
    }
    return environment;
}
