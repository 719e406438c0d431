// The program's own list of texture files against the build's: the texture
// set, the packages and the page are made from the build's list, so a file
// the program loads but the build does not make (or the other way round, or
// in another order) shows here rather than as "Could not find textures!".
// Then the longest folder start-up takes, at the edge of its path buffer.
#include "app/startup.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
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

// A real folder whose name, with its closing "/", is exactly `length`
// characters, holding a copy of the built texture set: deep enough that
// every component stays within the system's 255-character limit.
std::string textureFolderOfLength(const std::string& root, std::size_t length)
{
    std::string folder = root + "/";
    while (folder.size() < length) {
        const std::size_t left = length - folder.size();
        std::size_t part = std::min<std::size_t>(200, left - 1);
        // Leave no single character over: a "/" alone is no component.
        if (left - part - 1 == 1)
            --part;
        folder += std::string(part, 'd') + "/";
        std::filesystem::create_directory(folder);
    }
    for (const std::string& name : builtTextureFiles())
        std::filesystem::copy_file(std::string(ORVANEL_TEXTURE_DIR "/") + name, folder + name);
    return folder;
}

// The folder and a file name share a 4096-byte buffer, with room kept for
// the longest name, "main.qtx", and its end: a folder of 4087 characters
// loads; one more is refused, though it names the same folder.
TEST(TextureFolder, LongestFolderLoadsAndOneMoreIsRefused)
{
    const std::string root = makeTempDir();
    const std::string folder = textureFolderOfLength(root, 4087);
    ASSERT_EQ(folder.size(), 4087u);
    struct Case {
        const char* what;
        std::string folder;
        int loaded;
    };
    const Case cases[] = {
        {"4087 characters", folder, TEXTURE_FILE_COUNT},
        // A doubled slash names the same folder in one character more.
        {"4088 characters", folder + "/", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openProgramWindow();
        EXPECT_EQ(loadTextureSet(c.folder.c_str()), c.loaded);
    }
    std::filesystem::remove_all(root);
}

} // namespace
