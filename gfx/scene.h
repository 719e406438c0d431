// The fixed scene state and the textured quads every screen draws.
// View space at z = -1 spans x and y from 0 to 2, origin at the bottom left.
#pragma once

struct Vec3 {
    float x, y, z;
};

// Called once by runProgram after the textures are loaded.
void setupScene();

// One quad of the given texture index from its lower-left corner (x0, y0) to
// its upper-right corner (x1, y1), all at depth z; an index without a table
// entry (such as '-' or '.') draws nothing.
void drawQuad(int index, float x0, float y0, float x1, float y1, float z);

// The full-view background of a screen.
void drawBackground(int index);

// A glyph of the entry screen, 0.2 by 0.5, at a slot's position.
void drawEntryDigit(int index, const Vec3& pos);

// A glyph of the result screen, 0.1 by 0.4.
void drawResultDigit(int index, float x, float y, float z);
