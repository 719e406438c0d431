// The program's own list of texture files against the build's: the texture
// set, the packages and the page are made from the build's list, so a file
// the program loads but the build does not make (or the other way round, or
// in another order) shows here rather than as "Could not find textures!".
#include "app/startup.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TextureNames, TheProgramLoadsTheFilesTheBuildMakesInItsOrder)
{
    std::vector<std::string> program;
    char name[9];
    for (int i = 0; i < TEXTURE_FILE_COUNT; ++i) {
        textureFileName(i, name);
        program.push_back(name);
    }
    EXPECT_EQ(program, builtTextureFiles());
}

} // namespace
