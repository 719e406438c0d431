// The Windows side of the host: classes, windows, device contexts, pixel
// formats, GL contexts, the message queue, message boxes and the DirectInput
// objects, kept here the way the system keeps them; native windows, GL,
// events and the clock come from the backend (host/backend.h).
#include "host/api/winapi.h"

#include "host/backend.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// System values the host returns but the program never names.
#define IDOK 1
#define DISP_CHANGE_FAILED (-1)
#define DISP_CHANGE_BADMODE (-2)
#define DI_NOEFFECT ((HRESULT)1)
#define DIERR_INVALIDPARAM ((HRESULT)0x80070057u)
#define DIERR_UNSUPPORTED ((HRESULT)0x80004001u)
#define DIERR_DEVICENOTREG ((HRESULT)0x80040154u)
#define DIERR_NOAGGREGATION ((HRESULT)0x80040110u)
#define DIERR_ACQUIRED ((HRESULT)0x800700AAu)
#define DIERR_NOTBUFFERED ((HRESULT)0x80040207u)
#define DIDF_RELAXIS 0x00000002u

const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID hostPropBufferSize = {0x00000001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Only their identity matters to the host; the sizes are the system's.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 16, DIDF_RELAXIS, 256, 256, nullptr};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), 16, DIDF_RELAXIS, 16, 7, nullptr};

namespace {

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
    uint8_t keys[256] = {};     // what is down now
    uint8_t reported[256] = {}; // what the last keyboard poll reported
    std::deque<uint8_t> presses; // presses the polls have not reported yet, oldest first
    DWORD sequence = 0;
    std::vector<HostDirectInput*> directInputs;
    std::vector<HostDevice*> devices;
};

HostState host;

// Handles are small numbers in their own ranges, never null.
constexpr uintptr_t HANDLE_INSTANCE = 0x00400000;
constexpr uintptr_t HANDLE_ICON = 0x00010000;
constexpr uintptr_t HANDLE_CURSOR = 0x00020000;
constexpr uintptr_t HANDLE_WINDOW = 0x00100000;
constexpr uintptr_t HANDLE_DC = 0x00200000;
constexpr uintptr_t HANDLE_CONTEXT = 0x00300000;
constexpr uintptr_t HANDLE_FILE = 0x00500000; // the descriptor + 1
constexpr uintptr_t HANDLE_RANGE = 0x00010000;

template <typename Handle>
Handle makeHandle(uintptr_t base, int number)
{
    return reinterpret_cast<Handle>(base + uintptr_t(number));
}

template <typename Handle>
int handleNumber(Handle handle, uintptr_t base)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value <= base || value >= base + HANDLE_RANGE)
        return 0;
    return int(value - base);
}

Window* findWindow(HWND handle)
{
    auto found = host.windows.find(handleNumber(handle, HANDLE_WINDOW));
    return found == host.windows.end() ? nullptr : &found->second;
}

// With CS_OWNDC a window keeps one device context, named after the window.
Window* windowOfDC(HDC dc)
{
    auto found = host.windows.find(handleNumber(dc, HANDLE_DC));
    return found == host.windows.end() ? nullptr : &found->second;
}

WindowClass* findClass(LPCSTR name, HINSTANCE instance)
{
    if (!name)
        return nullptr;
    for (WindowClass& windowClass : host.classes)
        if (windowClass.name == name && windowClass.instance == instance)
            return &windowClass;
    return nullptr;
}

bool messageMatches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (msg.message == WM_QUIT)
        return true;
    if (window && msg.hwnd != window)
        return false;
    if (filterMin == 0 && filterMax == 0)
        return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

bool takeMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove)
{
    for (auto it = host.queue.begin(); it != host.queue.end(); ++it) {
        if (!messageMatches(*it, window, filterMin, filterMax))
            continue;
        *msg = *it;
        if (remove)
            host.queue.erase(it);
        return true;
    }
    return false;
}

LRESULT dispatch(const MSG& msg)
{
    Window* window = findWindow(msg.hwnd);
    if (!window || !window->proc)
        return 0;
    // The procedure may destroy the window: take what is needed first.
    WNDPROC proc = window->proc;
    return proc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

void postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg = {};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = backendClock();
    backendCursorPos(&msg.pt);
    host.queue.push_back(msg);
}

void makeNoneCurrent()
{
    if (host.currentContext)
        backendMakeCurrent(0, 0);
    host.currentContext = 0;
    host.currentWindow = 0;
}

// ---- DirectInput -----------------------------------------------------------

// More presses than a person or a remote desktop sends within a few polls.
constexpr size_t MAX_PENDING_PRESSES = 32;

// The keyboard state of one poll. A key reads as what is down now, but a
// press that came and went since the last poll still reads as down once, and
// as up in the poll after it, so that every press reaches the program. Such
// taps are reported one per poll in the order they came, and not in a poll
// that already reports another new press; a key that is held reads as down
// at once, as it always did.
void readKeys(uint8_t* state)
{
    std::memcpy(state, host.keys, sizeof(host.keys));
    bool newPress = false;
    for (auto press = host.presses.begin(); press != host.presses.end();) {
        const uint8_t dik = *press;
        if (host.reported[dik]) {
            // Pressed again after the last poll saw it down: up first.
            state[dik] = 0;
            ++press;
        } else if (host.keys[dik] || !newPress) {
            state[dik] = 0x80;
            newPress = true;
            press = host.presses.erase(press);
        } else {
            ++press;
        }
    }
    std::memcpy(host.reported, state, sizeof(host.reported));
}

enum class DeviceKind { keyboard, mouse };

// COM's reference counting: the last Release deletes the object.
template <typename Object>
ULONG releaseReference(Object* object, std::vector<Object*>& live, const char* name)
{
    if (backendEnterCall(name).fail)
        return object->references;
    if (--object->references > 0)
        return object->references;
    live.erase(std::find(live.begin(), live.end(), object));
    delete object;
    return 0;
}

struct HostDevice final : IDirectInputDeviceA {
    DeviceKind kind;
    const char* names[8]; // log names of the methods, by method
    ULONG references = 1;
    const DIDATAFORMAT* format = nullptr;
    HWND window = nullptr;
    DWORD cooperation = 0;
    bool acquired = false;
    bool lost = false;
    DWORD bufferSize = 0;
    bool overflow = false;
    std::deque<DIDEVICEOBJECTDATA> buffer;

    explicit HostDevice(DeviceKind deviceKind) : kind(deviceKind)
    {
        bool keyboard = kind == DeviceKind::keyboard;
        names[0] = keyboard ? "keyboard.Release" : "mouse.Release";
        names[1] = keyboard ? "keyboard.SetProperty" : "mouse.SetProperty";
        names[2] = keyboard ? "keyboard.Acquire" : "mouse.Acquire";
        names[3] = keyboard ? "keyboard.Unacquire" : "mouse.Unacquire";
        names[4] = keyboard ? "keyboard.GetDeviceState" : "mouse.GetDeviceState";
        names[5] = keyboard ? "keyboard.GetDeviceData" : "mouse.GetDeviceData";
        names[6] = keyboard ? "keyboard.SetDataFormat" : "mouse.SetDataFormat";
        names[7] = keyboard ? "keyboard.SetCooperativeLevel" : "mouse.SetCooperativeLevel";
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        return releaseReference(this, host.devices, names[0]);
    }

    HRESULT STDMETHODCALLTYPE SetProperty(REFGUID property, LPCDIPROPHEADER header) override
    {
        HostCallVerdict verdict = backendEnterCall(names[1]);
        if (verdict.fail)
            return verdict.result;
        if (&property != &DIPROP_BUFFERSIZE)
            return DIERR_UNSUPPORTED;
        if (!header || header->dwSize != sizeof(DIPROPDWORD) || header->dwHeaderSize != sizeof(DIPROPHEADER) ||
            header->dwHow != DIPH_DEVICE || header->dwObj != 0)
            return DIERR_INVALIDPARAM;
        if (acquired)
            return DIERR_ACQUIRED;
        bufferSize = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        return DI_OK;
    }

    HRESULT STDMETHODCALLTYPE Acquire() override
    {
        HostCallVerdict verdict = backendEnterCall(names[2]);
        if (verdict.fail)
            return verdict.result;
        if (!format || !window)
            return DIERR_INVALIDPARAM;
        if (acquired)
            return DI_NOEFFECT;
        acquired = true;
        lost = false;
        overflow = false;
        buffer.clear();
        return DI_OK;
    }

    HRESULT STDMETHODCALLTYPE Unacquire() override
    {
        HostCallVerdict verdict = backendEnterCall(names[3]);
        if (verdict.fail)
            return verdict.result;
        if (!acquired && !lost)
            return DI_NOEFFECT;
        acquired = false;
        lost = false;
        return DI_OK;
    }

    HRESULT readable() const
    {
        if (lost)
            return DIERR_INPUTLOST;
        if (!acquired)
            return DIERR_NOTACQUIRED;
        return DI_OK;
    }

    HRESULT STDMETHODCALLTYPE GetDeviceState(DWORD size, LPVOID data) override
    {
        HostCallVerdict verdict = backendEnterCall(names[4]);
        if (verdict.fail)
            return verdict.result;
        if (kind != DeviceKind::keyboard)
            return DIERR_UNSUPPORTED;
        if (!data || size != sizeof(host.keys))
            return DIERR_INVALIDPARAM;
        backendPumpEvents();
        if (HRESULT state = readable(); state != DI_OK)
            return state;
        readKeys(static_cast<uint8_t*>(data));
        return DI_OK;
    }

    HRESULT STDMETHODCALLTYPE GetDeviceData(DWORD recordSize, LPDIDEVICEOBJECTDATA records, LPDWORD inOut,
                                            DWORD flags) override
    {
        HostCallVerdict verdict = backendEnterCall(names[5]);
        if (verdict.fail) {
            if (inOut)
                *inOut = 0;
            return verdict.result;
        }
        if (!inOut || recordSize != sizeof(DIDEVICEOBJECTDATA) || flags != 0)
            return DIERR_INVALIDPARAM;
        if (bufferSize == 0) {
            *inOut = 0;
            return DIERR_NOTBUFFERED;
        }
        // Events come in only when the buffered ones are used up, so that a
        // moving mouse cannot keep a reading loop going for ever.
        if (buffer.empty())
            backendPumpEvents();
        if (HRESULT state = readable(); state != DI_OK) {
            *inOut = 0;
            return state;
        }
        DWORD count = std::min<DWORD>(*inOut, DWORD(buffer.size()));
        for (DWORD i = 0; i < count; ++i) {
            if (records)
                records[i] = buffer.front();
            buffer.pop_front();
        }
        *inOut = count;
        HRESULT result = overflow ? DI_BUFFEROVERFLOW : DI_OK;
        overflow = false;
        return result;
    }

    HRESULT STDMETHODCALLTYPE SetDataFormat(LPCDIDATAFORMAT dataFormat) override
    {
        HostCallVerdict verdict = backendEnterCall(names[6]);
        if (verdict.fail)
            return verdict.result;
        if (acquired)
            return DIERR_ACQUIRED;
        const DIDATAFORMAT* expected = kind == DeviceKind::keyboard ? &c_dfDIKeyboard : &c_dfDIMouse;
        if (dataFormat != expected)
            return DIERR_INVALIDPARAM;
        format = dataFormat;
        return DI_OK;
    }

    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND target, DWORD levels) override
    {
        HostCallVerdict verdict = backendEnterCall(names[7]);
        if (verdict.fail)
            return verdict.result;
        bool oneExclusivity = bool(levels & DISCL_EXCLUSIVE) != bool(levels & DISCL_NONEXCLUSIVE);
        bool oneGround = bool(levels & DISCL_FOREGROUND) != bool(levels & DISCL_BACKGROUND);
        if (!findWindow(target) || !oneExclusivity || !oneGround)
            return DIERR_INVALIDPARAM;
        if (acquired)
            return DIERR_ACQUIRED;
        window = target;
        cooperation = levels;
        return DI_OK;
    }

    void record(DWORD offset, DWORD data, DWORD timeStamp)
    {
        if (!acquired || kind != DeviceKind::mouse)
            return;
        // A full buffer keeps its oldest records and tells the next read.
        if (buffer.size() >= bufferSize) {
            overflow = true;
            return;
        }
        DIDEVICEOBJECTDATA entry = {offset, data, timeStamp, ++host.sequence};
        buffer.push_back(entry);
    }
};

struct HostDirectInput final : IDirectInputA {
    ULONG references = 1;

    ULONG STDMETHODCALLTYPE Release() override
    {
        return releaseReference(this, host.directInputs, "directInput.Release");
    }

    HRESULT STDMETHODCALLTYPE CreateDevice(REFGUID guid, LPDIRECTINPUTDEVICEA* device, LPUNKNOWN outer) override
    {
        bool keyboard = std::memcmp(&guid, &GUID_SysKeyboard, sizeof(GUID)) == 0;
        bool mouse = std::memcmp(&guid, &GUID_SysMouse, sizeof(GUID)) == 0;
        const char* name = keyboard ? "directInput.CreateDevice(keyboard)"
                           : mouse  ? "directInput.CreateDevice(mouse)"
                                    : "directInput.CreateDevice(other)";
        HostCallVerdict verdict = backendEnterCall(name);
        if (device)
            *device = nullptr;
        if (verdict.fail)
            return verdict.result;
        if (!device)
            return DIERR_INVALIDPARAM;
        if (outer)
            return DIERR_NOAGGREGATION;
        if (!keyboard && !mouse)
            return DIERR_DEVICENOTREG;
        HostDevice* made = new HostDevice(keyboard ? DeviceKind::keyboard : DeviceKind::mouse);
        host.devices.push_back(made);
        *device = made;
        return DI_OK;
    }
};

} // namespace

// ---- Window system, GDI and WGL --------------------------------------------

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName)
{
    if (backendEnterCall("GetModuleHandleA").fail || moduleName)
        return nullptr;
    return reinterpret_cast<HMODULE>(HANDLE_INSTANCE);
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR iconName)
{
    if (backendEnterCall("LoadIconA").fail || instance || iconName != IDI_WINLOGO)
        return nullptr;
    return makeHandle<HICON>(HANDLE_ICON, 1);
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName)
{
    if (backendEnterCall("LoadCursorA").fail || instance || cursorName != IDC_ARROW)
        return nullptr;
    return makeHandle<HCURSOR>(HANDLE_CURSOR, 1);
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass)
{
    if (backendEnterCall("RegisterClassA").fail || !windowClass || !windowClass->lpfnWndProc ||
        !windowClass->lpszClassName || !*windowClass->lpszClassName)
        return 0;
    if (findClass(windowClass->lpszClassName, windowClass->hInstance))
        return 0;
    host.classes.push_back(
        {windowClass->lpszClassName, windowClass->hInstance, windowClass->lpfnWndProc, windowClass->style});
    return ATOM(0xC000 + host.classes.size());
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance)
{
    if (backendEnterCall("UnregisterClassA").fail)
        return FALSE;
    WindowClass* windowClass = findClass(className, instance);
    if (!windowClass)
        return FALSE;
    for (const auto& [number, window] : host.windows)
        if (window.facts.className == windowClass->name)
            return FALSE;
    host.classes.erase(host.classes.begin() + (windowClass - host.classes.data()));
    return TRUE;
}

LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags)
{
    if (backendEnterCall("ChangeDisplaySettingsA").fail)
        return DISP_CHANGE_FAILED;
    if (!mode) {
        if (host.displayChanged)
            backendRestoreDisplayMode();
        host.displayChanged = false;
        return DISP_CHANGE_SUCCESSFUL;
    }
    if (mode->dmSize < sizeof(DEVMODEA) || !(flags & CDS_FULLSCREEN))
        return DISP_CHANGE_BADMODE;
    const DWORD needed = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    if ((mode->dmFields & needed) != needed)
        return DISP_CHANGE_BADMODE;
    if (!backendSetDisplayMode(mode->dmPelsWidth, mode->dmPelsHeight, mode->dmBitsPerPel))
        return DISP_CHANGE_BADMODE;
    host.displayChanged = true;
    return DISP_CHANGE_SUCCESSFUL;
}

// Linux window systems put no frame around the client area that the program
// would have to allow for: the rectangle stays as it is.
BOOL WINAPI AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD)
{
    if (backendEnterCall("AdjustWindowRectEx").fail || !rect)
        return FALSE;
    return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU, HINSTANCE instance, LPVOID param)
{
    if (backendEnterCall("CreateWindowExA").fail || parent || width <= 0 || height <= 0)
        return nullptr;
    WindowClass* windowClass = findClass(className, instance);
    if (!windowClass)
        return nullptr;
    int number = host.nextWindow++;
    Window window = {};
    HWND handle = makeHandle<HWND>(HANDLE_WINDOW, number);
    window.facts.window = number;
    window.facts.handle = handle;
    window.facts.title = windowName ? windowName : "";
    window.facts.className = windowClass->name;
    window.facts.classStyle = windowClass->style;
    window.facts.style = style;
    window.facts.exStyle = exStyle;
    window.facts.frame = {x, y, x + width, y + height};
    window.facts.clientWidth = width;
    window.facts.clientHeight = height;
    window.proc = windowClass->proc;
    if (!backendCreateWindow(number, window.facts.title.c_str(), x, y, width, height, (style & WS_POPUP) != 0))
        return nullptr;
    host.windows[number] = window;
    // WM_CREATE is sent, not posted: the procedure sees it before the caller
    // has the handle, and -1 refuses the window.
    if (window.proc(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
        backendDestroyWindow(number);
        host.windows.erase(number);
        return nullptr;
    }
    return handle;
}

BOOL WINAPI DestroyWindow(HWND handle)
{
    if (backendEnterCall("DestroyWindow").fail)
        return FALSE;
    Window* window = findWindow(handle);
    if (!window)
        return FALSE;
    int number = window->facts.window;
    window->proc(handle, WM_DESTROY, 0, 0);
    if (host.currentWindow == number)
        makeNoneCurrent();
    backendDestroyWindow(number);
    host.windows.erase(number);
    if (host.focusWindow == number)
        host.focusWindow = 0;
    std::erase_if(host.queue, [handle](const MSG& msg) { return msg.hwnd == handle; });
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND handle, int showCommand)
{
    if (backendEnterCall("ShowWindow").fail)
        return FALSE;
    Window* window = findWindow(handle);
    if (!window)
        return FALSE;
    bool wasVisible = window->facts.visible;
    window->facts.visible = showCommand != 0;
    backendShowWindow(window->facts.window, window->facts.visible);
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI SetForegroundWindow(HWND handle)
{
    if (backendEnterCall("SetForegroundWindow").fail)
        return FALSE;
    Window* window = findWindow(handle);
    if (!window)
        return FALSE;
    backendRaiseWindow(window->facts.window);
    return TRUE;
}

HWND WINAPI SetFocus(HWND handle)
{
    if (backendEnterCall("SetFocus").fail)
        return nullptr;
    HWND previous = host.focusWindow ? makeHandle<HWND>(HANDLE_WINDOW, host.focusWindow) : nullptr;
    if (Window* window = findWindow(handle))
        backendFocusWindow(window->facts.window);
    return previous;
}

HDC WINAPI GetDC(HWND handle)
{
    if (backendEnterCall("GetDC").fail)
        return nullptr;
    Window* window = findWindow(handle);
    return window ? makeHandle<HDC>(HANDLE_DC, window->facts.window) : nullptr;
}

int WINAPI ReleaseDC(HWND handle, HDC dc)
{
    if (backendEnterCall("ReleaseDC").fail)
        return 0;
    Window* window = windowOfDC(dc);
    return window && window == findWindow(handle) ? 1 : 0;
}

int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor)
{
    if (backendEnterCall("ChoosePixelFormat").fail || !windowOfDC(dc) || !descriptor ||
        descriptor->nSize != sizeof(PIXELFORMATDESCRIPTOR) || descriptor->iPixelType != PFD_TYPE_RGBA)
        return 0;
    // The closest format the host offers: 8 bits a colour channel, depth and
    // stencil of the common sizes, accumulation as asked.
    PIXELFORMATDESCRIPTOR chosen = {};
    chosen.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    chosen.nVersion = 1;
    chosen.dwFlags = descriptor->dwFlags & (PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER);
    chosen.iPixelType = PFD_TYPE_RGBA;
    chosen.cColorBits = 24;
    chosen.cRedBits = chosen.cGreenBits = chosen.cBlueBits = 8;
    chosen.cAccumBits = descriptor->cAccumBits ? BYTE(std::min<int>(descriptor->cAccumBits, 64)) : 0;
    chosen.cDepthBits = descriptor->cDepthBits ? (descriptor->cDepthBits <= 16 ? 16 : 24) : 0;
    chosen.cStencilBits = descriptor->cStencilBits ? 8 : 0;
    chosen.iLayerType = PFD_MAIN_PLANE;
    for (size_t i = 0; i < host.formats.size(); ++i)
        if (std::memcmp(&host.formats[i], &chosen, sizeof(chosen)) == 0)
            return int(i + 1);
    host.formats.push_back(chosen);
    return int(host.formats.size());
}

BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor)
{
    if (backendEnterCall("SetPixelFormat").fail)
        return FALSE;
    Window* window = windowOfDC(dc);
    if (!window || window->pixelFormat || format < 1 || size_t(format) > host.formats.size())
        return FALSE;
    const PIXELFORMATDESCRIPTOR& chosen = host.formats[size_t(format - 1)];
    HostSurfaceFormat surface = {(chosen.dwFlags & PFD_DOUBLEBUFFER) != 0, chosen.cColorBits, chosen.cDepthBits,
                                 chosen.cStencilBits, chosen.cAccumBits};
    if (!backendCreateSurface(window->facts.window, surface))
        return FALSE;
    window->pixelFormat = format;
    window->facts.hasPixelFormat = true;
    window->facts.pixelFormat = descriptor ? *descriptor : PIXELFORMATDESCRIPTOR{};
    return TRUE;
}

BOOL WINAPI SwapBuffers(HDC dc)
{
    if (backendEnterCall("SwapBuffers").fail)
        return FALSE;
    Window* window = windowOfDC(dc);
    if (!window || !window->pixelFormat)
        return FALSE;
    return backendSwapBuffers(window->facts.window) ? TRUE : FALSE;
}

HGLRC WINAPI wglCreateContext(HDC dc)
{
    if (backendEnterCall("wglCreateContext").fail)
        return nullptr;
    Window* window = windowOfDC(dc);
    if (!window || !window->pixelFormat)
        return nullptr;
    int number = host.nextContext++;
    if (!backendCreateContext(number, window->facts.window))
        return nullptr;
    host.contexts[number] = {window->facts.window};
    return makeHandle<HGLRC>(HANDLE_CONTEXT, number);
}

BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC context)
{
    if (backendEnterCall("wglMakeCurrent").fail)
        return FALSE;
    if (!context) {
        makeNoneCurrent();
        return TRUE;
    }
    Window* window = windowOfDC(dc);
    auto found = host.contexts.find(handleNumber(context, HANDLE_CONTEXT));
    if (!window || !window->pixelFormat || found == host.contexts.end())
        return FALSE;
    Window* madeFor = &host.windows[found->second.window];
    if (window != madeFor && window->pixelFormat != madeFor->pixelFormat)
        return FALSE;
    if (!backendMakeCurrent(found->first, window->facts.window))
        return FALSE;
    host.currentContext = found->first;
    host.currentWindow = window->facts.window;
    return TRUE;
}

BOOL WINAPI wglDeleteContext(HGLRC context)
{
    if (backendEnterCall("wglDeleteContext").fail)
        return FALSE;
    auto found = host.contexts.find(handleNumber(context, HANDLE_CONTEXT));
    if (found == host.contexts.end())
        return FALSE;
    if (host.currentContext == found->first)
        makeNoneCurrent();
    backendDeleteContext(found->first);
    host.contexts.erase(found);
    return TRUE;
}

BOOL WINAPI PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (backendEnterCall("PeekMessageA").fail || !msg)
        return FALSE;
    backendPumpEvents();
    return takeMessage(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WINAPI GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (backendEnterCall("GetMessageA").fail || !msg)
        return -1;
    backendPumpEvents();
    while (!takeMessage(msg, window, filterMin, filterMax, true)) {
        if (!backendWaitEvents()) {
            // Nothing can ever arrive: an error rather than a wait forever.
            *msg = MSG{};
            return -1;
        }
    }
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg)
{
    if (backendEnterCall("DispatchMessageA").fail || !msg)
        return 0;
    return dispatch(*msg);
}

LRESULT WINAPI DefWindowProcA(HWND, UINT, WPARAM, LPARAM)
{
    backendEnterCall("DefWindowProcA");
    return 0;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    if (backendEnterCall("MessageBoxA").fail)
        return 0;
    if (!backendBeginMessageBox(owner, text ? text : "", caption ? caption : "Error", caption == nullptr, type))
        return 0;
    // The box's own loop keeps the program's windows served while it is up,
    // as the system's does; a quit ends the box and stays for the caller.
    for (;;) {
        backendPumpEvents();
        MSG msg;
        while (takeMessage(&msg, nullptr, 0, 0, true)) {
            if (msg.message == WM_QUIT) {
                backendEndMessageBox();
                host.queue.push_front(msg);
                return IDOK;
            }
            dispatch(msg);
        }
        if (backendMessageBoxAnswered())
            return IDOK;
    }
}

BOOL WINAPI GetCursorPos(POINT* point)
{
    if (backendEnterCall("GetCursorPos").fail || !point)
        return FALSE;
    return backendCursorPos(point) ? TRUE : FALSE;
}

BOOL WINAPI SetCursorPos(int x, int y)
{
    if (backendEnterCall("SetCursorPos").fail)
        return FALSE;
    return backendSetCursorPos(x, y) ? TRUE : FALSE;
}

// ---- Files -------------------------------------------------------------------

namespace {

// The descriptor behind a file handle; -1 when the handle names none.
int fileDescriptor(HANDLE file)
{
    return handleNumber(file, HANDLE_FILE) - 1;
}

} // namespace

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD,
                          HANDLE)
{
    if (backendEnterCall("CreateFileA").fail || !fileName)
        return INVALID_HANDLE_VALUE;
    // The program only ever reads files that exist.
    if (access != GENERIC_READ || creation != OPEN_EXISTING)
        return INVALID_HANDLE_VALUE;
    // Opening a FIFO for reading would wait for a writer, and a device may
    // wait for its hardware: without O_NONBLOCK neither can stall the caller.
    const int fd = open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    // The system opens no folder as a file.
    struct stat facts = {};
    if (fstat(fd, &facts) != 0 || S_ISDIR(facts.st_mode) || uintptr_t(fd) + 1 >= HANDLE_RANGE) {
        close(fd);
        return INVALID_HANDLE_VALUE;
    }
    return makeHandle<HANDLE>(HANDLE_FILE, fd + 1);
}

DWORD WINAPI GetFileType(HANDLE file)
{
    struct stat facts = {};
    if (backendEnterCall("GetFileType").fail || fstat(fileDescriptor(file), &facts) != 0)
        return FILE_TYPE_UNKNOWN;
    if (S_ISREG(facts.st_mode))
        return FILE_TYPE_DISK;
    if (S_ISCHR(facts.st_mode))
        return FILE_TYPE_CHAR;
    if (S_ISFIFO(facts.st_mode) || S_ISSOCK(facts.st_mode))
        return FILE_TYPE_PIPE;
    // A block device is no file to read pictures from.
    return FILE_TYPE_UNKNOWN;
}

BOOL WINAPI GetFileSizeEx(HANDLE file, PLARGE_INTEGER size)
{
    struct stat facts = {};
    if (backendEnterCall("GetFileSizeEx").fail || !size || fstat(fileDescriptor(file), &facts) != 0 ||
        !S_ISREG(facts.st_mode))
        return FALSE;
    size->QuadPart = LONGLONG(facts.st_size);
    return TRUE;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED)
{
    if (read)
        *read = 0;
    const int fd = fileDescriptor(file);
    if (backendEnterCall("ReadFile").fail || fd < 0 || (!buffer && toRead > 0))
        return FALSE;
    // One read may move less than asked (at most about 2 GiB on Linux): the
    // system's call for a file on disk stops short only at its end.
    DWORD got = 0;
    while (got < toRead) {
        const ssize_t moved = ::read(fd, static_cast<char*>(buffer) + got, toRead - got);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0)
            return FALSE;
        if (moved == 0)
            break;
        got += DWORD(moved);
        if (read)
            *read = got;
    }
    return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE object)
{
    const int fd = fileDescriptor(object);
    if (backendEnterCall("CloseHandle").fail || fd < 0)
        return FALSE;
    return close(fd) == 0 ? TRUE : FALSE;
}

// ---- Multimedia timer ------------------------------------------------------

DWORD WINAPI timeGetTime()
{
    return backendTimeGetTime();
}

// ---- DirectInput -----------------------------------------------------------

HRESULT WINAPI DirectInputCreateA(HINSTANCE instance, DWORD version, LPDIRECTINPUTA* directInput, LPUNKNOWN outer)
{
    HostCallVerdict verdict = backendEnterCall("DirectInputCreateA");
    if (directInput)
        *directInput = nullptr;
    if (verdict.fail)
        return verdict.result;
    if (!directInput || !instance || version < 0x0300)
        return DIERR_INVALIDPARAM;
    if (outer)
        return DIERR_NOAGGREGATION;
    HostDirectInput* made = new HostDirectInput();
    host.directInputs.push_back(made);
    *directInput = made;
    return DI_OK;
}

// ---- For the backends ------------------------------------------------------

void hostPostMessage(int window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window == 0 && !host.windows.empty())
        window = host.windows.begin()->first;
    HWND handle = host.windows.count(window) ? makeHandle<HWND>(HANDLE_WINDOW, window) : nullptr;
    postMessage(handle, message, wParam, lParam);
}

void hostPostQuit(int exitCode)
{
    postMessage(nullptr, WM_QUIT, WPARAM(exitCode), 0);
}

void hostRequestClose()
{
    // What the system does to end a program politely: each of its windows
    // is sent WM_CLOSE, and its procedure decides what that means.
    for (const auto& [number, window] : host.windows)
        postMessage(makeHandle<HWND>(HANDLE_WINDOW, number), WM_CLOSE, 0, 0);
}

void hostKeyEvent(int dik, bool down)
{
    if (dik <= 0 || dik >= 256)
        return;
    // A repeat of a key that is down already is no new press.
    if (down && !host.keys[dik] && host.presses.size() < MAX_PENDING_PRESSES)
        host.presses.push_back(uint8_t(dik));
    host.keys[dik] = down ? 0x80 : 0;
}

void hostSetKey(int dik, bool down)
{
    if (dik <= 0 || dik >= 256)
        return;
    std::erase(host.presses, uint8_t(dik));
    host.keys[dik] = down ? 0x80 : 0;
}

void hostReleaseKeys()
{
    std::memset(host.keys, 0, sizeof(host.keys));
    host.presses.clear();
}

void hostMouseEvent(DWORD offset, DWORD data, DWORD timeStamp)
{
    for (HostDevice* device : host.devices)
        device->record(offset, data, timeStamp);
}

void hostFocusChanged(int window, bool focused)
{
    if (focused) {
        host.focusWindow = window;
        return;
    }
    if (host.focusWindow == window)
        host.focusWindow = 0;
    hostReleaseKeys();
    for (HostDevice* device : host.devices)
        if (device->acquired && (device->cooperation & DISCL_FOREGROUND)) {
            device->acquired = false;
            device->lost = true;
        }
}

void hostLoseMouse()
{
    for (HostDevice* device : host.devices)
        if (device->kind == DeviceKind::mouse && device->acquired) {
            device->acquired = false;
            device->lost = true;
        }
}

bool hostFirstWindow(HostWindowFacts* facts)
{
    if (host.windows.empty())
        return false;
    *facts = host.windows.begin()->second.facts;
    return true;
}

int hostWindowNumber(HWND handle)
{
    Window* window = findWindow(handle);
    return window ? window->facts.window : 0;
}

void hostReset()
{
    makeNoneCurrent();
    for (const auto& [number, context] : host.contexts)
        backendDeleteContext(number);
    for (const auto& [number, window] : host.windows)
        backendDestroyWindow(number);
    if (host.displayChanged)
        backendRestoreDisplayMode();
    for (HostDevice* device : host.devices)
        delete device;
    for (HostDirectInput* directInput : host.directInputs)
        delete directInput;
    host = HostState{};
}
