/*
 * Builds each texture's path in one buffer, rewriting only the name behind the folder, and ends at
 * the first failed load.
 */
#include "app/startup.h"

#include "gfx/texture.h"

#include <cstring>

static_assert(TEXTURE_FILE_COUNT == TEX_COUNT, "a texture file for each texture, and no more");

int loadTextureSet(const char* folder)
{
    // The folder, then each file's name written in after it.
    char path[4096];
    // The 9 added to this length below covers the longest name, such as main.qtx, with its
    // terminating zero.
    const size_t length = std::strlen(folder);
    if (length + 9 > sizeof path)
        return 0;
    std::memcpy(path, folder, length);
    for (int i = 0; i < TEXTURE_FILE_COUNT; ++i) {
        textureFileName(i, path + length);
        if (!loadTextures(path, 1, GLuint(i + 1)))
            return i;
        TextureTable[i] = i + 1;
    }
    return TEXTURE_FILE_COUNT;
}
