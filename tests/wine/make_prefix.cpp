// The Wine tests' first step: chooses the Windows build and Wine loader for
// this machine, says which and why, and makes that build's prefix with
// prefix.sh. Fails, saying why, when no build can run here. Where the
// shipped 32-bit build runs only through an emulator, the 64-bit prefix
// needs a 32-bit half, which Wine makes only when the prefix is made while
// 32-bit programs run: the emulator is switched on for that (this test runs
// alone), a prefix without the half is made anew, and it takes minutes.
//
//   wine_make_prefix PREFIX_SCRIPT
#include "testkit/wine.h"
#include "testkit/xdrive.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: wine_make_prefix PREFIX_SCRIPT\n");
        return 2;
    }
    const WineChoice choice = chooseWine(ORVANEL_WIN32_PROGRAM, ORVANEL_WIN64_PROGRAM);
    if (!choice.runs) {
        std::fprintf(stderr, "No Wine test can run: %s\n", choice.reason.c_str());
        return 1;
    }
    const std::string prefix = winePrefixFor(ORVANEL_WINEPREFIX, choice);
    const WineChoice shipped = chooseShippedWine(ORVANEL_WIN32_PROGRAM, ORVANEL_WIN64_PROGRAM);
    std::printf("Windows program: %s\nShipped program: %s\nPrefix: %s\n", choice.reason.c_str(),
                shipped.reason.c_str(), prefix.c_str());
    std::fflush(stdout);
    // Wine makes the prefix's folder, but not the folders above it.
    std::error_code error;
    std::filesystem::create_directories(ORVANEL_WINEPREFIX, error);
    const bool half32 = shipped.runs && shipped.prefixBits == 64;
    if (half32 && std::filesystem::exists(prefix) && !has32BitHalf(prefix)) {
        std::printf("The shipped program needs the prefix's 32-bit half: the prefix is made anew\n");
        std::filesystem::remove_all(prefix, error);
    }
    const std::string switched = half32 ? switchEmulator(shipped, true) : "";
    if (!switched.empty()) {
        std::fprintf(stderr, "%s\n", switched.c_str());
        return 1;
    }
    // No display: the prefix is made without windows. Its 32-bit half is
    // made by the 32-bit loader, so through the emulator as the shipped
    // program runs: with the emulator's settings.
    const pid_t pid = spawnProgram({"sh", argv[1], choice.loader, choice.server}, "",
                                   wineEnvironment(half32 ? shipped : choice, prefix, ""));
    if (pid < 0) {
        std::fprintf(stderr, "cannot start sh: %s\n", std::strerror(errno));
        return 1;
    }
    // Its first start on a loaded machine takes minutes, through the emulator more.
    const auto started = std::chrono::steady_clock::now();
    const ExitStatus status = waitExit(pid, Milliseconds(1180000));
    std::printf("Prefix made in %.0f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (half32) {
        const std::string off = switchEmulator(shipped, false);
        if (!off.empty())
            std::fprintf(stderr, "%s\n", off.c_str());
    }
    if (!status.exited || status.code != 0) {
        std::fprintf(stderr, "%s did not make the prefix (%s %d)\n", argv[1],
                     status.timedOut ? "timed out, killed; signal" : status.exited ? "exit code" : "signal",
                     status.exited ? status.code : status.signal);
        return 1;
    }
    if (half32 && !has32BitHalf(prefix)) {
        std::fprintf(stderr, "The prefix has no 32-bit half: the shipped program cannot run in it\n");
        return 1;
    }
    return 0;
}
