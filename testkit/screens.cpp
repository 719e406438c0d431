/*
 * Draws the program's screens in this process as reference pictures and measures captured pixels
 * against them. The entry, calculating and result references each open a fresh program window,
 * load the textures, draw, and pass the pixels through scriptedPicture. sessionScreens collects
 * them by step, with the glyph rows that readResult matches digit cells against. Drawing a
 * reference resets the program-wide state, so it must not happen in the middle of another scripted
 * run.
 */
#include "testkit/screens.h"

#include "app/entry.h"
#include "app/result.h"
#include "gfx/scene.h"
#include "gfx/texture.h"
#include "host/script/script.h"
#include "host/win32.h"
#include "testkit/scripted.h"
#include "testkit/scripted_keys.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

RgbImage scriptedPicture(const std::vector<uint8_t>& rgbaBottomFirst)
{
    const int size = SCREEN_SIZE;
    RgbImage picture{size, size, std::vector<uint8_t>(size_t(size) * size * 3)};
    if (rgbaBottomFirst.size() < size_t(size) * size * 4)
        return picture;
    // The first row out is the last row in, and alpha is dropped: pixel (0, 0) comes from byte 299
    // × 300 × 4 = 358800. A buffer too short for this has already returned as a black picture.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            for (int c = 0; c < 3; ++c)
                picture.pixels[(size_t(y) * size + size_t(x)) * 3 + size_t(c)] =
                    rgbaBottomFirst[(size_t(size - 1 - y) * size + size_t(x)) * 4 + size_t(c)];
    return picture;
}

RgbImage referenceEntryScreen(const char* text)
{
    openProgramWindow();
    loadTextureSetAndScene();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawBackground(TEX_MAIN);
    // At rest a glyph sits on its column: the last step of its flight.
    for (int i = 0; text[i] != '\0'; ++i)
        drawEntryDigit(text[i] - '0', {0.21f * float(i), 0.75f, -0.9999996f});
    return scriptedPicture(scriptReadPixels());
}

RgbImage referenceCalculatingScreen(int passes)
{
    openProgramWindow();
    loadTextureSetAndScene();
    glClear(GL_COLOR_BUFFER_BIT);
    // The frame is cleared once, before the first pass; later passes draw over what is there, so
    // the count must match the screen being compared.
    for (int pass = 0; pass < passes; ++pass) {
        drawQuad(TEX_CALC, 0.5f, 0.9f, 1.5f, 1.1f, -1.0f);
        drawBackground(TEX_MAIN);
    }
    return scriptedPicture(scriptReadPixels());
}

RgbImage referenceResultScreen(const char* text)
{
    openProgramWindow();
    loadTextureSetAndScene();
    // Capture and keys are set after openProgramWindow, which resets the script host. Seventy
    // polls without a key let the digits spread before Escape ends the screen, and the last frame
    // captured is the picture.
    scriptCaptureFrames(true);
    scriptKeys({none(70), hold(DIK_ESCAPE)});
    showResult(text);
    return scriptedPicture(scriptFrames().back());
}

RgbImage referenceScreen(const SessionStep& step)
{
    switch (step.shown) {
    case Shown::entry:
        return referenceEntryScreen(step.text);
    case Shown::calculating:
        // A frame on each of the conversion's first ten subtractions: 26 takes ten.
        return referenceCalculatingScreen(10);
    case Shown::result:
        return referenceResultScreen(step.text);
    case Shown::ended:
        break;
    }
    return {};
}

SessionScreens sessionScreens()
{
    SessionScreens screens;
    for (const SessionStep& step : sessionSteps)
        if (step.shown != Shown::ended)
            screens.steps.push_back({&step, referenceScreen(step)});
    screens.glyphs = resultGlyphs();
    return screens;
}

double meanDifference(const RgbImage& a, const RgbImage& b, Box box)
{
    // 255 is the largest difference a channel can have, so a picture of the wrong size fails any
    // useful limit and is never indexed below.
    if (a.width != SCREEN_SIZE || a.height != SCREEN_SIZE || b.width != SCREEN_SIZE || b.height != SCREEN_SIZE)
        return 255;
    double sum = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t i = (size_t(y) * SCREEN_SIZE + size_t(x)) * 3 + size_t(c);
                sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
            }
    return sum / (double(box.x1 - box.x0) * (box.y1 - box.y0) * 3);
}

RgbImage cropScreen(const RgbImage& picture, int left, int top)
{
    RgbImage square{SCREEN_SIZE, SCREEN_SIZE, std::vector<uint8_t>(size_t(SCREEN_SIZE) * SCREEN_SIZE * 3)};
    // What lies past the picture's edge stays black.
    const int width = std::min(SCREEN_SIZE, picture.width - left);
    // In a picture 800 wide, left = 600 copies 200 columns; at left = 800 or more, width is not
    // positive and no row is copied. left and top must not be negative.
    for (int y = 0; width > 0 && y < SCREEN_SIZE && top + y < picture.height; ++y) {
        const auto row = picture.pixels.begin() + ptrdiff_t((size_t(top + y) * size_t(picture.width) + size_t(left)) * 3);
        std::copy(row, row + ptrdiff_t(width) * 3, square.pixels.begin() + ptrdiff_t(size_t(y) * SCREEN_SIZE * 3));
    }
    return square;
}

bool findScreen(const RgbImage& picture, const RgbImage& reference, int* left, int* top)
{
    // A place is first tried on a grid of the reference's pixels, each
    // within a level or two a channel, so that most places cost a pixel or
    // two; of those that pass, the nearest wins, since a dark screen a few
    // rows off can still pass as a whole.
    constexpr int GRID = 16;
    constexpr int LEVELS = 2;
    auto close = [](uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > LEVELS)
                return false;
        return true;
    };
    // The starting value is also the limit for a match: a place must come under 1.0 to be taken at
    // all, and *left and *top stay untouched if none does.
    double best = 1.0;
    for (int y = 0; y + SCREEN_SIZE <= picture.height; ++y)
        for (int x = 0; x + SCREEN_SIZE <= picture.width; ++x) {
            bool fits = true;
            for (int gy = 0; fits && gy < GRID; ++gy)
                for (int gx = 0; fits && gx < GRID; ++gx) {
                    // Grid steps 0 to 15 map to pixels 0, 19, 39 and so on to 299, so the
                    // outermost rows and columns are tested too.
                    const int rx = gx * (SCREEN_SIZE - 1) / (GRID - 1);
                    const int ry = gy * (SCREEN_SIZE - 1) / (GRID - 1);
                    fits = close(picture.at(x + rx, y + ry), reference.at(rx, ry));
                }
            if (!fits)
                continue;
            const double difference = meanDifference(cropScreen(picture, x, y), reference);
            if (difference < best) {
                best = difference;
                *left = x;
                *top = y;
            }
        }
    return best < 1.0;
}

Box resultCell(int i)
{
    // x from 1.0199996 × (i × 0.105 − 1) + 1, 0.1 wide, y 0.8 to 1.2, at
    // 150 pixels per unit; rows counted from the top.
    const float x = 1.0199996f * (float(i) * 0.105f - 1.0f) + 1.0f;
    const int left = std::max(0, int(std::floor(x * 150.0f)));
    const int right = std::min(SCREEN_SIZE, int(std::ceil((x + 0.1f) * 150.0f)));
    return {left, SCREEN_SIZE - 180, right, SCREEN_SIZE - 120};
}

std::map<char, RgbImage> resultGlyphs()
{
    // As long as the longest result, nine nines in base 3, so that every
    // cell is read beside neighbours as a result has them.
    std::map<char, RgbImage> glyphs;
    // 999999999 lies between 3^18 = 387420489 and 3^19 = 1162261467, hence 19 digits.
    for (char glyph : {'0', '1', '2'})
        glyphs[glyph] = referenceResultScreen(std::string(19, glyph).c_str());
    glyphs[' '] = referenceResultScreen("");
    return glyphs;
}

std::string readResult(const RgbImage& picture, const std::map<char, RgbImage>& glyphs, int cells)
{
    std::string text;
    for (int i = 0; i < cells; ++i) {
        char best = '?';
        double bestDifference = 1e9;
        for (const auto& [glyph, reference] : glyphs) {
            const double difference = meanDifference(picture, reference, resultCell(i));
            // A tie keeps the earlier glyph, and the blank sorts first in the map. Cell 19, read
            // after a 19-digit result, starts at column 302 but ends at 300: no pixel is summed,
            // all glyphs tie, and it reads as blank.
            if (difference < bestDifference) {
                best = glyph;
                bestDifference = difference;
            }
        }
        text += best;
    }
    // If every cell is blank, find_last_not_of gives npos, and npos + 1 wraps to 0: the result is
    // an empty text.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

int resultCells(const char* text)
{
    // For "222" four cells are read, so a screen showing 2221 does not pass as 222.
    return int(std::strlen(text)) + 1;
}

bool showsResult(const RgbImage& picture, const RgbImage& reference, const std::map<char, RgbImage>& glyphs,
                 const char* text)
{
    // Both tests are needed: a digit cell is about 960 of 90000 pixels, so a wrong digit differing
    // by 90 levels on average there moves the whole mean by only 0.96.
    return readResult(picture, glyphs, resultCells(text)) == text && meanDifference(picture, reference) < 1.0;
}

std::string savePicture(const RgbImage& picture, const std::string& name)
{
    const std::string path = (std::filesystem::current_path() / (name + ".png")).string();
    return savePng(picture, path) ? path : "(not saved)";
}
