// Helpers shared by the tests on the scripted backend.
#pragma once

#include "drive/tempdir.h"

#include <cstdint>
#include <string>
#include <vector>

// Puts the host and every program-wide state record back to its start-of-
// process value, so that each test begins as a fresh process would.
void resetProgramState();

// resetProgramState, then the program's own window as runProgram makes it
// (300 by 300 at (100, 100), double-buffered with depth); fails the test
// when it cannot be made.
void openProgramWindow();

// Loads the thirteen textures of the built texture set into their table
// entries and sets up the scene, as runProgram's start-up does.
void loadTextureSetAndScene();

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
