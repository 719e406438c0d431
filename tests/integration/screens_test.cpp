// The calculating and result screens, and the main sequence from start to
// end, on the scripted backend. How each screen ends on a quit, the close
// box or a signal is exit_paths_test.cpp's table.
#include "app/calc.h"
#include "app/entry.h"
#include "app/program.h"
#include "app/result.h"
#include "app/ternary.h"
#include "gfx/scene.h"
#include "gfx/texture.h"
#include "host/script/script.h"
#include "platform/glwindow.h"
#include "testkit/scripted_keys.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int SIZE = 300;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Solid 2 by 2 RGBA textures, one colour for the digits and one per screen
// picture, so that every quad's coverage shows in the frame.
void loadSolidTextures(const std::string& dir, Rgb digit, Rgb main, Rgb calc, Rgb end)
{
    auto load = [&dir](int index, Rgb c) {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 4; ++i)
            pixels.insert(pixels.end(), {c.r, c.g, c.b, 255});
        const std::string path = dir + "/" + std::to_string(index) + ".qtx";
        writeFile(path, qtxBytes(2, 2, 1, pixels));
        ASSERT_EQ(loadTextures(path.c_str(), 1, GLuint(index + 1)), 1);
        TextureTable[index] = index + 1;
    };
    for (int i = 0; i <= 9; ++i)
        load(i, digit);
    load(TEX_MAIN, main);
    load(TEX_CALC, calc);
    load(TEX_END, end);
    setupScene();
}

Rgb pixelAt(const std::vector<uint8_t>& frame, int x, int y)
{
    const size_t at = (size_t(y) * SIZE + size_t(x)) * 4;
    return {frame[at], frame[at + 1], frame[at + 2]};
}

const Rgb black = {0, 0, 0};
const Rgb white = {255, 255, 255};

class Screens : public testing::Test {
protected:
    void SetUp() override
    {
        openProgramWindow();
        dir = makeTempDir();
    }
    std::string dir;
};

TEST_F(Screens, CalculatingFramesFollowTheFirstTenSubtractions)
{
    const struct {
        int32_t n;
        int frames;
    } cases[] = {{-5, 0}, {0, 0}, {2, 0}, {3, 1}, {23, 9}, {24, 10}, {26, 10}, {100000, 10}};
    for (const auto& c : cases) {
        const int before = scriptSwapCount();
        char out[20];
        toTernary(c.n, out, calcFrame);
        EXPECT_EQ(scriptSwapCount() - before, c.frames) << "n = " << c.n;
    }
}

TEST_F(Screens, CalculatingFrameDrawsTheStripOverThePreviousFrame)
{
    loadSolidTextures(dir, black, black, white, black);
    // Whatever the frame held stays: the calculating frame never clears.
    glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    calcFrame();
    const std::vector<uint8_t> frame = scriptReadPixels();
    // The strip spans x 0.5 to 1.5 and y 0.9 to 1.1 of the 2 by 2 view.
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            const bool inStrip = x >= 75 && x < 225 && y >= 135 && y < 165;
            const Rgb expected = inStrip ? white : Rgb{0, 0, 255};
            ASSERT_EQ(pixelAt(frame, x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(Screens, QuitSeenByACalculatingFrameEndsWithExitCodeOne)
{
    EXPECT_EXIT(
        {
            scriptOnCall("DestroyWindow", [] { std::fputs("window released\n", stderr); });
            scriptOnCall("SwapBuffers", [] { std::fputs("frame drawn\n", stderr); });
            scriptPostQuit();
            calcFrame();
        },
        testing::ExitedWithCode(1), "^window released\n$");
}

// The result screen with solid white digits on black: digit i covers the
// columns of [x, x + 0.1) with x = spread * (i * 0.105 - 1) + 1, rows of
// [0.8, 1.2).
void expectDigitsAt(const std::vector<uint8_t>& frame, int digits, float spread)
{
    for (int col = 0; col < SIZE; ++col) {
        const float centre = (float(col) + 0.5f) / 150.0f;
        bool inside = false, nearEdge = false;
        for (int i = 0; i < digits; ++i) {
            const float x = spread * (float(i) * 0.105f - 1.0f) + 1.0f;
            inside = inside || (centre > x && centre < x + 0.1f);
            nearEdge = nearEdge || std::abs(centre - x) < 0.002f || std::abs(centre - (x + 0.1f)) < 0.002f;
        }
        if (nearEdge)
            continue;
        EXPECT_EQ(pixelAt(frame, col, 150), inside ? white : black) << "column " << col << ", spread " << spread;
        EXPECT_EQ(pixelAt(frame, col, 110), black) << "below the row, column " << col;
        EXPECT_EQ(pixelAt(frame, col, 185), black) << "above the row, column " << col;
    }
}

TEST_F(Screens, ResultDigitsSpreadFromTheMiddleIntoARow)
{
    loadSolidTextures(dir, white, black, black, black);
    scriptCaptureFrames(true);
    scriptKeys({none(70), hold(DIK_ESCAPE)});
    showResult("2120200200021010000");
    const auto& frames = scriptFrames();
    ASSERT_EQ(frames.size(), 70u) << "Escape ends the screen before drawing its frame";
    // The first frame shows the digits stacked at x = 1.
    expectDigitsAt(frames[0], 19, 0.0f);
    expectDigitsAt(frames[1], 19, 0.02f);
    // 51 steps take spread to 1.0199996, where it stays.
    EXPECT_EQ(resultSpread, 1.0199996f);
    expectDigitsAt(frames[52], 19, 1.0199996f);
    expectDigitsAt(frames.back(), 19, 1.0199996f);
}

TEST_F(Screens, EscapeHeldAtTheStartEndsTheResultBeforeDrawing)
{
    scriptKeys({hold(DIK_ESCAPE, 5)});
    showResult("222");
    EXPECT_EQ(scriptSwapCount(), 0);
    EXPECT_EQ(scriptedPolls(), 1);
}

TEST_F(Screens, QuitEndsTheResultBeforeDrawing)
{
    scriptPostQuit();
    showResult("222");
    EXPECT_EQ(scriptSwapCount(), 0);
}

TEST_F(Screens, EmptyResultShowsOnlyTheBackground)
{
    loadSolidTextures(dir, white, black, black, Rgb{40, 60, 80});
    scriptKeys({none(3), hold(DIK_ESCAPE)});
    showResult("");
    const std::vector<uint8_t> frame = scriptReadPixels();
    for (int y = 0; y < SIZE; y += 7)
        for (int x = 0; x < SIZE; x += 7)
            ASSERT_EQ(pixelAt(frame, x, y), (Rgb{40, 60, 80})) << x << "," << y;
}

// The whole program on the scripted backend, from its real texture set.
class Program : public testing::Test {
protected:
    void SetUp() override
    {
        resetProgramState();
        ASSERT_EQ(chdir(ORVANEL_TEXTURE_DIR), 0) << ORVANEL_TEXTURE_DIR;
    }
};

struct Swap {
    DWORD time;
    bool entryDone;
};

// Types `keys`, records every presented frame's time, and presses Escape
// once the result screen has drawn `resultFrames` frames.
std::vector<Swap> runProgramWith(std::vector<KeyStep> keys, int resultFrames, int* exitValue)
{
    auto swaps = std::make_shared<std::vector<Swap>>();
    scriptOnCall("SwapBuffers", [swaps] { swaps->push_back({scriptTime(), entry.done}); });
    // Escape goes down once the entry's last frame, the calculating frames
    // and enough result frames have been presented.
    scriptKeys(std::move(keys), [swaps, resultFrames](int) {
        int afterEntry = 0;
        for (const Swap& s : *swaps)
            afterEntry += s.entryDone ? 1 : 0;
        if (afterEntry >= resultFrames)
            scriptSetKey(DIK_ESCAPE, true);
    });
    *exitValue = runProgram();
    return *swaps;
}

TEST_F(Program, TwentySixGivesTwoTwoTwoOnTheResultScreen)
{
    scriptCaptureFrames(true);
    int exitValue = -1;
    // After the entry screen: its last frame, ten calculating frames, and
    // the result screen's frames until the spread has come to rest.
    const std::vector<Swap> swaps =
        runProgramWith({none(3), hold(DIK_2), none(), hold(DIK_6), none(), hold(DIK_RETURN), none(1000)}, 1 + 10 + 60,
                       &exitValue);
    EXPECT_EQ(exitValue, 0);
    const std::vector<uint8_t> shown = scriptFrames().back();

    // Read the digits back: each cell of the row matches the glyph drawn
    // alone there by the same pipeline, and no other glyph as well.
    const float spread = 1.0199996f;
    std::string read;
    for (int i = 0; i < 3; ++i) {
        const float x = spread * (float(i) * 0.105f - 1.0f) + 1.0f;
        const int x0 = int(x * 150.0f), x1 = int((x + 0.1f) * 150.0f);
        int best = -1;
        long bestError = 0;
        for (int d = 0; d <= 9; ++d) {
            glClear(GL_COLOR_BUFFER_BIT);
            drawBackground(TEX_END);
            drawResultDigit(d, x, 0.8f, -1.0f);
            const std::vector<uint8_t> alone = scriptReadPixels();
            long error = 0;
            for (int y = 120; y < 180; ++y)
                for (int col = std::max(x0, 0); col < std::min(x1, SIZE); ++col)
                    for (int ch = 0; ch < 3; ++ch) {
                        const size_t at = (size_t(y) * SIZE + size_t(col)) * 4 + size_t(ch);
                        error += std::abs(int(shown[at]) - int(alone[at]));
                    }
            if (best < 0 || error < bestError)
                best = d, bestError = error;
        }
        read += char('0' + best);
        EXPECT_EQ(bestError, 0) << "digit " << i;
    }
    EXPECT_EQ(read, "222");
}

TEST_F(Program, CalculatingScreenHoldsThreeSeconds)
{
    for (int digit : {DIK_2, DIK_9}) {
        resetProgramState();
        int exitValue = -1;
        const std::vector<Swap> swaps =
            runProgramWith({none(3), hold(digit), none(), hold(DIK_RETURN), none(1000)}, 1 + 10 + 1, &exitValue);
        EXPECT_EQ(exitValue, 0);
        // From the entry's last frame to the first result frame.
        size_t last = 0;
        while (last < swaps.size() && !swaps[last].entryDone)
            ++last;
        ASSERT_LT(last, swaps.size());
        const size_t calcFrames = digit == DIK_2 ? 0 : 4;
        ASSERT_GT(swaps.size(), last + calcFrames + 1);
        const DWORD held = swaps[last + calcFrames + 1].time - swaps[last].time;
        EXPECT_GE(held, 3000u) << "digit key " << digit;
        EXPECT_LE(held, 3000u + 40u) << "digit key " << digit;
    }
}

} // namespace
