// What the page is told a frame shows, from the quads drawn in it: the
// screen, and the digits read left to right of what lands on the canvas.
#include "host/web/shown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Told {
    int screen;
    std::string digits;
};

std::vector<Told> told;

} // namespace

// The page's side, as the browser build's backend.js has it.
extern "C" void webScreenShown(int screen, const char* digits)
{
    told.push_back({screen, digits});
}

namespace {

// The program's view: glFrustum(0, 1, 0, 1, 0.5, 2), column by column;
// at z = -1 it shows x and y from 0 to 2.
constexpr float VIEW[16] = {1, 0, 0, 0, 0, 1, 0, 0, 1, 1, -5.0f / 3, -1, 0, 0, -4.0f / 3, 0};

// The program's own texture names.
constexpr unsigned MAIN = 11, CALC = 12, END = 13;
unsigned glyph(int digit)
{
    return unsigned(digit + 1);
}

// One textured quad from (x, y) to (x1, y1) at depth z.
struct Quad {
    unsigned texture;
    float x, y, x1, y1, z;
};

void draw(const std::vector<Quad>& quads)
{
    for (const Quad& q : quads) {
        const float v[20] = {q.x, q.y, q.z, 0, 0, q.x1, q.y, q.z, 1, 0, q.x1, q.y1, q.z, 1, 1, q.x, q.y1, q.z, 0, 1};
        shownNoteQuads(q.texture, VIEW, v, 4);
    }
    shownFrameEnd();
}

Quad background(unsigned texture)
{
    return {texture, 0, 0, 2, 2, -1};
}

// An entry glyph at slot position x and depth z, as the entry screen draws it.
Quad entryGlyph(int digit, float x, float z)
{
    return {glyph(digit), x, 0.75f, x + 0.2f, 1.25f, z};
}

Quad resultGlyph(int digit, float x)
{
    return {glyph(digit), x, 0.8f, x + 0.1f, 1.2f, -1};
}

struct FrameCase {
    const char* name;
    std::vector<Quad> quads;
    Told expected;
};

void PrintTo(const FrameCase& frame, std::ostream* out)
{
    *out << frame.name;
}

class Frames : public testing::TestWithParam<FrameCase> {};

TEST_P(Frames, TellTheScreenAndItsDigits)
{
    const FrameCase& frame = GetParam();
    told.clear();
    // A frame of another screen first, so that each case is news.
    draw({background(frame.expected.screen == 3 ? MAIN : END)});
    told.clear();
    draw(frame.quads);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].screen, frame.expected.screen);
    EXPECT_EQ(told[0].digits, frame.expected.digits);
    // The same frame again is no news.
    draw(frame.quads);
    EXPECT_EQ(told.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Frames,
    testing::Values(
        FrameCase{"EmptyEntry", {background(MAIN)}, {1, ""}},
        // Drawn in any order, read left to right.
        FrameCase{"EntryReadLeftToRight",
                  {background(MAIN), entryGlyph(6, 0.21f, -1), entryGlyph(2, 0, -1)},
                  {1, "26"}},
        // A glyph that flies in (or out) in front of the near plane is not on the canvas yet.
        FrameCase{"GlyphInFrontOfTheNearPlane",
                  {background(MAIN), entryGlyph(2, 0, -1), entryGlyph(6, 0.1f, -0.3f)},
                  {1, "2"}},
        // Halfway in, it lands right of where it rests, so still after the others.
        FrameCase{"GlyphFlyingIn",
                  {background(MAIN), entryGlyph(2, 0, -1), entryGlyph(7, 0.21f, -1), entryGlyph(6, 0.3f, -0.6f)},
                  {1, "276"}},
        // The calculating frames draw over the entry screen's last frame.
        FrameCase{"Calculating", {background(MAIN), entryGlyph(2, 0, -1), {CALC, 0.5f, 0.9f, 1.5f, 1.1f, -1}}, {2, ""}},
        // Before the row spreads its glyphs lie on one spot: read in the order drawn.
        FrameCase{"ResultStacked",
                  {background(END), resultGlyph(2, 1), resultGlyph(1, 1), resultGlyph(0, 1)},
                  {3, "210"}},
        FrameCase{"ResultSpread",
                  {background(END), resultGlyph(1, 0.105f), resultGlyph(2, 0), resultGlyph(0, 0.21f)},
                  {3, "210"}}),
    [](const testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

// A frame that draws none of the screens' backgrounds says nothing.
TEST(QuietFrames, WithoutABackgroundSayNothing)
{
    told.clear();
    draw({entryGlyph(2, 0, -1)});
    draw({});
    EXPECT_TRUE(told.empty());
}

} // namespace
