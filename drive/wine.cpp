/*
 * Finds out by trial which Wine loader works here and turns the answer into what a caller needs to
 * start a Windows build. chooseWine probes the 32-bit loader through tryLoader and goes on to the
 * 64-bit one only when that probe fails. The text each probe leaves becomes part of the choice's
 * reason, on success and failure alike. The finished choice then feeds winePrefixFor and
 * wineEnvironment, which read its bits and loader.
 */
#include "drive/wine.h"

#include "xdrive/xdrive.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// What running a loader with --version showed.
struct LoaderRun {
    // True only after exit code 0 and a first output line that starts with "wine-".
    bool ran;
    bool notForThisMachine; // the kernel refused the file (ENOEXEC)
    std::string detail;     // its version, or why it did not run
};

// Whole seconds only: a timeout of 60000 ms reads as "60 s".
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
    // The process id keeps test programs running side by side out of each other's file. The two
    // probes of one process share the name, which works because each removes the file before the
    // next starts.
    const std::string outputPath =
        (fs::temp_directory_path() / ("orvanel-wine-version-" + std::to_string(getpid()) + ".txt")).string();
    const pid_t pid = spawnProgram({loader, "--version"}, "", {"WINEDEBUG=-all"}, outputPath);
    if (pid < 0) {
        // Saved first, since std::remove may change errno.
        const int error = errno;
        std::remove(outputPath.c_str());
        return {false, error == ENOEXEC, loader + ": " + std::strerror(error)};
    }
    // It only prints its version, but a loaded machine can be slow to start it.
    const Milliseconds timeout(60000);
    const ExitStatus status = waitExit(pid, timeout);
    std::string line;
    {
        // The inner scope closes the stream before the file is removed.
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
    // For /usr/lib/wine/wine this is /usr/lib/wine/wineserver; if that cannot be executed, the
    // bare name is returned.
    const fs::path beside = fs::path(loader).parent_path() / "wineserver";
    return access(beside.c_str(), X_OK) == 0 ? beside.string() : "wineserver";
}

} // namespace

WineChoice chooseWine(const std::string& file32, const std::string& file64, const std::string& loader32,
                      const std::string& loader64)
{
    WineChoice choice;
    const LoaderRun run32 = tryLoader(loader32, "wine32:i386");
    if (run32.ran) {
        // A missing 32-bit build ends the search here with runs still false: the 64-bit build is
        // no substitute on a machine that can run the 32-bit one.
        if (!fs::exists(file32)) {
            choice.reason = "this machine runs 32-bit programs (" + run32.detail + "), but the 32-bit build " +
                            file32 + " is missing";
            return choice;
        }
        choice = {true, 32, loader32, serverFor(loader32), file32,
                  "32-bit build " + file32 + " under " + loader32 + ": this machine runs 32-bit programs (" +
                      run32.detail + ")"};
        return choice;
    }

    // Worked out before the 64-bit probe because all three outcomes below quote it.
    const std::string why32 = run32.notForThisMachine
                                  ? "this machine runs no 32-bit programs (" + run32.detail + ")"
                                  : "the 32-bit Wine loader does not run (" + run32.detail + ")";
    const LoaderRun run64 = tryLoader(loader64, "wine64");
    if (!run64.ran) {
        choice.reason = "no Windows build can run here: " + why32 + ", nor does the 64-bit Wine loader (" +
                        run64.detail + ")";
        return choice;
    }
    if (!fs::exists(file64)) {
        choice.reason = why32 + ", and the 64-bit build " + file64 +
                        " is missing (it needs the package g++-mingw-w64-x86-64)";
        return choice;
    }
    choice = {true, 64, loader64, serverFor(loader64), file64,
              "64-bit build " + file64 + " under " + loader64 + ": " + why32};
    return choice;
}

std::string winePrefixFor(const std::string& base, const WineChoice& choice)
{
    // Base "/tmp/p" with 64 bits gives "/tmp/p/win64".
    return base + "/win" + std::to_string(choice.bits);
}

std::vector<std::string> wineEnvironment(const WineChoice& choice, const std::string& prefix,
                                         const std::string& display)
{
    // Nothing after the equals sign disables both libraries, through which Wine would offer Mono
    // and Gecko.
    std::vector<std::string> environment = {"WINEPREFIX=" + prefix, "WINEDEBUG=-all",
                                            "WINEDLLOVERRIDES=mscoree,mshtml=", "DISPLAY=" + display};
    // As Debian's wrapper does when it starts the 64-bit loader: the processes
    // Wine starts for itself start with the same loader.
    if (choice.bits == 64)
        environment.push_back("WINELOADER=" + choice.loader);
    return environment;
}
