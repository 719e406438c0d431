// The program's backend on Linux: SDL2 windows with GL contexts, SDL events
// as window messages, keyboard state and mouse records, message boxes shown
// by a helper process (host/sdl/msgbox.cpp), and the monotonic clock.
#include "host/backend.h"
#include "host/keys.h"
#include "host/sdl/msgbox.h"
#include "host/sdl/scale.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

namespace {

constexpr int WHEEL_STEP = 120;

struct SdlWindow {
    std::string title;
    int x, y, width, height;
    bool popup;
    bool shown;
    SDL_Window* native;
    int scale; // its pixels are scale-by-scale blocks on the screen, its place scaled too
    HostSurfaceFormat format;
};

struct SdlState {
    bool videoUp = false;
    bool videoFailed = false;
    std::map<int, SdlWindow> windows;
    std::map<int, SDL_GLContext> contexts;
    bool fullscreenMode = false;
    SDL_DisplayMode mode = {};
};

SdlState sdl;

// ---- Keyboard: SDL scancodes to PC set-1 codes (host/keys.h) ----------------

uint8_t dikOfScancode(SDL_Scancode scancode)
{
    static const auto table = [] {
        std::array<uint8_t, SDL_NUM_SCANCODES> made = {};
#define SDL_KEY_ROW(dik, scancode, code) made[size_t(SDL_SCANCODE_##scancode)] = dik;
        HOST_KEYS(SDL_KEY_ROW)
#undef SDL_KEY_ROW
        return made;
    }();
    return size_t(scancode) < table.size() ? table[size_t(scancode)] : 0;
}

// ---- Video -------------------------------------------------------------------

// Only the drivers that show a window, in SDL's own order: past them SDL
// would go on to its offscreen and dummy drivers, and a program started
// without a display would run unseen and never end. SDL_VIDEODRIVER in the
// environment still wins over this, so tests choose the driver they need.
constexpr const char* DISPLAY_DRIVERS = "x11,wayland";

// A terminal that closes sends SIGHUP: as polite a close as SIGTERM, so it
// is passed on as one to SDL's own handler, which makes it SDL_QUIT at the
// next pump, whatever loop is pumping then.
void hangUpAsTerminate(int)
{
    raise(SIGTERM);
}

// Called once SDL has its handlers: SIGHUP goes the way of SIGTERM, unless
// whoever started the program ignores it (nohup) or SDL left SIGTERM alone
// (ignored by the parent too), where a raised SIGTERM would do nothing or end
// the program on the spot.
void closeOnHangUp()
{
    struct sigaction hangUp = {};
    struct sigaction terminate = {};
    if (sigaction(SIGHUP, nullptr, &hangUp) != 0 || sigaction(SIGTERM, nullptr, &terminate) != 0)
        return;
    if (hangUp.sa_handler == SIG_IGN || terminate.sa_handler == SIG_DFL || terminate.sa_handler == SIG_IGN)
        return;
    struct sigaction passOn = {};
    passOn.sa_handler = hangUpAsTerminate;
    sigemptyset(&passOn.sa_mask);
    passOn.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &passOn, nullptr);
}

bool videoReady()
{
    if (sdl.videoUp)
        return true;
    if (sdl.videoFailed)
        return false;
    startBoxServer();
    // The program decides when it ends: closing its window is a message to
    // it, and so is a signal from outside (SDL makes SIGINT and SIGTERM
    // SDL_QUIT), which asks its windows to close.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, DISPLAY_DRIVERS);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        std::fprintf(stderr,
                     "orvanel: no display found: set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) to a running "
                     "one, or run scripts/sample-session for a virtual one\n");
        sdl.videoFailed = true;
        noteNoDisplay();
        return false;
    }
    closeOnHangUp();
    sdl.videoUp = true;
    return true;
}

SdlWindow* findWindow(int window)
{
    auto found = sdl.windows.find(window);
    return found == sdl.windows.end() ? nullptr : &found->second;
}

int windowOfSdlId(Uint32 id)
{
    for (const auto& [number, window] : sdl.windows)
        if (window.native && SDL_GetWindowID(window.native) == id)
            return number;
    return 0;
}

// The mouse is foreground-cooperative: only the window with the keyboard
// focus makes records.
bool hasFocus(Uint32 id)
{
    SDL_Window* focus = SDL_GetKeyboardFocus();
    return focus && SDL_GetWindowID(focus) == id;
}

void handleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        hostRequestClose();
        break;
    case SDL_WINDOWEVENT: {
        int window = windowOfSdlId(event.window.windowID);
        if (!window)
            break;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            hostPostMessage(window, WM_CLOSE, 0, 0);
        else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            hostFocusChanged(window, true);
        else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            hostFocusChanged(window, false);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (uint8_t dik = dikOfScancode(event.key.keysym.scancode))
            hostKeyEvent(dik, event.type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEMOTION:
        if (!hasFocus(event.motion.windowID))
            break;
        if (event.motion.xrel)
            hostMouseEvent(DIMOFS_X, DWORD(event.motion.xrel), event.motion.timestamp);
        if (event.motion.yrel)
            hostMouseEvent(DIMOFS_Y, DWORD(event.motion.yrel), event.motion.timestamp);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (!hasFocus(event.button.windowID))
            break;
        DWORD data = event.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
        if (event.button.button == SDL_BUTTON_LEFT)
            hostMouseEvent(DIMOFS_BUTTON0, data, event.button.timestamp);
        else if (event.button.button == SDL_BUTTON_RIGHT)
            hostMouseEvent(DIMOFS_BUTTON1, data, event.button.timestamp);
        else if (event.button.button == SDL_BUTTON_MIDDLE)
            hostMouseEvent(MOUSE_BUTTON2_OFFSET, data, event.button.timestamp);
        break;
    }
    case SDL_MOUSEWHEEL:
        if (hasFocus(event.wheel.windowID) && event.wheel.y)
            hostMouseEvent(DIMOFS_Z, DWORD(event.wheel.y * WHEEL_STEP), event.wheel.timestamp);
        break;
    default:
        break;
    }
}

SDL_Window* makeNativeWindow(const SdlWindow& window, const HostSurfaceFormat& format)
{
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    flags |= window.popup ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE;
    if (window.popup && sdl.fullscreenMode)
        flags |= SDL_WINDOW_FULLSCREEN;
    // What the pixel format asks for first, then less and less of it, as the
    // system falls back to the closest format it has.
    for (int level = 0; level < 4; ++level) {
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, format.doubleBuffer ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        if (level < 3) {
            SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format.depthBits);
        }
        if (level < 2)
            SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, std::min(format.stencilBits, 8));
        if (level < 1 && format.accumBits > 0) {
            int channel = std::min(format.accumBits / 3, 16);
            SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, channel);
            SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, channel);
            SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, channel);
        }
        SDL_Window* made = SDL_CreateWindow(window.title.c_str(), window.x * window.scale, window.y * window.scale,
                                            window.width * window.scale, window.height * window.scale, flags);
        if (made) {
            if (window.popup && sdl.fullscreenMode)
                SDL_SetWindowDisplayMode(made, &sdl.mode);
            return made;
        }
    }
    return nullptr;
}

void leaveFullscreenMode()
{
    if (!sdl.fullscreenMode)
        return;
    sdl.fullscreenMode = false;
    for (auto& [number, window] : sdl.windows)
        if (window.native)
            SDL_SetWindowFullscreen(window.native, 0);
}

} // namespace

// ---- Backend -----------------------------------------------------------------


bool backendCreateWindow(int window, const char* title, int x, int y, int width, int height, bool popup)
{
    if (!videoReady())
        return false;
    // A full-screen mode's window fills its mode, unscaled.
    int scale = popup && sdl.fullscreenMode ? 1 : windowScale();
    sdl.windows[window] = {title, x, y, width, height, popup, false, nullptr, scale, {}};
    return true;
}

// The visual of an X11 window is fixed when it is made, from the attributes
// set before: the native window waits for the pixel format.
bool backendCreateSurface(int window, const HostSurfaceFormat& format)
{
    SdlWindow* record = findWindow(window);
    if (!record || record->native)
        return false;
    record->format = format;
    record->native = makeNativeWindow(*record, format);
    if (!record->native) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return false;
    }
    if (record->shown)
        SDL_ShowWindow(record->native);
    return true;
}

void backendShowWindow(int window, bool show)
{
    SdlWindow* record = findWindow(window);
    if (!record)
        return;
    record->shown = show;
    if (!record->native)
        return;
    if (show)
        SDL_ShowWindow(record->native);
    else
        SDL_HideWindow(record->native);
}

void backendRaiseWindow(int window)
{
    if (SdlWindow* record = findWindow(window); record && record->native)
        SDL_RaiseWindow(record->native);
}

void backendFocusWindow(int window)
{
    if (SdlWindow* record = findWindow(window); record && record->native && record->shown)
        SDL_SetWindowInputFocus(record->native);
}

void backendDestroyWindow(int window)
{
    SdlWindow* record = findWindow(window);
    if (!record)
        return;
    if (record->native)
        SDL_DestroyWindow(record->native);
    sdl.windows.erase(window);
}

bool backendCreateContext(int context, int window)
{
    SdlWindow* record = findWindow(window);
    if (!record || !record->native)
        return false;
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    SDL_GLContext made = SDL_GL_CreateContext(record->native);
    if (!made) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return false;
    }
    // SDL makes a new context current; the system leaves that to the caller.
    SDL_GL_MakeCurrent(previousWindow, previousContext);
    sdl.contexts[context] = made;
    return true;
}

bool backendMakeCurrent(int context, int window)
{
    if (context == 0)
        return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
    SdlWindow* record = findWindow(window);
    auto made = sdl.contexts.find(context);
    if (!record || !record->native || made == sdl.contexts.end())
        return false;
    if (SDL_GL_MakeCurrent(record->native, made->second) != 0)
        return false;
    // Frames are paced by the program's own busy wait, not by the display.
    SDL_GL_SetSwapInterval(0);
    if (record->scale > 1 && !bindScaledView(made->second, record->native, record->width, record->height,
                                             record->scale, record->format)) {
        // Still hidden: the program shows its window once its context is current.
        record->scale = 1;
        SDL_SetWindowSize(record->native, record->width, record->height);
        SDL_SetWindowPosition(record->native, record->x, record->y);
        dropScale(record->width, record->height);
    }
    return true;
}

void backendDeleteContext(int context)
{
    auto made = sdl.contexts.find(context);
    if (made == sdl.contexts.end())
        return;
    forgetScaledView(made->second);
    SDL_GL_DeleteContext(made->second);
    sdl.contexts.erase(made);
}

bool backendSwapBuffers(int window)
{
    SdlWindow* record = findWindow(window);
    if (!record || !record->native)
        return false;
    swapScaled(record->native);
    return true;
}

void backendPumpEvents()
{
    if (!sdl.videoUp)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handleEvent(event);
}

bool backendWaitEvents()
{
    if (!sdl.videoUp)
        return false;
    SDL_Event event;
    if (!SDL_WaitEvent(&event))
        return false;
    handleEvent(event);
    backendPumpEvents();
    return true;
}

// The spinning build (HOST_PLAIN_SPIN) never sleeps.
#ifndef HOST_PLAIN_SPIN
namespace {

// Sleeps until the monotonic clock's next millisecond begins.
void sleepToNextMs()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec until = {now.tv_sec, (now.tv_nsec / 1000000 + 1) * 1000000};
    if (until.tv_nsec >= 1000000000) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000;
    }
    // A signal (SIGINT, SIGTERM) cuts the sleep short; the boundary stays.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

} // namespace
#endif

void backendAwaitFiles() {}

DWORD backendTimeGetTime()
{
#ifdef HOST_PLAIN_SPIN
    // The benchmarks' build that spins as the Windows program does.
    return backendClock();
#else
    static HostSpin spin = {};
    return hostPacedRead(&spin, backendClock, sleepToNextMs);
#endif
}

DWORD backendClock()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    return DWORD(ms);
}

namespace {

// The cursor is in the program's own pixels, as its window's place is.
int cursorScale()
{
    return sdl.fullscreenMode ? 1 : windowScale();
}

} // namespace

bool backendCursorPos(POINT* point)
{
    if (!videoReady())
        return false;
    int x = 0;
    int y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    point->x = x / cursorScale();
    point->y = y / cursorScale();
    return true;
}

bool backendSetCursorPos(int x, int y)
{
    return videoReady() && SDL_WarpMouseGlobal(x * cursorScale(), y * cursorScale()) == 0;
}

bool backendSetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPel)
{
    if (!videoReady())
        return false;
    int modes = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < modes; ++i) {
        SDL_DisplayMode mode = {};
        if (SDL_GetDisplayMode(0, i, &mode) != 0)
            continue;
        // X11 reports 32-bit desktops as 24 bits a pixel.
        if (DWORD(mode.w) == width && DWORD(mode.h) == height &&
            DWORD(SDL_BITSPERPIXEL(mode.format)) >= std::min<DWORD>(bitsPerPel, 24)) {
            if (!sdl.fullscreenMode) {
                // The system puts the desktop's mode back when the program ends.
                static bool restoreAtExit = false;
                if (!restoreAtExit) {
                    restoreAtExit = true;
                    std::atexit([] {
                        if (sdl.fullscreenMode)
                            SDL_Quit();
                    });
                }
            }
            sdl.fullscreenMode = true;
            sdl.mode = mode;
            return true;
        }
    }
    return false;
}

void backendRestoreDisplayMode()
{
    leaveFullscreenMode();
}
