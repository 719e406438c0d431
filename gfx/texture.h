// The .qtx texture files and the table through which screens name pictures.
#pragma once

#include "host/win32.h"

#include <cstdint>

// Texture indices: 0 to 9 are the digit glyphs.
constexpr int TEX_MAIN = 10;
constexpr int TEX_CALC = 11;
constexpr int TEX_END = 12;
constexpr int TEX_COUNT = 13;

// OpenGL texture name by texture index; 0 until the file has been loaded.
extern int32_t TextureTable[TEX_COUNT];

// Called by runProgram at start-up: loads `count` zero-terminated file names
// stored one after another into the texture `textureName`; 1 when all
// loaded, 0 at the first failure (file closed, nothing uploaded for it).
// The program loads one file a call; a count above 1, which uploads each file
// in turn into the same name so that the last one wins, is the loader's
// interface as it was designed, kept and tested; a count of 0 or less loads
// nothing and succeeds.
int loadTextures(const char* names, int16_t count, GLuint textureName);
