#include "gfx/texture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int32_t TextureTable[TEX_COUNT];

namespace {

// Loads one file into the texture `textureName`; false on any failure, with
// the file closed and nothing uploaded.
bool loadOneTexture(const char* name, GLuint textureName)
{
    FILE* file = std::fopen(name, "rb");
    if (!file)
        return false;

    // Zeroed, so that a file ending inside its header leaves no stale bytes.
    uint8_t widthBytes[2] = {0, 0};
    uint8_t heightBytes[2] = {0, 0};
    uint8_t alphaByte[1] = {0};
    size_t headerGot = std::fread(widthBytes, 1, 2, file);
    headerGot += std::fread(heightBytes, 1, 2, file);
    headerGot += std::fread(alphaByte, 1, 1, file);

    const uint32_t width = uint32_t(widthBytes[0]) | (uint32_t(widthBytes[1]) << 8);
    const uint32_t height = uint32_t(heightBytes[0]) | (uint32_t(heightBytes[1]) << 8);
    const bool alpha = alphaByte[0] != 0;
    const uint32_t bytesPerPixel = alpha ? 4 : 3;
    const uint32_t size = width * height * bytesPerPixel;

    // The 32-bit size wraps for the largest 16-bit dimensions: such a file
    // would have GL read far past the buffer, so it is refused.
    const uint64_t trueSize = uint64_t(width) * height * bytesPerPixel;
    if (trueSize != size) {
        std::fclose(file);
        return false;
    }

    // A header can announce up to 4 GiB of pixels: a file too short for what
    // it announces is refused before anything is reserved for it. (A file
    // that cannot seek is left to the read below.)
    const long here = std::ftell(file);
    if (here >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
        const long end = std::ftell(file);
        if (end < here || uint64_t(end - here) < size || std::fseek(file, here, SEEK_SET) != 0) {
            std::fclose(file);
            return false;
        }
    }

    // GL reads the tight rows at a 4-byte row alignment, so an RGB row of a
    // width that is not a multiple of 4 makes it read up to 3 bytes per row
    // beyond the pixels; the buffer covers that reach, zeroed.
    const uint64_t rowBytes = uint64_t(width) * bytesPerPixel;
    const uint64_t rowStride = (rowBytes + 3) & ~uint64_t(3);
    const uint64_t reach = height == 0 ? 0 : rowStride * (height - 1) + rowBytes;
    const uint64_t allocation = reach > size ? reach : size;
    if (allocation > SIZE_MAX - 1) {
        std::fclose(file);
        return false;
    }
    // One byte more than needed, so that an empty image still gets a buffer.
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(size_t(allocation) + 1));
    if (!pixels) {
        std::fclose(file);
        return false;
    }
    std::memset(pixels + size, 0, size_t(allocation - size) + 1);

    // A file that ends inside its header counts as one whose pixels fell short.
    const size_t pixelsGot = std::fread(pixels, 1, size, file);
    if (headerGot < 5 || pixelsGot < size) {
        std::fclose(file);
        std::free(pixels);
        return false;
    }

    glBindTexture(GL_TEXTURE_2D, textureName);
    glTexImage2D(GL_TEXTURE_2D, 0, alpha ? 4 : 3, GLsizei(width), GLsizei(height), 0, alpha ? GL_RGBA : GL_RGB,
                 GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);

    std::free(pixels);
    std::fclose(file);
    return true;
}

} // namespace

int loadTextures(const char* names, int16_t count, GLuint textureName)
{
    const char* name = names;
    for (int16_t i = 0; i < count; ++i) {
        if (!loadOneTexture(name, textureName))
            return 0;
        name += std::strlen(name) + 1;
    }
    return 1;
}
