// The program's backend in a web page: the page's canvas as the one native
// window, WebGL contexts on it (host/web/gl.cpp), the page's key and focus
// events as window messages and keyboard state, the page's clock, and the
// message box as a modal dialog (host/web/backend.js). The program runs on
// the page's own thread: where it waits on the clock or a box, or presents,
// the browser gets its turn (the build unwinds and rewinds the program's
// stack for that), and while the page is hidden it stays there.
#include "host/backend.h"
#include "host/keys.h"
#include "host/web/context.h"
#include "host/web/shown.h"

#include <cstring>
#include <map>
#include <string>

extern "C" {
double webNow();
void webYield();
void webAwaitFiles();
void webWaitNextMs();
void webSleep(int ms);
void webNoteSwap();
int webNextEvent(char* code, int size, int* x, int* y);
void webShowWindow(const char* title, int width, int height);
void webCursor(int* x, int* y);
void webBoxShow(const char* text, const char* caption);
int webBoxAnswered();
void webBoxClose();
}

namespace {

// Event kinds as host/web/backend.js queues them.
enum PageEvent { KEY_DOWN = 1, KEY_UP, FOCUS_IN, FOCUS_OUT, MOUSE_MOVE, BUTTON_DOWN, BUTTON_UP };

struct WebState {
    int canvasWindow = 0; // the window that has the canvas, 0 for none
    std::string title;
    int width = 0;
    int height = 0;
    bool surface = false;
    std::map<int, int> contexts; // host context number -> page context number
};

WebState web;

// ---- Keyboard: KeyboardEvent.code (the physical key) to PC set-1 codes ------

struct KeyName {
    const char* code; // HOST_KEY_NO_CODE for a second SDL scancode of a key
    uint8_t dik;
};

#define WEB_KEY_ROW(dik, scancode, code) {code, dik},
const KeyName KEY_NAMES[] = {HOST_KEYS(WEB_KEY_ROW)};
#undef WEB_KEY_ROW

uint8_t dikOfCode(const char* code)
{
    for (const KeyName& key : KEY_NAMES)
        if (key.code && std::strcmp(key.code, code) == 0)
            return key.dik;
    return 0;
}

void handleEvent(int kind, const char* code, int x, int y)
{
    switch (kind) {
    case KEY_DOWN:
    case KEY_UP:
        if (uint8_t dik = dikOfCode(code))
            hostKeyEvent(dik, kind == KEY_DOWN);
        break;
    case FOCUS_IN:
    case FOCUS_OUT:
        if (web.canvasWindow)
            hostFocusChanged(web.canvasWindow, kind == FOCUS_IN);
        break;
    case MOUSE_MOVE:
        if (x)
            hostMouseEvent(DIMOFS_X, DWORD(x), backendClock());
        if (y)
            hostMouseEvent(DIMOFS_Y, DWORD(y), backendClock());
        break;
    case BUTTON_DOWN:
    case BUTTON_UP: {
        // The page numbers the buttons left 0, middle 1, right 2.
        static const DWORD offsets[] = {DIMOFS_BUTTON0, MOUSE_BUTTON2_OFFSET, DIMOFS_BUTTON1};
        if (x >= 0 && x < 3)
            hostMouseEvent(offsets[x], kind == BUTTON_DOWN ? 0x80 : 0, backendClock());
        break;
    }
    default:
        break;
    }
}

} // namespace

// ---- Backend -----------------------------------------------------------------

// The page has one canvas: the first window gets it, and others cannot be.
bool backendCreateWindow(int window, const char* title, int, int, int width, int height, bool)
{
    if (web.canvasWindow)
        return false;
    web.canvasWindow = window;
    web.title = title;
    // The frame is the client area: the page draws no window frame.
    web.width = width;
    web.height = height;
    web.surface = false;
    return true;
}

bool backendCreateSurface(int window, const HostSurfaceFormat&)
{
    if (window != web.canvasWindow || web.surface)
        return false;
    HostWindowFacts facts;
    if (hostFirstWindow(&facts) && facts.window == window) {
        web.width = facts.clientWidth;
        web.height = facts.clientHeight;
    }
    web.surface = true;
    webShowWindow(web.title.c_str(), web.width, web.height);
    return true;
}

void backendShowWindow(int, bool) {}

void backendRaiseWindow(int) {}

void backendFocusWindow(int) {}

void backendDestroyWindow(int window)
{
    if (window == web.canvasWindow)
        web.canvasWindow = 0;
}

bool backendCreateContext(int context, int window)
{
    if (window != web.canvasWindow || !web.surface)
        return false;
    HostWindowFacts facts;
    bool depth = true;
    bool stencil = false;
    if (hostFirstWindow(&facts) && facts.hasPixelFormat) {
        depth = facts.pixelFormat.cDepthBits > 0;
        stencil = facts.pixelFormat.cStencilBits > 0;
    }
    const int made = makeCanvasContext(depth, stencil);
    if (!made)
        return false;
    web.contexts[context] = made;
    return true;
}

bool backendMakeCurrent(int context, int window)
{
    if (context == 0) {
        webGlContextMakeCurrent(0);
        return true;
    }
    auto made = web.contexts.find(context);
    if (made == web.contexts.end() || window != web.canvasWindow)
        return false;
    webGlContextMakeCurrent(made->second);
    return true;
}

void backendDeleteContext(int context)
{
    auto made = web.contexts.find(context);
    if (made == web.contexts.end())
        return;
    webGlContextDelete(made->second);
    web.contexts.erase(made);
}

// The canvas shows what was drawn once the browser has its turn.
bool backendSwapBuffers(int window)
{
    if (window != web.canvasWindow || !web.surface)
        return false;
    shownFrameEnd();
    webNoteSwap();
    webYield();
    return true;
}

void backendPumpEvents()
{
    char code[32];
    int x = 0;
    int y = 0;
    while (int kind = webNextEvent(code, int(sizeof(code)), &x, &y))
        handleEvent(kind, code, x, y);
}

// The program starts while the page still fetches its folder.
void backendAwaitFiles()
{
    webAwaitFiles();
}

// The page's events come while the browser has its turn.
bool backendWaitEvents()
{
    webSleep(10);
    backendPumpEvents();
    return true;
}

bool backendBeginMessageBox(HWND, const char* text, const char* caption, bool, UINT)
{
    webBoxShow(text, caption);
    return true;
}

bool backendMessageBoxAnswered()
{
    if (webBoxAnswered())
        return true;
    webSleep(10);
    return webBoxAnswered() != 0;
}

void backendEndMessageBox()
{
    webBoxClose();
}

DWORD backendTimeGetTime()
{
#ifdef HOST_PLAIN_SPIN
    // The benchmarks' build that spins: each read gives the browser a turn
    // and comes straight back.
    webYield();
    return backendClock();
#else
    // A program that spins on the clock lets the browser run until the next
    // millisecond; reads in passing go on at once, and the swaps give the
    // browser its turn for input and presenting.
    static HostSpin spin = {};
    return hostPacedRead(&spin, backendClock, webWaitNextMs);
#endif
}

DWORD backendClock()
{
    return DWORD(uint64_t(webNow()));
}

bool backendCursorPos(POINT* point)
{
    int x = 0;
    int y = 0;
    webCursor(&x, &y);
    point->x = x;
    point->y = y;
    return true;
}

// A page cannot move the pointer.
bool backendSetCursorPos(int, int)
{
    return false;
}

// Nor change the display's mode.
bool backendSetDisplayMode(DWORD, DWORD, DWORD)
{
    return false;
}

void backendRestoreDisplayMode() {}
