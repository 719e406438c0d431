// The program's thirteen textures: digit glyphs, backgrounds and the
// calculating strip, drawn with FreeType.
#pragma once

#include "tools/qtxfile/qtxfile.h"

#include <string>
#include <utility>
#include <vector>

// The bold face the glyphs and the strip's word are drawn in.
extern const char* const TEXTURE_FONT;

// The thirteen pictures by file name, in the order the program loads them:
// 0.qtx to 9.qtx, main.qtx, calc.qtx, end.qtx; throws when the font is missing.
std::vector<std::pair<std::string, Image>> makeTextureSet(const std::string& fontPath);

// Writes the set into `folder` (made if missing), each file written whole
// or not at all.
void writeTextureSet(const std::string& folder, const std::string& fontPath);
