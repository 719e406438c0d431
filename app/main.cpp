#include "app/program.h"

#include "app/calc.h"
#include "app/entry.h"
#include "app/result.h"
#include "app/ternary.h"
#include "gfx/scene.h"
#include "gfx/texture.h"
#include "platform/clock.h"
#include "platform/glwindow.h"

#include <cstdlib>
#include <cstring>

namespace {

// Loads one texture file into the table entry `index` (texture name index + 1).
bool loadTableEntry(const char* file, int index)
{
    if (!loadTextures(file, 1, GLuint(index + 1)))
        return false;
    TextureTable[index] = index + 1;
    return true;
}

[[noreturn]] void texturesMissing()
{
    MessageBoxA(nullptr, "Could not find textures!", nullptr, MB_OK);
    destroyGLWindow();
    std::exit(1);
}

} // namespace

int runProgram()
{
    // 19 ternary digits for nine nines, and the terminating zero; before the
    // conversion it holds the digit texture file names.
    char result[20];

    if (createGLWindow("Orvanel  By: Ravilo  QX27", GLW_DOUBLEBUFFER | GLW_DEPTH, 100, 100, 300, 300) != 0)
        return 1;

    for (int i = 0; i <= 9; ++i) {
        result[0] = char('0' + i);
        std::strcpy(result + 1, ".qtx");
        if (!loadTableEntry(result, i))
            texturesMissing();
    }
    static const char* const screenFiles[] = {"main.qtx", "calc.qtx", "end.qtx"};
    for (int i = 0; i < 3; ++i) {
        if (!loadTableEntry(screenFiles[i], TEX_MAIN + i))
            texturesMissing();
    }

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
