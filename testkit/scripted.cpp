#include "testkit/scripted.h"

#include "app/entry.h"
#include "app/result.h"
#include "app/startup.h"
#include "gfx/scene.h"
#include "gfx/texture.h"
#include "host/script/script.h"
#include "platform/clock.h"
#include "platform/glwindow.h"
#include "platform/input.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void printAndAbort(const std::string& why)
{
    std::fprintf(stderr, "%s\n", why.c_str());
    std::abort();
}

} // namespace

void (*scriptedSetupFailed)(const std::string& why) = printAndAbort;

void resetProgramState()
{
    scriptReset();
    windowState = {};
    // The program leaves its key state array to the end of the process, and
    // it may have been freed already by the input layer's shutdown: keep it
    // reachable, as a process would, rather than freeing it twice. The list
    // itself is never destroyed, so that it still holds them when the leak
    // checker looks, after the static destructors have run.
    static std::vector<uint8_t*>* earlierKeyStates = new std::vector<uint8_t*>;
    if (inputState.keyState)
        earlierKeyStates->push_back(inputState.keyState);
    inputState = {};
    FrameClock = 0;
    for (int32_t& name : TextureTable)
        name = 0;
    entrySlots = {};
    entry = {};
    lastKey = 0;
    resultSpread = 0;
}

void openProgramWindow()
{
    resetProgramState();
    if (createGLWindow(PROGRAM_TITLE, GLW_DOUBLEBUFFER | GLW_DEPTH, 100, 100, 300, 300) != 0)
        scriptedSetupFailed("the program's window cannot be made on the scripted backend");
}

void loadTextureSetAndScene()
{
    const int failed = loadTextureSet(ORVANEL_TEXTURE_DIR "/");
    if (failed != TEXTURE_FILE_COUNT) {
        char name[9];
        textureFileName(failed, name);
        scriptedSetupFailed(std::string(ORVANEL_TEXTURE_DIR "/") + name + " cannot be loaded");
        return;
    }
    setupScene();
}
