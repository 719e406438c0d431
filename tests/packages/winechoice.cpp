#include "tests/packages/winechoice.h"

#include "tests/packages/command.h"

#include <filesystem>

namespace {

WineChoice choose()
{
    // Debian's wine32 and wine64 put their loaders here; its `wine` wrapper
    // takes the 32-bit one whenever wine32 is installed, even where the
    // kernel cannot run it.
    const std::string loader32 = "/usr/lib/wine/wine";
    const std::string loader64 = "/usr/lib/wine/wine64";
    WineChoice choice{ORVANEL_WINE, true, ""};
    if (!std::filesystem::exists(loader32)) {
        choice.no32Bit = "the 32-bit Wine loader " + loader32 + " is not installed (Debian package wine32:i386)";
    } else {
        const CommandResult version = runCommand({loader32, "--version"}, "", {}, 60);
        if (version.ran && version.code == 0)
            return choice;
        choice.no32Bit = "this machine's kernel cannot run 32-bit programs: " + loader32 +
                         " --version did not run (exit " + std::to_string(version.code) + ")";
    }
    choice.runs32Bit = false;
    choice.loader = std::filesystem::exists(loader64) ? loader64 : ORVANEL_WINE;
    return choice;
}

} // namespace

const WineChoice& wineChoice()
{
    static const WineChoice choice = choose();
    return choice;
}
