// Reading and writing .qtx texture files and pictures for the qtx tool.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// Any failure of the tool: the message names the file and what is wrong.
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An 8-bit RGB or RGBA picture with its rows bottom first, as .qtx stores them.
struct Image {
    int width = 0;
    int height = 0;
    int channels = 3; // 3 for RGB, 4 for RGBA
    std::vector<uint8_t> pixels;

    uint8_t* at(int x, int y) { return pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * size_t(channels); }
    const uint8_t* at(int x, int y) const
    {
        return pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * size_t(channels);
    }
};

// A blank picture: every channel of every pixel zero.
Image makeImage(int width, int height, int channels);

// What the header of a .qtx file announces and how much of it is present.
struct QtxInfo {
    size_t headerBytes = 0; // of the five
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t alpha = 0;
    uint64_t pixelBytes = 0; // width × height × bytes per pixel, exactly
    uint64_t fileBytes = 0;
    bool overflows = false; // pixelBytes does not fit in 32 bits
    bool complete = false;  // header and pixel bytes all present

    int bytesPerPixel() const { return alpha != 0 ? 4 : 3; }
    bool loadable() const { return complete && !overflows; }
};

// Reads the header and size of a .qtx file; throws when it cannot be opened.
QtxInfo inspectQtx(const std::string& path);

// Reads a .qtx file the program would load; throws, naming the file, when
// it is incomplete or its size overflows.
Image readQtx(const std::string& path);

// The bytes of a .qtx file holding the picture (alpha byte 1 for RGBA).
std::vector<uint8_t> qtxFileBytes(const Image& image);

// Writes a .qtx file through a temporary file in the same folder, so that a
// failure leaves nothing half-written behind.
void writeQtx(const std::string& path, const Image& image);

// Creates `path` by running `write` on a temporary file beside it and
// renaming that into place; on any failure the temporary file is removed
// and the error passed on.
void writeFileAtomically(const std::string& path, const std::function<void(FILE*)>& write);

// True for 1, 2, 4, 8, ...
bool isPowerOfTwo(int value);
