// The .qtx loader over small files written by each test, uploading into the
// scripted backend's offscreen GL context.
#define GL_GLEXT_PROTOTYPES
#include "gfx/texture.h"
#include "tests/support/qtxcases.h"
#include "tests/support/support.h"

#include <GL/glext.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr GLuint NAME = 5;

struct Level {
    GLint width;
    GLint height;
    GLint format;
    GLint alphaBits;
    bool operator==(const Level&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Level& level)
{
    return out << level.width << " x " << level.height << " format " << level.format << " alpha bits "
               << level.alphaBits;
}

Level levelOf(GLuint name)
{
    glBindTexture(GL_TEXTURE_2D, name);
    Level level{};
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &level.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &level.height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &level.format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &level.alphaBits);
    return level;
}

// The texels of level 0 as RGBA, bottom row first.
std::vector<uint8_t> texelsOf(GLuint name)
{
    const Level level = levelOf(name);
    std::vector<uint8_t> texels(size_t(level.width) * size_t(level.height) * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return texels;
}

// Bytes this process has read from files so far, as the kernel counts them.
uint64_t bytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    ADD_FAILURE() << "the kernel does not count this process's reads in /proc/self/io";
    return 0;
}

GLint largestTexture()
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    EXPECT_GT(largest, 0);
    return largest;
}

class Loader : public testing::Test {
protected:
    void SetUp() override
    {
        openProgramWindow();
        folder = makeTempDir();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string path(const std::string& name) const { return folder + "/" + name; }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        writeFile(path(name), bytes);
        return path(name);
    }

    // A 2 by 2 RGBA picture in NAME, so that a failed load has something to
    // leave as it was.
    void loadKnownPicture()
    {
        const std::string known = write("known.qtx", qtxBytes(2, 2, 1, countingBytes(16)));
        ASSERT_EQ(loadTextures(known.c_str(), 1, NAME), 1);
        before = levelOf(NAME);
        beforeTexels = texelsOf(NAME);
        ASSERT_EQ(before.width, 2);
        ASSERT_EQ(before.height, 2);
    }

    void expectUnchanged() const
    {
        EXPECT_EQ(levelOf(NAME), before);
        EXPECT_EQ(texelsOf(NAME), beforeTexels);
    }

    std::string folder;
    Level before{};
    std::vector<uint8_t> beforeTexels;
};

TEST_F(Loader, RgbFileLoadsItsPixelsBottomRowFirst)
{
    // 4 by 2 RGB: 5 + 24 bytes.
    const std::vector<uint8_t> pixels = countingBytes(24);
    const std::string file = write("rgb.qtx", qtxBytes(4, 2, 0, pixels));
    ASSERT_EQ(std::filesystem::file_size(file), 29u);

    ASSERT_EQ(loadTextures(file.c_str(), 1, NAME), 1);

    EXPECT_EQ(openTextureFiles(), std::vector<std::string>{});
    const Level level = levelOf(NAME);
    EXPECT_EQ(level.width, 4);
    EXPECT_EQ(level.height, 2);
    EXPECT_EQ(level.alphaBits, 0);
    // GL's row 0 is the bottom one, the first stored in the file.
    const std::vector<uint8_t> texels = texelsOf(NAME);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(texels[size_t(i) * 4 + 0], pixels[size_t(i) * 3 + 0]) << "texel " << i;
        EXPECT_EQ(texels[size_t(i) * 4 + 1], pixels[size_t(i) * 3 + 1]) << "texel " << i;
        EXPECT_EQ(texels[size_t(i) * 4 + 2], pixels[size_t(i) * 3 + 2]) << "texel " << i;
        EXPECT_EQ(texels[size_t(i) * 4 + 3], 255) << "texel " << i;
    }
}

TEST_F(Loader, UploadFiltersLinearlyAndKeepsGlDefaults)
{
    const std::string file = write("rgb.qtx", qtxBytes(4, 2, 0, countingBytes(24)));
    ASSERT_EQ(loadTextures(file.c_str(), 1, NAME), 1);

    glBindTexture(GL_TEXTURE_2D, NAME);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_REPEAT);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(value, GL_REPEAT);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 4);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(value, GLint(NAME));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Width and height are little-endian 16-bit values: a high byte matters.
TEST_F(Loader, DimensionsAreAssembledLittleEndian)
{
    struct Case {
        uint16_t width, height;
        uint8_t alpha;
    };
    for (const Case& c : {Case{256, 1, 0}, Case{1, 256, 1}, Case{4, 512, 0}, Case{1024, 2, 255}}) {
        const size_t bytes = size_t(c.width) * c.height * (c.alpha ? 4 : 3);
        const std::string file = write("dims.qtx", qtxBytes(c.width, c.height, c.alpha, countingBytes(bytes)));
        ASSERT_EQ(loadTextures(file.c_str(), 1, NAME), 1) << c.width << " x " << c.height;
        const Level level = levelOf(NAME);
        EXPECT_EQ(level.width, c.width);
        EXPECT_EQ(level.height, c.height);
    }
}

TEST_F(Loader, AnyNonZeroAlphaByteSelectsRgba)
{
    for (const uint8_t alpha : {uint8_t(1), uint8_t(2), uint8_t(128), uint8_t(255)}) {
        std::vector<uint8_t> pixels = countingBytes(4 * 2 * 4);
        pixels[3] = 77; // alpha of the first texel
        const std::string file = write("rgba.qtx", qtxBytes(4, 2, alpha, pixels));
        ASSERT_EQ(loadTextures(file.c_str(), 1, NAME), 1) << int(alpha);
        EXPECT_GT(levelOf(NAME).alphaBits, 0) << int(alpha);
        EXPECT_EQ(texelsOf(NAME), pixels) << int(alpha);
    }
}

TEST_F(Loader, BytesAfterThePixelsAreIgnored)
{
    const std::vector<uint8_t> pixels = countingBytes(2 * 2 * 4);
    std::vector<uint8_t> bytes = qtxBytes(2, 2, 1, pixels);
    for (int i = 0; i < 100; ++i)
        bytes.push_back(uint8_t(0xEE));
    const std::string file = write("trailing.qtx", bytes);

    ASSERT_EQ(loadTextures(file.c_str(), 1, NAME), 1);

    EXPECT_EQ(texelsOf(NAME), pixels);
    EXPECT_EQ(openTextureFiles(), std::vector<std::string>{});
}

TEST_F(Loader, EmptyPictureLoadsAndUploadsNothing)
{
    loadKnownPicture();
    struct Case {
        uint16_t width, height;
        uint8_t alpha;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{0, 7, 0}, Case{9, 0, 1}, Case{0, 0xFFFF, 255}}) {
        const std::string file = write("empty.qtx", qtxBytes(c.width, c.height, c.alpha, {}));
        ASSERT_EQ(std::filesystem::file_size(file), 5u);
        EXPECT_EQ(loadTextures(file.c_str(), 1, NAME), 1) << c.width << " x " << c.height;
        EXPECT_EQ(openTextureFiles(), std::vector<std::string>{});
        const Level level = levelOf(NAME);
        EXPECT_EQ(level.width * level.height, 0) << c.width << " x " << c.height;
    }
}

// Every row of the loader's table: 1 for the files it takes; for the others
// 0, the texture as it was. The file is closed either way.
TEST_F(Loader, EveryFileOfTheTableLoadsOrIsRefusedLeavingTheTextureAsItWas)
{
    for (const QtxFileCase& c : qtxFileCases(uint32_t(largestTexture()))) {
        SCOPED_TRACE(c.what);
        loadKnownPicture();
        std::vector<int> held;
        const std::string file = c.make(folder, held);
        EXPECT_EQ(loadTextures(file.c_str(), 1, NAME), c.loads ? 1 : 0);
        // The test's own writer is the only descriptor left on a texture file.
        EXPECT_EQ(openTextureFiles(), held.empty() ? std::vector<std::string>{} : std::vector<std::string>{file});
        if (!c.loads)
            expectUnchanged();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        clearQtxFileCase(folder, held);
    }
}

// A side longer than GL's largest texture: refused from the header alone,
// before its pixels are reserved or read, and nothing uploaded.
TEST_F(Loader, SideBeyondTheLargestTextureIsRefusedUnread)
{
    loadKnownPicture();
    const uint32_t largest = uint32_t(largestTexture());
    struct Case {
        uint32_t width, height;
        uint8_t alpha;
    };
    std::vector<Case> cases;
    if (largest < 0xFFFF) {
        cases = {{largest + 1, 1, 1}, {1, largest + 1, 0}, {largest + 1, 2, 0}, {0xFFFF, 1, 255}};
    } else {
        // Every side a header can give fits: the longest one loads.
        const std::string file = write("long.qtx", qtxBytes(0xFFFF, 1, 1, countingBytes(0xFFFF * 4)));
        EXPECT_EQ(loadTextures(file.c_str(), 1, NAME), 1);
        EXPECT_EQ(levelOf(NAME).width, 0xFFFF);
        return;
    }
    for (const Case& c : cases) {
        const size_t pixelBytes = size_t(c.width) * c.height * (c.alpha ? 4 : 3);
        const std::string file =
            write("long.qtx", qtxBytes(uint16_t(c.width), uint16_t(c.height), c.alpha, countingBytes(pixelBytes)));
        const uint64_t readBefore = bytesReadSoFar();
        EXPECT_EQ(loadTextures(file.c_str(), 1, NAME), 0) << c.width << " x " << c.height;
        EXPECT_LT(bytesReadSoFar() - readBefore, pixelBytes / 2) << c.width << " x " << c.height << " was read";
        EXPECT_EQ(openTextureFiles(), std::vector<std::string>{});
        expectUnchanged();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// Whatever GL's reason for refusing an upload, the file is not loaded: here
// the pixels would come from an unpack buffer far smaller than the picture.
TEST_F(Loader, UploadGlRefusesIsNotLoaded)
{
    loadKnownPicture();
    const std::string file = write("rgba.qtx", qtxBytes(4, 2, 1, countingBytes(32)));
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    const uint8_t one = 0;
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 1, &one, GL_STATIC_DRAW);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    const int loaded = loadTextures(file.c_str(), 1, NAME);

    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(openTextureFiles(), std::vector<std::string>{});
    expectUnchanged();
}

// An error some earlier GL call left behind is not the upload's.
TEST_F(Loader, ErrorLeftByAnEarlierCallDoesNotFailTheLoad)
{
    const std::string file = write("rgb.qtx", qtxBytes(4, 2, 0, countingBytes(24)));
    glDepthFunc(GL_RGBA); // not a comparison: GL_INVALID_ENUM

    EXPECT_EQ(loadTextures(file.c_str(), 1, NAME), 1);
    EXPECT_EQ(levelOf(NAME).width, 4);
}

// At the default 4-byte unpack alignment GL reads a 1-pixel RGB row as 4
// bytes apart: the second row's read runs one byte past the file's pixels,
// into the loader's zeroed padding rather than foreign memory.
TEST_F(Loader, RgbRowsOffTheFourByteAlignmentReadOnlyZeroPadding)
{
    const std::vector<uint8_t> pixels = {10, 20, 30, 40, 50, 60};
    const std::string file = write("narrow.qtx", qtxBytes(1, 2, 0, pixels));
    ASSERT_EQ(loadTextures(file.c_str(), 1, NAME), 1);
    const std::vector<uint8_t> texels = texelsOf(NAME);
    EXPECT_EQ(texels, (std::vector<uint8_t>{10, 20, 30, 255, 50, 60, 0, 255}));
}

TEST_F(Loader, CountOfZeroOrLessOpensNothing)
{
    loadKnownPicture();
    // A missing file would fail if it were tried.
    const std::string missing = path("missing.qtx");
    for (const int16_t count : {int16_t(0), int16_t(-1), int16_t(-32768)}) {
        EXPECT_EQ(loadTextures(missing.c_str(), count, NAME), 1) << count;
        expectUnchanged();
    }
}

TEST_F(Loader, SeveralNamesGoToOneTextureInOrder)
{
    const std::string first = write("a.qtx", qtxBytes(2, 4, 0, countingBytes(24)));
    const std::string second = write("b.qtx", qtxBytes(8, 1, 1, countingBytes(32)));
    const std::string missing = path("missing.qtx");
    auto join = [](std::initializer_list<std::string> names) {
        std::string joined;
        for (const std::string& name : names)
            joined += name + '\0';
        return joined;
    };

    // The second upload replaces the first.
    EXPECT_EQ(loadTextures(join({first, second}).c_str(), 2, NAME), 1);
    const Level both = levelOf(NAME);
    EXPECT_EQ(both.width, 8);
    EXPECT_EQ(both.height, 1);
    EXPECT_GT(both.alphaBits, 0);

    // The count decides how many names are read, not the string's length.
    EXPECT_EQ(loadTextures(join({first, missing}).c_str(), 1, NAME), 1);
    EXPECT_EQ(levelOf(NAME).width, 2);
    EXPECT_EQ(levelOf(NAME).height, 4);

    // A failure stops at once: the first file stays uploaded, the one after
    // the failing name is not tried.
    EXPECT_EQ(loadTextures(join({second, missing}).c_str(), 2, NAME), 0);
    EXPECT_EQ(levelOf(NAME).width, 8);
    EXPECT_EQ(loadTextures(join({missing, first}).c_str(), 2, NAME), 0);
    EXPECT_EQ(levelOf(NAME).width, 8);
}

} // namespace
