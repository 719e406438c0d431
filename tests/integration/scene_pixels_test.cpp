// The scene set-up and the quad primitives, read back as pixels from the
// scripted backend's offscreen context: coverage, orientation, additive
// compositing, and the program's own texture set on its screens.
#include "gfx/scene.h"
#include "gfx/texture.h"
#include "host/script/script.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int SIZE = 300;

using Pixel = std::array<int, 3>;

struct Frame {
    std::vector<uint8_t> rgba;

    Pixel at(int x, int y) const
    {
        const size_t i = (size_t(y) * SIZE + size_t(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
    bool operator==(const Frame&) const = default;
};

Frame readFrame()
{
    int width = 0;
    int height = 0;
    Frame frame{scriptReadPixels(&width, &height)};
    EXPECT_EQ(width, SIZE);
    EXPECT_EQ(height, SIZE);
    EXPECT_EQ(frame.rgba.size(), size_t(SIZE) * SIZE * 4);
    return frame;
}

void clearFrame()
{
    glClear(GL_COLOR_BUFFER_BIT);
}

// Pixel rectangle, inclusive.
struct Rect {
    int x0, y0, x1, y1;
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// ---- Fixture textures ---------------------------------------------------------

enum Fixture { WHITE, QUADRANTS, COLOUR, BLACK, CLEAR, HALF, FIXTURE_COUNT };

std::vector<uint8_t> fill(size_t texels, std::vector<uint8_t> texel)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < texels; ++i)
        bytes.insert(bytes.end(), texel.begin(), texel.end());
    return bytes;
}

// 8 by 8 RGB: red on the left half, green on the bottom half (the first
// stored rows), a little blue everywhere.
std::vector<uint8_t> quadrants()
{
    std::vector<uint8_t> bytes;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            bytes.insert(bytes.end(), {uint8_t(x < 4 ? 200 : 0), uint8_t(y < 4 ? 200 : 0), 40});
    return bytes;
}

class Scene : public testing::Test {
protected:
    void SetUp() override
    {
        openProgramWindow();
        folder = makeTempDir();
        const std::vector<uint8_t> files[FIXTURE_COUNT] = {
            qtxBytes(2, 2, 255, fill(4, {255, 255, 255, 255})), qtxBytes(8, 8, 0, quadrants()),
            qtxBytes(4, 4, 0, fill(16, {100, 60, 200})),        qtxBytes(4, 4, 0, fill(16, {0, 0, 0})),
            qtxBytes(2, 2, 1, fill(4, {255, 255, 255, 0})),     qtxBytes(2, 2, 1, fill(4, {255, 255, 255, 128})),
        };
        for (int i = 0; i < FIXTURE_COUNT; ++i) {
            const std::string file = folder + "/" + std::to_string(i) + ".qtx";
            writeFile(file, files[i]);
            ASSERT_EQ(loadTextures(file.c_str(), 1, GLuint(i + 1)), 1);
            TextureTable[i] = i + 1;
        }
        setupScene();
        clearFrame();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string folder;
};

void expectNear(const Pixel& got, const Pixel& want, const std::string& where)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[size_t(c)], want[size_t(c)], 1) << where << " channel " << c;
}

// The largest difference in any channel of any pixel.
int largestDifference(const Frame& a, const Frame& b)
{
    int largest = 0;
    for (size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i)
        if (i % 4 != 3)
            largest = std::max(largest, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return largest;
}

// ---- State ----------------------------------------------------------------------

TEST_F(Scene, SetUpLeavesTheFixedStateAndDrawingKeepsIt)
{
    auto expectFixedState = [](const char* when) {
        SCOPED_TRACE(when);
        GLfloat projection[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        // glFrustum(0, 1, 0, 1, 0.5, 2), column-major.
        const GLfloat frustum[16] = {1, 0, 0, 0, 0, 1, 0, 0, 1, 1, -5.0f / 3, -1, 0, 0, -4.0f / 3, 0};
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(projection[i], frustum[i], 1e-6) << "projection " << i;
        GLfloat modelview[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(modelview[i], i % 5 == 0 ? 1.0f : 0.0f) << "modelview " << i;
        GLint value = 0;
        glGetIntegerv(GL_MATRIX_MODE, &value);
        EXPECT_EQ(value, GL_MODELVIEW);
        GLfloat colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_EQ(colour[0], 0.0f);
        EXPECT_EQ(colour[1], 0.0f);
        EXPECT_EQ(colour[2], 0.0f);
        EXPECT_EQ(colour[3], 1.0f);
        glGetIntegerv(GL_BLEND_SRC, &value);
        EXPECT_EQ(value, GL_SRC_ALPHA);
        glGetIntegerv(GL_BLEND_DST, &value);
        EXPECT_EQ(value, GL_ONE);
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        GLfloat mode = 0;
        glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
        EXPECT_EQ(GLenum(mode), GLenum(GL_DECAL));
        GLfloat clear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_EQ(clear[0] + clear[1] + clear[2] + clear[3], 0.0f);
    };
    expectFixedState("after set-up");

    const int swaps = scriptSwapCount();
    drawBackground(COLOUR);
    drawEntryDigit(WHITE, Vec3{0.21f * 3, 0.75f, -1});
    drawResultDigit(HALF, 1.0f, 0.8f, -1);
    drawQuad(QUADRANTS, 0.5f, 0.9f, 1.5f, 1.1f, -1.0f);
    expectFixedState("after drawing");
    EXPECT_EQ(scriptSwapCount(), swaps);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// ---- Coverage -------------------------------------------------------------------

// Each quad, in solid white, covers exactly the pixels whose centres lie
// inside it; the view at z = -1 spans 0..2 over the 300 pixels.
TEST_F(Scene, QuadsCoverExactlyTheirPixels)
{
    struct Case {
        const char* what;
        std::function<void()> draw;
        Rect covered;
        // An entry digit at rest has its bottom and top edges through pixel
        // centres (y 0.75 and 1.25): GL's tie rule decides those two rows.
        bool edgeRowsTie = false;
    };
    const Case cases[] = {
        {"background", [] { drawBackground(WHITE); }, {0, 0, 299, 299}},
        {"entry slot 0 at rest", [] { drawEntryDigit(WHITE, Vec3{0.21f * 0, 0.75f, -1}); }, {0, 113, 29, 186}, true},
        {"entry slot 4 at rest", [] { drawEntryDigit(WHITE, Vec3{0.21f * 4, 0.75f, -1}); }, {126, 113, 155, 186}, true},
        // x from 1.68 to 1.88.
        {"entry slot 8 at rest", [] { drawEntryDigit(WHITE, Vec3{0.21f * 8, 0.75f, -1}); }, {252, 113, 281, 186}, true},
        // Nearer than the screen plane, so larger: 200 pixels per unit.
        {"entry digit in flight", [] { drawEntryDigit(WHITE, Vec3{0.3f, 0.45f, -0.75f}); }, {60, 90, 99, 189}},
        {"result digit mid-view", [] { drawResultDigit(WHITE, 1.0f, 0.8f, -1); }, {150, 120, 164, 179}},
        {"calculating strip", [] { drawQuad(WHITE, 0.5f, 0.9f, 1.5f, 1.1f, -1.0f); }, {75, 135, 224, 164}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearFrame();
        c.draw();
        const Frame frame = readFrame();
        int wrong = 0;
        for (int y = 0; y < SIZE; ++y) {
            for (int x = 0; x < SIZE; ++x) {
                // Rows whose centres lie on the quad's top or bottom edge may
                // go either way under GL's tie rule.
                if (c.edgeRowsTie && (y == c.covered.y0 - 1 || y == c.covered.y1 + 1) && x >= c.covered.x0 &&
                    x <= c.covered.x1)
                    continue;
                const int want = c.covered.contains(x, y) ? 255 : 0;
                if (frame.at(x, y) != Pixel{want, want, want} && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << frame.at(x, y)[0] << ", want " << want;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Scene, QuadsOutsideTheDepthRangeAreNotSeen)
{
    // A new entry digit starts in front of the near plane, at z = 0.
    for (const float z : {0.0f, -0.25f, -0.45f, -2.5f}) {
        clearFrame();
        drawEntryDigit(WHITE, Vec3{0.0f, -0.25f, z});
        drawResultDigit(WHITE, 0.5f, 0.5f, z);
        EXPECT_EQ(largestDifference(readFrame(), Frame{std::vector<uint8_t>(size_t(SIZE) * SIZE * 4, 0)}), 0)
            << "z " << z;
    }
}

// Texture (0, 0) at the lower-left corner, (1, 1) at the upper right: the
// picture's first stored row lies along the bottom.
TEST_F(Scene, PicturesLieTheRightWayRound)
{
    drawBackground(QUADRANTS);
    const Frame frame = readFrame();
    expectNear(frame.at(75, 75), {200, 200, 40}, "lower left");
    expectNear(frame.at(225, 75), {0, 200, 40}, "lower right");
    expectNear(frame.at(75, 225), {200, 0, 40}, "upper left");
    expectNear(frame.at(225, 225), {0, 0, 40}, "upper right");

    // The same orientation on a glyph's quad.
    clearFrame();
    drawEntryDigit(QUADRANTS, Vec3{0.21f * 4, 0.75f, -1});
    const Frame glyph = readFrame();
    expectNear(glyph.at(130, 120), {200, 200, 40}, "glyph lower left");
    expectNear(glyph.at(151, 180), {0, 0, 40}, "glyph upper right");
}

// ---- Compositing ----------------------------------------------------------------

TEST_F(Scene, OverlappingQuadsAddAndSaturateAtWhite)
{
    drawBackground(COLOUR);
    expectNear(readFrame().at(150, 150), {100, 60, 200}, "once");
    drawBackground(COLOUR);
    expectNear(readFrame().at(150, 150), {200, 120, 255}, "twice, blue saturated");
    // An RGBA texel adds its colour times its alpha.
    clearFrame();
    drawBackground(COLOUR);
    drawEntryDigit(HALF, Vec3{0.21f * 4, 0.75f, -1});
    const Frame frame = readFrame();
    expectNear(frame.at(140, 150), {228, 188, 255}, "half-transparent white over the colour");
    expectNear(frame.at(20, 150), {100, 60, 200}, "beside the glyph");
}

TEST_F(Scene, BlackAndTransparentTexelsLeaveTheFrameUnchanged)
{
    drawBackground(QUADRANTS);
    drawResultDigit(WHITE, 1.0f, 0.8f, -1);
    const Frame before = readFrame();
    drawBackground(BLACK);
    drawBackground(CLEAR);
    drawEntryDigit(CLEAR, Vec3{0.21f * 2, 0.75f, -1});
    drawResultDigit(BLACK, 0.3f, 0.8f, -1);
    EXPECT_TRUE(readFrame() == before);
}

// Additions commute; only the renderer's rounding of a filtered texel may
// differ by one unit between orders.
TEST_F(Scene, DrawingOrderDoesNotChangeThePicture)
{
    std::vector<std::function<void()>> draws = {
        [] { drawBackground(COLOUR); },
        [] { drawBackground(QUADRANTS); },
        [] { drawEntryDigit(WHITE, Vec3{0.21f * 4, 0.75f, -1}); },
        [] { drawEntryDigit(HALF, Vec3{0.9f, 0.9f, -1}); },
        [] { drawQuad(HALF, 0.5f, 0.9f, 1.5f, 1.1f, -1.0f); },
    };
    std::vector<size_t> order = {0, 1, 2, 3, 4};
    Frame first;
    int permutations = 0;
    do {
        clearFrame();
        for (size_t i : order)
            draws[i]();
        const Frame frame = readFrame();
        if (permutations++ == 0)
            first = frame;
        else
            EXPECT_LE(largestDifference(frame, first), 1)
                << "order " << order[0] << order[1] << order[2] << order[3] << order[4];
    } while (std::next_permutation(order.begin(), order.end()));
}

// '-' and '.' come to the primitives as -3 and -2: no table entry, nothing
// bound, no primitive drawn.
TEST_F(Scene, IndicesWithoutATableEntryDrawNothing)
{
    drawBackground(COLOUR);
    const Frame before = readFrame();
    glBindTexture(GL_TEXTURE_2D, 4);

    const int indices[] = {'-' - '0', '.' - '0', -1, TEX_COUNT, 100, INT_MIN, INT_MAX};
    GLfloat feedback[64];
    glFeedbackBuffer(64, GL_3D, feedback);
    glRenderMode(GL_FEEDBACK);
    for (const int index : indices) {
        drawEntryDigit(index, Vec3{0.21f * 2, 0.75f, -1});
        drawResultDigit(index, 1.0f, 0.8f, -1);
        drawQuad(index, 0.5f, 0.9f, 1.5f, 1.1f, -1.0f);
    }
    EXPECT_EQ(glRenderMode(GL_RENDER), 0);

    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 4);
    for (const int index : indices) {
        drawEntryDigit(index, Vec3{0.21f * 2, 0.75f, -1});
        drawBackground(index);
    }
    EXPECT_TRUE(readFrame() == before);

    // The same calls with a real index do draw.
    glRenderMode(GL_FEEDBACK);
    drawEntryDigit(WHITE, Vec3{0.21f * 2, 0.75f, -1});
    EXPECT_GT(glRenderMode(GL_RENDER), 0);
}

// ---- The program's texture set ---------------------------------------------------

class TextureSet : public testing::Test {
protected:
    void SetUp() override
    {
        openProgramWindow();
        loadTextureSetAndScene();
        clearFrame();
    }
};

int brightest(const Pixel& p)
{
    return std::max({p[0], p[1], p[2]});
}

TEST_F(TextureSet, GlyphsStandOutOnTheirBackgroundsWithCleanEdges)
{
    struct Case {
        const char* what;
        int background;
        std::function<void(int digit)> draw;
        Rect quad; // the glyph quad's pixels
    };
    const Case cases[] = {
        {"entry", TEX_MAIN, [](int d) { drawEntryDigit(d, Vec3{0.21f * 4, 0.75f, -1}); }, {126, 113, 155, 186}},
        {"result", TEX_END, [](int d) { drawResultDigit(d, 1.0f, 0.8f, -1); }, {150, 120, 164, 179}},
    };
    for (const Case& c : cases) {
        clearFrame();
        drawBackground(c.background);
        const Frame ground = readFrame();
        int groundMax = 0;
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x)
                groundMax = std::max(groundMax, brightest(ground.at(x, y)));
        // Dark enough for the glyphs to stand out.
        EXPECT_LT(groundMax, 64) << c.what;

        for (int digit = 0; digit <= 9; ++digit) {
            SCOPED_TRACE(std::string(c.what) + " digit " + std::to_string(digit));
            clearFrame();
            drawBackground(c.background);
            c.draw(digit);
            const Frame frame = readFrame();
            int glyphMax = 0;
            int changed = 0;
            for (int y = c.quad.y0; y <= c.quad.y1; ++y) {
                for (int x = c.quad.x0; x <= c.quad.x1; ++x) {
                    glyphMax = std::max(glyphMax, brightest(frame.at(x, y)));
                    changed += frame.at(x, y) != ground.at(x, y);
                    // The quad's outermost pixels keep the background: the
                    // glyph has a clear margin, and nothing wraps round from
                    // the opposite edge.
                    const bool edge = x == c.quad.x0 || x == c.quad.x1 || y == c.quad.y0 || y == c.quad.y1;
                    if (edge) {
                        EXPECT_EQ(frame.at(x, y), ground.at(x, y)) << "edge pixel " << x << ", " << y;
                    }
                }
            }
            EXPECT_GE(glyphMax, 230);
            // A glyph, not a block: a real share of the quad, not all of it.
            const int area = (c.quad.x1 - c.quad.x0 + 1) * (c.quad.y1 - c.quad.y0 + 1);
            EXPECT_GT(changed, area / 10);
            EXPECT_LT(changed, area * 3 / 4);
            // Outside the quad the frame is the background alone.
            for (int y = 0; y < SIZE; ++y)
                for (int x = 0; x < SIZE; ++x)
                    if (!c.quad.contains(x, y) && frame.at(x, y) != ground.at(x, y))
                        FAIL() << "pixel " << x << ", " << y << " outside the quad changed";
        }
    }
}

// The calculating frames add strip and background over the last frame without
// clearing, ten times for any number from 24 on: the screen brightens to a
// blue that still holds its pattern, with the word in white.
TEST_F(TextureSet, TenCalculatingPassesBrightenWithoutWashingOut)
{
    const Rect strip = {75, 135, 224, 164};
    for (int pass = 1; pass <= 10; ++pass) {
        drawQuad(TEX_CALC, 0.5f, 0.9f, 1.5f, 1.1f, -1.0f);
        drawBackground(TEX_MAIN);
        const Frame frame = readFrame();
        SCOPED_TRACE("pass " + std::to_string(pass));
        int saturatedOutside = 0;
        long sum = 0;
        int white = 0;
        for (int y = 0; y < SIZE; ++y) {
            for (int x = 0; x < SIZE; ++x) {
                const Pixel p = frame.at(x, y);
                if (strip.contains(x, y)) {
                    white += p == Pixel{255, 255, 255};
                    continue;
                }
                saturatedOutside += brightest(p) == 255;
                sum += p[0] + p[1] + p[2];
            }
        }
        EXPECT_EQ(saturatedOutside, 0);
        EXPECT_LT(sum / (SIZE * SIZE * 3), 100);
        // The word is white from the third pass on.
        if (pass >= 3) {
            EXPECT_GT(white, 200);
        }
    }
}

} // namespace
