#include "app/startup.h"

#include "gfx/texture.h"

#include <string>

static_assert(TEXTURE_FILE_COUNT == TEX_COUNT, "a texture file for each texture, and no more");

int loadTextureSet(const char* folder)
{
    char name[9];
    for (int i = 0; i < TEXTURE_FILE_COUNT; ++i) {
        textureFileName(i, name);
        const std::string path = std::string(folder) + name;
        if (!loadTextures(path.c_str(), 1, GLuint(i + 1)))
            return i;
        TextureTable[i] = i + 1;
    }
    return TEXTURE_FILE_COUNT;
}
