// The program's backend on Linux: SDL2 windows with GL contexts, SDL events
// as window messages, keyboard state and mouse records, message boxes shown
// by a helper process, and the monotonic clock.
#include "host/backend.h"
#include "host/pacing.h"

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

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr DWORD MOUSE_BUTTON2_OFFSET = 14;
constexpr int WHEEL_STEP = 120;

struct SdlWindow {
    std::string title;
    int x, y, width, height;
    bool popup;
    bool shown;
    SDL_Window* native;
};

// A helper process forked before SDL opens its display shows the boxes, so
// that the program's own loop keeps running while one is up and a box can
// be taken down with the process that asked for it.
struct BoxServer {
    pid_t pid = -1;
    int request = -1;
    int reply = -1;
    bool unavailable = false;
    bool waiting = false;
    std::string pendingLine; // written to standard error if the box cannot show
};

struct SdlState {
    bool videoUp = false;
    bool videoFailed = false;
    std::map<int, SdlWindow> windows;
    std::map<int, SDL_GLContext> contexts;
    bool fullscreenMode = false;
    SDL_DisplayMode mode = {};
    BoxServer box;
};

SdlState sdl;

// ---- Keyboard: SDL scancodes to PC set-1 codes, extended keys 0x80 | code --

struct KeyPair {
    SDL_Scancode scancode;
    uint8_t dik;
};

const KeyPair KEY_PAIRS[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},       {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},            {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},            {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},            {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},            {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},            {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},       {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},          {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},            {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},            {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},            {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},            {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},            {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},        {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},            {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},            {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},            {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},            {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},        {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},            {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},            {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},            {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},            {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},       {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},       {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},         {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},     {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},           {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},           {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},           {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},           {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},          {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},   {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},         {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},     {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},         {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},      {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},         {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},         {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},          {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},          {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70}, {SDL_SCANCODE_INTERNATIONAL1, 0x73},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79}, {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_AUDIOPREV, 0x90},    {SDL_SCANCODE_AUDIONEXT, 0x99},
    {SDL_SCANCODE_KP_ENTER, 0x9C},     {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_MUTE, 0xA0},         {SDL_SCANCODE_AUDIOMUTE, 0xA0},
    {SDL_SCANCODE_AUDIOPLAY, 0xA2},    {SDL_SCANCODE_AUDIOSTOP, 0xA4},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE},   {SDL_SCANCODE_VOLUMEUP, 0xB0},
    {SDL_SCANCODE_KP_COMMA, 0xB3},     {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7},  {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5},        {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8},           {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB},         {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF},          {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},     {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3},       {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC},         {SDL_SCANCODE_APPLICATION, 0xDD},
    {SDL_SCANCODE_POWER, 0xDE},        {SDL_SCANCODE_SLEEP, 0xDF},
};

uint8_t dikOfScancode(SDL_Scancode scancode)
{
    static const auto table = [] {
        std::array<uint8_t, SDL_NUM_SCANCODES> made = {};
        for (const KeyPair& pair : KEY_PAIRS)
            made[size_t(pair.scancode)] = pair.dik;
        return made;
    }();
    return size_t(scancode) < table.size() ? table[size_t(scancode)] : 0;
}

// ---- Message boxes -----------------------------------------------------------

// Moves all of size bytes with `move` (a read or a write), through
// interruptions; false when the other side is gone.
template <typename Byte, typename Move>
bool moveAll(Byte* bytes, size_t size, Move move)
{
    while (size > 0) {
        ssize_t moved = move(bytes, size);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0)
            return false;
        bytes += moved;
        size -= size_t(moved);
    }
    return true;
}

bool writeAll(int fd, const void* data, size_t size)
{
    return moveAll(static_cast<const char*>(data), size, [fd](const char* bytes, size_t n) { return write(fd, bytes, n); });
}

bool readAll(int fd, void* data, size_t size)
{
    return moveAll(static_cast<char*>(data), size, [fd](char* bytes, size_t n) { return read(fd, bytes, n); });
}

void putLength(unsigned char* out, uint32_t length)
{
    for (int i = 0; i < 4; ++i)
        out[i] = (unsigned char)(length >> (8 * i));
}

uint32_t getLength(const unsigned char* in)
{
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= uint32_t(in[i]) << (8 * i);
    return length;
}

// Shows one box on the caller's thread; false when there is no display.
bool showBoxHere(const std::string& caption, const std::string& text)
{
    return SDL_ShowSimpleMessageBox(0, caption.c_str(), text.c_str(), nullptr) == 0;
}

[[noreturn]] void boxServerMain(pid_t parent, int requests, int replies)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(0);
    // Its own group, so that a box can be taken down with everything SDL
    // started to show it.
    setpgid(0, 0);
    for (;;) {
        unsigned char header[8];
        if (!readAll(requests, header, sizeof(header)))
            _exit(0);
        std::string caption(getLength(header), '\0');
        std::string text(getLength(header + 4), '\0');
        if (!readAll(requests, caption.data(), caption.size()) || !readAll(requests, text.data(), text.size()))
            _exit(0);
        char answer = showBoxHere(caption, text) ? 'y' : 'n';
        if (!writeAll(replies, &answer, 1))
            _exit(0);
    }
}

void takeDownBoxServer()
{
    if (sdl.box.pid > 0) {
        kill(-sdl.box.pid, SIGKILL);
        kill(sdl.box.pid, SIGKILL);
    }
}

// Must run before SDL opens its display or any GL thread exists: the helper
// then shares nothing with the program but the standard streams.
void startBoxServer()
{
    if (sdl.box.pid > 0 || sdl.box.unavailable || sdl.videoUp)
        return;
    int requests[2];
    int replies[2];
    if (pipe2(requests, O_CLOEXEC) != 0) {
        sdl.box.unavailable = true;
        return;
    }
    if (pipe2(replies, O_CLOEXEC) != 0) {
        close(requests[0]);
        close(requests[1]);
        sdl.box.unavailable = true;
        return;
    }
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        close(requests[1]);
        close(replies[0]);
        boxServerMain(parent, requests[0], replies[1]);
    }
    close(requests[0]);
    close(replies[1]);
    if (pid < 0) {
        close(requests[1]);
        close(replies[0]);
        sdl.box.unavailable = true;
        return;
    }
    // A box still up when the program ends goes with it.
    signal(SIGPIPE, SIG_IGN);
    sdl.box.pid = pid;
    sdl.box.request = requests[1];
    sdl.box.reply = replies[0];
    std::atexit([] {
        if (sdl.box.waiting)
            takeDownBoxServer();
    });
}

void stopBoxServer()
{
    takeDownBoxServer();
    if (sdl.box.pid > 0)
        waitpid(sdl.box.pid, nullptr, 0);
    if (sdl.box.request >= 0)
        close(sdl.box.request);
    if (sdl.box.reply >= 0)
        close(sdl.box.reply);
    sdl.box = BoxServer{};
    // A new helper cannot be forked safely once SDL holds its display.
    sdl.box.unavailable = true;
}

void reportUnshownBox()
{
    std::fprintf(stderr, "%s\n", sdl.box.pendingLine.c_str());
    std::fflush(stderr);
}

// ---- Video -------------------------------------------------------------------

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
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        sdl.videoFailed = true;
        return false;
    }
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
        SDL_Window* made =
            SDL_CreateWindow(window.title.c_str(), window.x, window.y, window.width, window.height, flags);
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

HostCallVerdict backendEnterCall(const char*)
{
    return {false, DI_OK};
}

bool backendCreateWindow(int window, const char* title, int x, int y, int width, int height, bool popup)
{
    if (!videoReady())
        return false;
    sdl.windows[window] = {title, x, y, width, height, popup, false, nullptr};
    return true;
}

// The visual of an X11 window is fixed when it is made, from the attributes
// set before: the native window waits for the pixel format.
bool backendCreateSurface(int window, const HostSurfaceFormat& format)
{
    SdlWindow* record = findWindow(window);
    if (!record || record->native)
        return false;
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
    return true;
}

void backendDeleteContext(int context)
{
    auto made = sdl.contexts.find(context);
    if (made == sdl.contexts.end())
        return;
    SDL_GL_DeleteContext(made->second);
    sdl.contexts.erase(made);
}

bool backendSwapBuffers(int window)
{
    SdlWindow* record = findWindow(window);
    if (!record || !record->native)
        return false;
    SDL_GL_SwapWindow(record->native);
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

bool backendBeginMessageBox(HWND, const char* text, const char* caption, bool, UINT)
{
    sdl.box.pendingLine = std::string(caption) + ": " + text;
    startBoxServer();
    if (sdl.box.pid > 0) {
        std::string captionText = caption;
        std::string bodyText = text;
        unsigned char header[8];
        putLength(header, uint32_t(captionText.size()));
        putLength(header + 4, uint32_t(bodyText.size()));
        if (writeAll(sdl.box.request, header, sizeof(header)) &&
            writeAll(sdl.box.request, captionText.data(), captionText.size()) &&
            writeAll(sdl.box.request, bodyText.data(), bodyText.size())) {
            sdl.box.waiting = true;
            return true;
        }
        stopBoxServer();
    }
    // No helper: the box blocks here, and the message is never lost.
    if (!showBoxHere(caption, text))
        reportUnshownBox();
    return true;
}

bool backendMessageBoxAnswered()
{
    if (!sdl.box.waiting)
        return true;
    pollfd ready = {sdl.box.reply, POLLIN, 0};
    if (poll(&ready, 1, 10) <= 0)
        return false;
    char answer = 'n';
    bool replied = readAll(sdl.box.reply, &answer, 1);
    sdl.box.waiting = false;
    if (!replied)
        stopBoxServer();
    if (answer != 'y')
        reportUnshownBox();
    return true;
}

void backendEndMessageBox()
{
    if (sdl.box.waiting)
        stopBoxServer();
}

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

bool backendCursorPos(POINT* point)
{
    if (!videoReady())
        return false;
    int x = 0;
    int y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    point->x = x;
    point->y = y;
    return true;
}

bool backendSetCursorPos(int x, int y)
{
    return videoReady() && SDL_WarpMouseGlobal(x, y) == 0;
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
