// PNG pictures for the qtx tool, through libpng.
#pragma once

#include "tools/qtx/qtxfile.h"

#include <string>

// Reads a PNG as 8-bit RGB, or RGBA when it has any transparency (palette,
// grey and 16-bit pictures converted), rows flipped to bottom first; throws,
// naming the file, when it is no readable PNG.
Image readPng(const std::string& path);

// Writes the picture as an 8-bit RGB or RGBA PNG, top row first, through a
// temporary file in the same folder.
void writePng(const std::string& path, const Image& image);
