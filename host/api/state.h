// Inside host/api: the program-wide state record of our Windows API, which
// user32.cpp, wgl.cpp, dinput.cpp and kernel32.cpp share, the handles they
// hand out, and what each of them offers the others. Nothing outside
// host/api includes this.
#pragma once

#include "host/backend.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

struct HostDevice;
struct HostDirectInput;

struct WindowClass {
    std::string name;
    HINSTANCE instance;
    WNDPROC proc;
    UINT style;
};

struct Window {
    HostWindowFacts facts;
    WNDPROC proc;
    int pixelFormat; // 0 until SetPixelFormat
};

struct Context {
    int window; // the window whose pixel format it was made for
};

// A key going down or up, as a backend reported it.
struct KeyChange {
    uint8_t dik;
    bool down;
};

struct HostState {
    std::vector<WindowClass> classes;
    std::map<int, Window> windows;
    std::map<int, Context> contexts;
    std::vector<PIXELFORMATDESCRIPTOR> formats; // chosen formats, number - 1
    std::deque<MSG> queue;
    int nextWindow = 1;
    int nextContext = 1;
    int currentContext = 0;
    int currentWindow = 0;
    int focusWindow = 0;
    bool displayChanged = false;
    uint8_t keys[256] = {};            // what is down once every queued change is played (dropped presses up)
    uint8_t played[256] = {};          // what is down as far as the polls have played the changes
    uint8_t reported[256] = {};        // what the last keyboard poll reported
    std::deque<KeyChange> keyChanges;  // changes the polls have not played yet, oldest first
    DWORD sequence = 0;
    std::vector<HostDirectInput*> directInputs;
    std::vector<HostDevice*> devices;
};

// Defined in user32.cpp.
extern HostState host;

// Handles are small numbers in their own ranges, never null.
constexpr uintptr_t HANDLE_INSTANCE = 0x00400000;
constexpr uintptr_t HANDLE_ICON = 0x00010000;
constexpr uintptr_t HANDLE_CURSOR = 0x00020000;
constexpr uintptr_t HANDLE_WINDOW = 0x00100000;
constexpr uintptr_t HANDLE_DC = 0x00200000;
constexpr uintptr_t HANDLE_CONTEXT = 0x00300000;
constexpr uintptr_t HANDLE_FILE = 0x00500000; // the descriptor + 1
constexpr uintptr_t HANDLE_RANGE = 0x00010000;

// The handle of the given number in the range that starts at base.
template <typename Handle>
Handle makeHandle(uintptr_t base, int number)
{
    return reinterpret_cast<Handle>(base + uintptr_t(number));
}

// The number of a handle in the range that starts at base; 0 when it is
// not in that range.
template <typename Handle>
int handleNumber(Handle handle, uintptr_t base)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value <= base || value >= base + HANDLE_RANGE)
        return 0;
    return int(value - base);
}

// user32.cpp: the window a handle names, or null.
Window* findWindow(HWND handle);

// user32.cpp: the window whose one device context this is (CS_OWNDC), or null.
Window* windowOfDC(HDC dc);

// wgl.cpp: no context is current any more; called before a window or a
// context goes.
void makeNoneCurrent();

// dinput.cpp: deletes every DirectInput object, for hostReset.
void deleteDirectInputObjects();
