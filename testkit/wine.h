// Which Windows build runs under which Wine loader on this machine. The
// 32-bit build is the one we ship; a kernel without 32-bit support runs no
// i386 program, Wine's 32-bit loader included, and there the 64-bit build of
// the same sources runs under the 64-bit loader instead. Where the kernel
// can hand i386 programs to an emulator (qemu-i386-static registered with
// binfmt_misc, as scripts/test does on such a machine, switched off), the
// shipped build still runs, only slowly: the Wine tests then run the 64-bit
// build, and a smoke set switches the emulator on for itself and runs the
// shipped one through it.
#pragma once

#include <string>
#include <vector>

// Debian's Wine loaders (packages wine32:i386 and wine64). Debian's `wine`
// wrapper picks the 32-bit one whenever it is installed, whether the machine
// can run it or not, so the loaders are started directly.
inline constexpr const char* WINE32_LOADER = "/usr/lib/wine/wine";
inline constexpr const char* WINE64_LOADER = "/usr/lib/wine/wine64";
// Where the kernel lists the interpreters registered for kinds of program.
inline constexpr const char* BINFMT_MISC_DIR = "/proc/sys/fs/binfmt_misc";

// What a machine offers the choice; the defaults are this machine's, the
// choice's own tests give stand-ins.
struct WineMachine {
    std::string loader32 = WINE32_LOADER;
    std::string loader64 = WINE64_LOADER;
    std::string binfmt = BINFMT_MISC_DIR;
};

struct WineChoice {
    bool runs = false;    // false when the build cannot run here; reason says why
    int bits = 0;         // 32 or 64: which build was chosen
    int prefixBits = 0;   // 32 or 64: which prefix it runs in (winePrefixFor)
    std::string loader;   // the Wine loader that starts it
    std::string server;   // the wineserver that goes with that loader
    std::string file;     // the chosen build's file (file32 or file64)
    std::string emulator; // the interpreter that runs the 32-bit loader; "" when the processor does
    std::string emulatorEntry; // its binfmt_misc entry, when the run has to switch it on (switchEmulator)
    std::string reason;   // one line: which file runs under which loader, and why
};

// Called by the Wine tests, their prefix set-up and whatever else starts a
// Windows build under Wine at full speed: the 32-bit file under loader32
// when the machine runs 32-bit programs itself (found out by running
// loader32, and by no interpreter in binfmt_misc taking it), otherwise the
// 64-bit file under loader64 when that runs; each loader is tried with
// --version.
WineChoice chooseWine(const std::string& file32, const std::string& file64, const WineMachine& machine = {});

// Called by the smoke set of the shipped program and the prefix set-up: the
// 32-bit file, natively as chooseWine runs it, or where an emulator runs the
// 32-bit loader (or would, once its switched-off entry is switched on), under
// loader64 in the 64-bit prefix, which hands it to the 32-bit loader; runs
// is false, saying why, where neither can be.
WineChoice chooseShippedWine(const std::string& file32, const std::string& file64, const WineMachine& machine = {});

// Called by both: the interpreter that the kernel hands `file` to, from the
// enabled entries of the binfmt_misc folder `binfmt` whose magic matches the
// file's first bytes; "" when none does, or binfmt_misc is off or absent.
std::string emulatorOf(const std::string& file, const std::string& binfmt = BINFMT_MISC_DIR);

// Called by the smoke set and the prefix set-up, around their runs: switches
// the choice's emulator entry on or off (nothing to do without one); "" when
// done, else why not.
std::string switchEmulator(const WineChoice& choice, bool on);

// Called by the same: whether the 64-bit prefix `prefix` has its 32-bit half,
// which Wine makes only while 32-bit programs run, and without which a
// 32-bit program ends for want of kernel32.dll.
bool has32BitHalf(const std::string& prefix);

// Called by the same: a prefix folder of its own under `base` for the
// choice's prefix (a prefix that the 32-bit loader made runs no 64-bit
// program; one that the 64-bit loader made runs both where the 32-bit
// loader runs).
std::string winePrefixFor(const std::string& base, const WineChoice& choice);

// Called by the same: the "NAME=value" entries that start programs with that
// choice in the Wine prefix `prefix` on the X display `display` ("" for none),
// with no debugging output and no offer to install Mono or Gecko.
std::vector<std::string> wineEnvironment(const WineChoice& choice, const std::string& prefix,
                                         const std::string& display);
