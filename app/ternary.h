// The conversion the program exists for.
#pragma once

#include <cstdint>

// Called by runProgram: writes the base-3 digits of n (most significant
// first, empty for n <= 0) into out, which holds at least 20 characters,
// dividing by counting subtractions of 3; calls progress on each of the
// first ten subtractions of the whole conversion. Returns out.
char* toTernary(int32_t n, char* out, void (*progress)());
