// What a frame shows, in the program's own texture names as its startup
// gives them: 1 to 10 the glyphs of the digits 0 to 9, 11 the entry screen's
// background, 12 the calculating strip, 13 the result screen's background.
// Only what lands on the canvas counts: a glyph still behind the near plane
// as it flies in, or gone behind it as it flies out, is not on the screen.
#include "host/web/shown.h"

#include <algorithm>
#include <string>
#include <vector>

extern "C" {
void webScreenShown(int screen, const char* digits);
}

namespace {

// The screens as the page hears of them (host/web/backend.js).
enum Screen { SCREEN_NONE = 0, SCREEN_ENTRY = 1, SCREEN_CALCULATING = 2, SCREEN_RESULT = 3 };

constexpr unsigned FIRST_DIGIT = 1;
constexpr unsigned LAST_DIGIT = 10;
constexpr unsigned MAIN_BACKGROUND = 11;
constexpr unsigned CALC_STRIP = 12;
constexpr unsigned END_BACKGROUND = 13;

struct ShownQuad {
    unsigned texture;
    float centreX; // on the canvas, -1 left to 1 right
};

struct ShownState {
    std::vector<ShownQuad> quads; // since the last swap, in the order drawn
    int screen = SCREEN_NONE;     // what the page was last told
    std::string digits;
};

ShownState shown;

// Where the quad of four vertices lands: false when any corner lies outside
// the depth range or the quad lies wholly beside the canvas.
bool landsOnCanvas(const float* transform, const float* quad, float* centreX)
{
    float left = 2, right = -2, sum = 0;
    for (int corner = 0; corner < 4; ++corner) {
        const float* v = quad + corner * 5;
        float clip[4];
        for (int row = 0; row < 4; ++row)
            clip[row] = transform[row] * v[0] + transform[4 + row] * v[1] + transform[8 + row] * v[2] + transform[12 + row];
        if (clip[3] <= 0 || clip[2] < -clip[3] || clip[2] > clip[3])
            return false;
        const float x = clip[0] / clip[3];
        left = std::min(left, x);
        right = std::max(right, x);
        sum += x;
    }
    *centreX = sum / 4;
    return right >= -1 && left <= 1;
}

bool has(const std::vector<ShownQuad>& quads, unsigned texture)
{
    return std::any_of(quads.begin(), quads.end(), [&](const ShownQuad& q) { return q.texture == texture; });
}

} // namespace

void shownNoteQuads(unsigned texture, const float* transform, const float* vertices, int count)
{
    for (int i = 0; i + 4 <= count; i += 4) {
        float centreX = 0;
        if (landsOnCanvas(transform, vertices + i * 5, &centreX))
            shown.quads.push_back({texture, centreX});
    }
}

void shownFrameEnd()
{
    std::vector<ShownQuad>& quads = shown.quads;
    // The calculating frames draw over the entry screen's last frame.
    int screen = SCREEN_NONE;
    if (has(quads, CALC_STRIP))
        screen = SCREEN_CALCULATING;
    else if (has(quads, END_BACKGROUND))
        screen = SCREEN_RESULT;
    else if (has(quads, MAIN_BACKGROUND))
        screen = SCREEN_ENTRY;
    std::string digits;
    if (screen == SCREEN_ENTRY || screen == SCREEN_RESULT) {
        // Read left to right; glyphs drawn on one spot (the result's row
        // before it spreads) in the order drawn.
        std::stable_sort(quads.begin(), quads.end(),
                         [](const ShownQuad& a, const ShownQuad& b) { return a.centreX < b.centreX; });
        for (const ShownQuad& q : quads)
            if (q.texture >= FIRST_DIGIT && q.texture <= LAST_DIGIT)
                digits += char('0' + (q.texture - FIRST_DIGIT));
    }
    // The next frame's quads go where these were, without a new allocation.
    quads.clear();
    if (screen == SCREEN_NONE || (screen == shown.screen && digits == shown.digits))
        return;
    shown.screen = screen;
    shown.digits = digits;
    webScreenShown(screen, digits.c_str());
}
