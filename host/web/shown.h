// Inside the browser build's host: what each frame shows, read from the quads
// the program draws (the texture each one shows and where it lands), for the
// page's words about the canvas. Program code never includes this.
#pragma once

// Notes `count` vertices (five floats each: x, y, z, s, t) drawn as quads
// with the program's texture `texture` under `transform` (column by column).
// Called by host/web/gl.cpp at each glEnd of textured quads.
void shownNoteQuads(unsigned texture, const float* transform, const float* vertices, int count);

// Ends the frame: tells the page what it shows when that differs from the
// frame before, and starts the next one. Called by the backend at each swap.
void shownFrameEnd();
