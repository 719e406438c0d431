// The program's backend in a web page: the page's canvas as the one native
// window, WebGL contexts on it (host/gl_web.cpp), the page's key and focus
// events as window messages and keyboard state, the page's clock, and the
// message box as a modal dialog (host/backend_web.js). The program runs on
// the page's own thread: where it waits on the clock or a box, or presents,
// the browser gets its turn (the build unwinds and rewinds the program's
// stack for that), and while the page is hidden it stays there.
#include "host/backend.h"
#include "host/pacing.h"
#include "host/web.h"

#include <cstring>
#include <map>
#include <string>

extern "C" {
double webNow();
void webYield();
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

// Event kinds as host/backend_web.js queues them.
enum PageEvent { KEY_DOWN = 1, KEY_UP, FOCUS_IN, FOCUS_OUT, MOUSE_MOVE, BUTTON_DOWN, BUTTON_UP };

constexpr DWORD MOUSE_BUTTON2_OFFSET = 14;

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
    const char* code;
    uint8_t dik;
};

const KeyName KEY_NAMES[] = {
    {"Escape", 0x01},       {"Digit1", 0x02},       {"Digit2", 0x03},         {"Digit3", 0x04},
    {"Digit4", 0x05},       {"Digit5", 0x06},       {"Digit6", 0x07},         {"Digit7", 0x08},
    {"Digit8", 0x09},       {"Digit9", 0x0A},       {"Digit0", 0x0B},         {"Minus", 0x0C},
    {"Equal", 0x0D},        {"Backspace", 0x0E},    {"Tab", 0x0F},            {"KeyQ", 0x10},
    {"KeyW", 0x11},         {"KeyE", 0x12},         {"KeyR", 0x13},           {"KeyT", 0x14},
    {"KeyY", 0x15},         {"KeyU", 0x16},         {"KeyI", 0x17},           {"KeyO", 0x18},
    {"KeyP", 0x19},         {"BracketLeft", 0x1A},  {"BracketRight", 0x1B},   {"Enter", 0x1C},
    {"ControlLeft", 0x1D},  {"KeyA", 0x1E},         {"KeyS", 0x1F},           {"KeyD", 0x20},
    {"KeyF", 0x21},         {"KeyG", 0x22},         {"KeyH", 0x23},           {"KeyJ", 0x24},
    {"KeyK", 0x25},         {"KeyL", 0x26},         {"Semicolon", 0x27},      {"Quote", 0x28},
    {"Backquote", 0x29},    {"ShiftLeft", 0x2A},    {"Backslash", 0x2B},      {"KeyZ", 0x2C},
    {"KeyX", 0x2D},         {"KeyC", 0x2E},         {"KeyV", 0x2F},           {"KeyB", 0x30},
    {"KeyN", 0x31},         {"KeyM", 0x32},         {"Comma", 0x33},          {"Period", 0x34},
    {"Slash", 0x35},        {"ShiftRight", 0x36},   {"NumpadMultiply", 0x37}, {"AltLeft", 0x38},
    {"Space", 0x39},        {"CapsLock", 0x3A},     {"F1", 0x3B},             {"F2", 0x3C},
    {"F3", 0x3D},           {"F4", 0x3E},           {"F5", 0x3F},             {"F6", 0x40},
    {"F7", 0x41},           {"F8", 0x42},           {"F9", 0x43},             {"F10", 0x44},
    {"NumLock", 0x45},      {"ScrollLock", 0x46},   {"Numpad7", 0x47},        {"Numpad8", 0x48},
    {"Numpad9", 0x49},      {"NumpadSubtract", 0x4A}, {"Numpad4", 0x4B},      {"Numpad5", 0x4C},
    {"Numpad6", 0x4D},      {"NumpadAdd", 0x4E},    {"Numpad1", 0x4F},        {"Numpad2", 0x50},
    {"Numpad3", 0x51},      {"Numpad0", 0x52},      {"NumpadDecimal", 0x53},  {"IntlBackslash", 0x56},
    {"F11", 0x57},          {"F12", 0x58},          {"F13", 0x64},            {"F14", 0x65},
    {"F15", 0x66},          {"KanaMode", 0x70},     {"IntlRo", 0x73},         {"Convert", 0x79},
    {"NonConvert", 0x7B},   {"IntlYen", 0x7D},      {"NumpadEqual", 0x8D},    {"MediaTrackPrevious", 0x90},
    {"MediaTrackNext", 0x99}, {"NumpadEnter", 0x9C}, {"ControlRight", 0x9D},  {"AudioVolumeMute", 0xA0},
    {"MediaPlayPause", 0xA2}, {"MediaStop", 0xA4},  {"AudioVolumeDown", 0xAE}, {"AudioVolumeUp", 0xB0},
    {"NumpadComma", 0xB3},  {"NumpadDivide", 0xB5}, {"PrintScreen", 0xB7},    {"AltRight", 0xB8},
    {"Pause", 0xC5},        {"Home", 0xC7},         {"ArrowUp", 0xC8},        {"PageUp", 0xC9},
    {"ArrowLeft", 0xCB},    {"ArrowRight", 0xCD},   {"End", 0xCF},            {"ArrowDown", 0xD0},
    {"PageDown", 0xD1},     {"Insert", 0xD2},       {"Delete", 0xD3},         {"MetaLeft", 0xDB},
    {"MetaRight", 0xDC},    {"ContextMenu", 0xDD},  {"Power", 0xDE},          {"Sleep", 0xDF},
};

uint8_t dikOfCode(const char* code)
{
    for (const KeyName& key : KEY_NAMES)
        if (std::strcmp(key.code, code) == 0)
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

HostCallVerdict backendEnterCall(const char*)
{
    return {false, DI_OK};
}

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
    const int made = webGlContextCreate(depth, stencil);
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
