// Which Wine loader runs the Windows programs on this machine: the 32-bit
// one where the kernel runs 32-bit programs, otherwise the 64-bit one.
// Kept apart so that it can give way to the choice the other Wine tests make.
#pragma once

#include <string>

struct WineChoice {
    std::string loader;   // runs Windows programs and Wine's own tools (msiexec, wineboot)
    bool runs32Bit;       // 32-bit Windows programs run here
    std::string no32Bit;  // when they do not: why
};

// Decided once per test process, by starting the 32-bit loader. Called by
// the Wine tests of the packages.
const WineChoice& wineChoice();
