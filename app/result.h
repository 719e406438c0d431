// The result screen.
#pragma once

// The spread of the result digits: 0 at the start of the screen, growing by
// 0.02 per frame until it is no longer below 1.
extern float resultSpread;

// Called by runProgram: shows the base-3 digits spreading into a row until
// Escape is down or a quit message arrives.
void showResult(const char* text);
