/*
 * Repeats poll, draw, swap and wait until a quit message or Escape, while the shared spread value
 * slides the digits from one point into a row.
 */
#include "app/result.h"

#include "gfx/scene.h"
#include "gfx/texture.h"
#include "platform/clock.h"
#include "platform/glwindow.h"
#include "platform/input.h"

#include <cstring>

float resultSpread = 0.0f;

void showResult(const char* text)
{
    const int len = int(std::strlen(text));
    resultSpread = 0.0f;
    for (;;) {
        if (pollLL(1) == POLL_QUIT)
            return;
        if (inputState.keyState[DIK_ESCAPE] & 0x80)
            return;
        glClear(GL_COLOR_BUFFER_BIT);
        drawBackground(TEX_END);
        // At spread 0 every digit stands at x = 1; at spread 1 digit i stands at i * 0.105, so
        // digit 10 goes from 1 to 1.05.
        for (int i = 0; i < len; ++i)
            drawResultDigit(text[i] - '0', resultSpread * (float(i) * 0.105f - 1.0f) + 1.0f, 0.8f, -1.0f);
        swapGLBuffers();
        // Advanced after the swap, so the first frame shows the digits stacked.
        if (resultSpread < 1.0f)
            resultSpread += 0.02f;
        waitFrame(20);
    }
}
