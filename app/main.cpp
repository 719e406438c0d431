#include "app/program.h"

#include "app/calc.h"
#include "app/entry.h"
#include "app/result.h"
#include "app/startup.h"
#include "app/ternary.h"
#include "gfx/scene.h"
#include "gfx/texture.h"
#include "platform/clock.h"
#include "platform/glwindow.h"

#include <cstdlib>

namespace {

[[noreturn]] void texturesMissing()
{
    MessageBoxA(nullptr, "Could not find textures!", nullptr, MB_OK);
    destroyGLWindow();
    std::exit(1);
}

} // namespace

int runProgram()
{
    // 19 ternary digits for nine nines, and the terminating zero.
    char result[20];

    if (createGLWindow(PROGRAM_TITLE, GLW_DOUBLEBUFFER | GLW_DEPTH, 100, 100, 300, 300) != 0)
        return 1;

    // From the current directory.
    if (loadTextureSet("") != TEXTURE_FILE_COUNT)
        texturesMissing();

    setupScene();
    const int32_t number = enterNumber();
    // The calculating frames draw over this and never clear.
    glClear(GL_COLOR_BUFFER_BIT);
    waitFrame(0);
    toTernary(number, result, calcFrame);
    waitFrame(3000);
    showResult(result);
    // The end of the process releases the window, context and devices.
    return 0;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return runProgram();
}
