// Which Windows build runs under which Wine loader on this machine. The
// 32-bit build is the one we ship; a kernel without 32-bit support runs no
// i386 program, Wine's 32-bit loader included, and there the 64-bit build of
// the same sources runs under the 64-bit loader instead.
#pragma once

#include <string>
#include <vector>

// Debian's Wine loaders (packages wine32:i386 and wine64). Debian's `wine`
// wrapper picks the 32-bit one whenever it is installed, whether the machine
// can run it or not, so the loaders are started directly.
inline constexpr const char* WINE32_LOADER = "/usr/lib/wine/wine";
inline constexpr const char* WINE64_LOADER = "/usr/lib/wine/wine64";

struct WineChoice {
    bool runs = false;  // false when neither build can run here; reason says why
    int bits = 0;       // 32 or 64: which build was chosen
    std::string loader; // the Wine loader that starts it
    std::string server; // the wineserver that goes with that loader
    std::string file;   // the chosen build's file (file32 or file64)
    std::string reason; // one line: which file runs under which loader, and why
};

// Called by the Wine tests, their prefix set-up and whatever else starts a
// Windows build under Wine: the 32-bit file under loader32 when the machine
// runs 32-bit programs (found out by running loader32), otherwise the 64-bit
// file under loader64 when that runs; each loader is tried with --version.
WineChoice chooseWine(const std::string& file32, const std::string& file64,
                      const std::string& loader32 = WINE32_LOADER, const std::string& loader64 = WINE64_LOADER);

// Called by the same: a prefix folder of its own under `base` for the chosen
// build (a prefix that the 32-bit loader made runs no 64-bit program).
std::string winePrefixFor(const std::string& base, const WineChoice& choice);

// Called by the same: the "NAME=value" entries that start programs with that
// choice in the Wine prefix `prefix` on the X display `display` ("" for none),
// with no debugging output and no offer to install Mono or Gecko.
std::vector<std::string> wineEnvironment(const WineChoice& choice, const std::string& prefix,
                                         const std::string& display);
