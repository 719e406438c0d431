// Helpers shared by the tests on the scripted backend.
#pragma once

#include "testkit/scripted.h"
#include "testkit/tempdir.h"

#include <cstdint>
#include <string>
#include <vector>

// Writes bytes to a file, replacing it.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A .qtx file's bytes: the five-byte header and the given pixel bytes.
std::vector<uint8_t> qtxBytes(uint16_t width, uint16_t height, uint8_t alpha, const std::vector<uint8_t>& pixels);

// The texture files as the build lists them (ORVANEL_TEXTURE_NAMES), in
// the order the program loads them: what the program's own list is checked
// against.
std::vector<std::string> builtTextureFiles();

// The .qtx files that descriptors of this process refer to, for the loader's
// and the whole run's tests: empty when none is open. Descriptors the
// libraries hold (Mesa, X, the runtime) are not counted.
std::vector<std::string> openTextureFiles();
