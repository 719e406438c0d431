// PNG files written byte by byte for the tests' fixtures: of every kind the
// format allows, or broken on purpose. The picture data goes in stored
// (uncompressed) deflate blocks, so a test sees exactly what it asked for.
#pragma once

#include <cstdint>
#include <vector>

struct PngLayout {
    uint32_t width, height;
    uint8_t bitDepth, colourType;
    std::vector<std::vector<uint8_t>> rows; // packed samples, top row first
    std::vector<uint8_t> palette = {};
    std::vector<uint8_t> transparency = {};
    bool interlaced = false; // Adam7, for samples of 8 bits and more only
};

// Appends a 32-bit value, most significant byte first.
void putBigEndian(std::vector<uint8_t>& out, uint32_t value);

// Appends a chunk: its length, its four-letter type, the data and its CRC.
void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data);

// A zlib stream of stored (uncompressed) blocks holding raw.
std::vector<uint8_t> zlibStored(const std::vector<uint8_t>& raw);

// The signature and the header chunk.
std::vector<uint8_t> pngStart(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType, bool interlaced);

// The whole file of a layout: header, palette and transparency when given,
// the rows unfiltered, the end.
std::vector<uint8_t> pngBytes(const PngLayout& layout);

// A PNG whose header announces an RGBA picture of the given size, followed
// by a few rows' worth of compressed data at most.
std::vector<uint8_t> pngClaiming(uint32_t width, uint32_t height, bool interlaced = false);
