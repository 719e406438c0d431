// PNG pictures for the qtx tool and make_icon, through libpng.
#pragma once

#include "tools/qtxfile/qtxfile.h"

#include <cstdint>
#include <string>

// The size and layout of the .qtx file a PNG became.
struct PngShape {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 3;
};

// Called by from-png: converts the PNG `in` to the .qtx file `out`, as 8-bit
// RGB, or RGBA when it has any transparency (palette, grey and 16-bit
// pictures converted), rows flipped to bottom first. Decodes row by row and
// writes as it goes, so memory stays at a few rows for a file output; a
// stream output holds what has been decoded. Refuses, naming the file, what
// is no readable PNG and what a .qtx file cannot hold.
PngShape convertPngToQtx(const std::string& in, const std::string& out);

// Called by to-png: writes the picture as an 8-bit RGB or RGBA PNG, top row
// first, to `output`; throws, naming the output, when it cannot.
void writePng(OutputFile& output, const Image& image);

// Writes the picture as a PNG to `path` as OutputFile does.
void writePng(const std::string& path, const Image& image);
