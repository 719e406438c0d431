#include "app/calc.h"

#include "gfx/scene.h"
#include "gfx/texture.h"
#include "platform/glwindow.h"
#include "platform/input.h"

#include <cstdlib>

void calcFrame()
{
    if (pollLL(1) == POLL_QUIT) {
        destroyGLWindow();
        std::exit(1);
    }
    // Drawn over the previous frame without clearing; the additive blend
    // makes the order of strip and background irrelevant.
    drawQuad(TEX_CALC, 0.5f, 0.9f, 1.5f, 1.1f, -1.0f);
    drawBackground(TEX_MAIN);
    swapGLBuffers();
}
