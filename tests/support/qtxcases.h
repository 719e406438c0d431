// The files the program's texture loader is tried on, good and bad, each
// with what the loader makes of it: one table for the loader's own tests and
// for qtx info's, which has to say what the loader does on every row.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Pixel bytes of a pattern that tells them apart (1, 8, 15, ...), as many
// as asked.
std::vector<uint8_t> countingBytes(size_t count);

struct QtxFileCase {
    std::string what;
    bool loads;       // whether loadTextures takes it
    std::string says; // words of qtx info's report on it
    // Makes the file in `folder` and gives its path; a descriptor that has
    // to stay open while the file is read (a FIFO's writer) goes into `held`.
    std::function<std::string(const std::string& folder, std::vector<int>& held)> make;
};

// Called by the loader's and the tool's tests: the table, for GL's largest
// texture side `largest` (its rows at and past that side).
std::vector<QtxFileCase> qtxFileCases(uint32_t largest);

// Called after each row: closes what it held and empties `folder`.
void clearQtxFileCase(const std::string& folder, std::vector<int>& held);
