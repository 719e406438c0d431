#include "gfx/texture.h"

#include "gfx/qtxrules.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

int32_t TextureTable[TEX_COUNT];

namespace {

// Reads exactly `size` bytes; false on an error or when the file ends first.
bool readExactly(HANDLE file, void* bytes, DWORD size)
{
    DWORD got = 0;
    return ReadFile(file, bytes, size, &got, nullptr) && got == size;
}

// Loads the open file into the texture `textureName`; false on any failure,
// with nothing uploaded.
bool loadFromFile(HANDLE file, GLuint textureName)
{
    // Only a file on disk: a pipe or device has no size to check the header
    // against and may never end.
    LARGE_INTEGER fileSize = {};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &fileSize))
        return false;

    uint8_t header[QTX_HEADER_BYTES];
    if (!qtxHoldsHeader(fileSize.QuadPart) || !readExactly(file, header, sizeof header))
        return false;
    // What the size and the header decide, by the rules qtx info reports by.
    GLint largestSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largestSide);
    const QtxJudgement judged = judgeQtx(header, fileSize.QuadPart, largestSide);
    if (judged.verdict != QTX_LOADS)
        return false;
    const uint32_t width = judged.uploadWidth;
    const uint32_t height = judged.uploadHeight;
    const bool alpha = judged.header.alpha;
    const uint32_t bytesPerPixel = judged.header.bytesPerPixel;
    const uint32_t size = judged.header.pixelBytes;

    // GL reads the tight rows at a 4-byte row alignment, so an RGB row of a
    // width that is not a multiple of 4 makes it read up to 3 bytes per row
    // beyond the pixels; the buffer covers that reach, zeroed.
    const uint64_t rowBytes = uint64_t(width) * bytesPerPixel;
    const uint64_t rowStride = (rowBytes + 3) & ~uint64_t(3);
    const uint64_t reach = height == 0 ? 0 : rowStride * (height - 1) + rowBytes;
    const uint64_t allocation = reach > size ? reach : size;
    if (allocation > SIZE_MAX - 1)
        return false;
    // One byte more than needed, so that an empty image still gets a buffer.
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(size_t(allocation) + 1));
    if (!pixels)
        return false;
    std::memset(pixels + size, 0, size_t(allocation - size) + 1);
    if (!readExactly(file, pixels, size)) {
        std::free(pixels);
        return false;
    }

    // Errors left from earlier calls are not this upload's; GL keeps a few
    // flags at most, and without a context it may report one for ever.
    for (int flags = 0; flags < 16 && glGetError() != GL_NO_ERROR; ++flags) {
    }
    glBindTexture(GL_TEXTURE_2D, textureName);
    glTexImage2D(GL_TEXTURE_2D, 0, alpha ? 4 : 3, GLsizei(width), GLsizei(height), 0, alpha ? GL_RGBA : GL_RGB,
                 GL_UNSIGNED_BYTE, pixels);
    std::free(pixels);
    // A picture GL refused (out of memory, say) is not loaded.
    if (glGetError() != GL_NO_ERROR)
        return false;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    return true;
}

// Loads one file into the texture `textureName`; false on any failure, with
// the file closed and nothing uploaded.
bool loadOneTexture(const char* name, GLuint textureName)
{
    HANDLE file =
        CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool loaded = loadFromFile(file, textureName);
    CloseHandle(file);
    return loaded;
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
