// The program's screens drawn in the test process on the scripted backend,
// as references for what a real window shows, and reading a real window's
// pixels against them.
#pragma once

#include "testkit/session.h"
#include "testkit/xdrive.h"

#include <map>
#include <string>
#include <vector>

constexpr int SCREEN_SIZE = 300;

// A frame of the scripted backend (RGBA, rows bottom first) in the row
// order of a window's pixels.
RgbImage scriptedPicture(const std::vector<uint8_t>& rgbaBottomFirst);

// The entry screen with `text` at rest on its columns (the background alone
// for an empty text).
RgbImage referenceEntryScreen(const char* text = "");

// The calculating screen after `passes` calculating frames over a cleared frame.
RgbImage referenceCalculatingScreen(int passes);

// The result screen for `text` once its digits have spread into their row.
RgbImage referenceResultScreen(const char* text);

// What the program shows once `step` is taken (an empty picture for the end).
RgbImage referenceScreen(const SessionStep& step);

// The screens of sessionSteps up to the result, drawn before a session
// starts so that its keys are not held up, each beside its step in the
// table's order (Escape, which shows nothing, is each session's own check),
// and the glyphs for reading the result.
struct StepScreen {
    const SessionStep* step;
    RgbImage expected;
};
struct SessionScreens {
    std::vector<StepScreen> steps;
    std::map<char, RgbImage> glyphs;
};
SessionScreens sessionScreens();

// Columns and rows of a picture, ends excluded.
struct Box {
    int x0, y0, x1, y1;
};

// Mean difference per channel; a picture of another size differs entirely.
double meanDifference(const RgbImage& a, const RgbImage& b, Box box = {0, 0, SCREEN_SIZE, SCREEN_SIZE});

// The SCREEN_SIZE square of the picture whose top left is (left, top).
RgbImage cropScreen(const RgbImage& picture, int left, int top);

// Where a larger picture, such as a compositor's output, holds the screen
// `reference` (mean difference under 1): the top left of the nearest place;
// false when it holds it nowhere.
bool findScreen(const RgbImage& picture, const RgbImage& reference, int* left, int* top);

// Where result digit i rests once the row has spread.
Box resultCell(int i);

// References for reading result digits: full rows of 0, of 1, of 2, and none.
std::map<char, RgbImage> resultGlyphs();

// The picture's first `cells` result digits, each read as the glyph whose
// reference cell it is nearest to (a blank for the background alone);
// blanks at the end are dropped.
std::string readResult(const RgbImage& picture, const std::map<char, RgbImage>& glyphs, int cells);

// The cells read for a result `text`: its digits and one more, which must be blank.
int resultCells(const char* text);

// Whether the picture is the result screen `reference` with `text` read
// from its first cells and nothing in the cell after: what the sessions wait
// for after the hold.
bool showsResult(const RgbImage& picture, const RgbImage& reference, const std::map<char, RgbImage>& glyphs,
                 const char* text);

// Saves the picture in the current folder for a look; its path.
std::string savePicture(const RgbImage& picture, const std::string& name);
