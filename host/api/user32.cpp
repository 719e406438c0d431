// user32 of our Windows API: window classes, windows, their device
// contexts, the message queue and message boxes, kept the way the system
// keeps them, with what the backends post into the queue; native windows and
// events come from the backend (host/backend.h). GL contexts and pixel
// formats are in wgl.cpp, DirectInput in dinput.cpp, files and the timer in
// kernel32.cpp.
#include "host/api/state.h"

#include <algorithm>

// System values the host returns but the program never names.
#define IDOK 1
#define DISP_CHANGE_FAILED (-1)
#define DISP_CHANGE_BADMODE (-2)

// The numbers in nextWindow and nextContext start at 1, so 0 in currentContext, currentWindow and
// focusWindow means none. Windows sit in a map ordered by number, which makes the lowest-numbered
// one the first.
HostState host;

// A handle outside the window range decodes to 0, a number CreateWindowExA does not give out, so
// null and foreign handles find nothing. The pointer leads into the map and holds until that
// window is erased; adding other windows does not move it.
Window* findWindow(HWND handle)
{
    auto found = host.windows.find(handleNumber(handle, HANDLE_WINDOW));
    return found == host.windows.end() ? nullptr : &found->second;
}

// With CS_OWNDC a window keeps one device context, named after the window.
Window* windowOfDC(HDC dc)
{
    // The device context shares the window's number and differs only in its base: window 3 has the
    // handle 0x00100003 and the device context 0x00200003.
    auto found = host.windows.find(handleNumber(dc, HANDLE_DC));
    return found == host.windows.end() ? nullptr : &found->second;
}

namespace {

// A class is identified by name and instance together, and the name is compared case for case. The
// pointer leads into a vector, so registering or unregistering a class can invalidate it: use it
// before either can happen.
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
    // WM_QUIT passes whatever window or range is asked for, so a caller that filters still learns
    // that the program is to end.
    if (msg.message == WM_QUIT)
        return true;
    if (window && msg.hwnd != window)
        return false;
    // Two zeros mean no filter. Otherwise both ends are included: a range of 0x100 to 0x108
    // accepts 0x108 and refuses 0x109.
    if (filterMin == 0 && filterMax == 0)
        return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

// Searches from the oldest message on, so messages that match come out in the order they were
// queued, while those that don't match keep their places. Without remove the message stays, and
// the next search with the same filter finds it again.
bool takeMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove)
{
    for (auto it = host.queue.begin(); it != host.queue.end(); ++it) {
        if (!messageMatches(*it, window, filterMin, filterMax))
            continue;
        *msg = *it;
        if (remove)
            host.queue.erase(it);
        // The erase above has invalidated the iterator, so the loop must end here rather than step
        // on.
        return true;
    }
    return false;
}

LRESULT dispatch(const MSG& msg)
{
    Window* window = findWindow(msg.hwnd);
    // A message may name no window, or one that has gone since it was taken from the queue; it is
    // dropped with the result 0.
    if (!window || !window->proc)
        return 0;
    // The procedure may destroy the window: take what is needed first.
    WNDPROC proc = window->proc;
    return proc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

// Adds to the end of the queue without calling a window procedure; the message waits until
// takeMessage hands it out. Time and cursor position are those of the posting, not of the later
// retrieval.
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

} // namespace

// ---- Classes, windows and device contexts ---------------------------------

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName)
{
    // Only a null name is answered, with one fixed value. Since findClass compares instances, a
    // class registered with this value has to be looked up with it too.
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
    // A second class with the same name and instance is refused, which keeps findClass
    // unambiguous.
    if (findClass(windowClass->lpszClassName, windowClass->hInstance))
        return 0;
    host.classes.push_back(
        {windowClass->lpszClassName, windowClass->hInstance, windowClass->lpfnWndProc, windowClass->style});
    // Nonzero, since 0 reports failure: with one class in the list the result is 0xC001.
    return ATOM(0xC000 + host.classes.size());
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance)
{
    if (backendEnterCall("UnregisterClassA").fail)
        return FALSE;
    WindowClass* windowClass = findClass(className, instance);
    if (!windowClass)
        return FALSE;
    // Windows carry a copy of their class name, and a class whose name is still in use stays
    // registered.
    for (const auto& [number, window] : host.windows)
        if (window.facts.className == windowClass->name)
            return FALSE;
    // The pointer's distance from the start of the vector gives the index to erase.
    host.classes.erase(host.classes.begin() + (windowClass - host.classes.data()));
    return TRUE;
}

LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags)
{
    if (backendEnterCall("ChangeDisplaySettingsA").fail)
        return DISP_CHANGE_FAILED;
    // A null mode asks for the desktop's own mode back. The backend is called only if a change is
    // outstanding, so repeating the request does no harm and still reports success.
    if (!mode) {
        if (host.displayChanged)
            backendRestoreDisplayMode();
        host.displayChanged = false;
        return DISP_CHANGE_SUCCESSFUL;
    }
    if (mode->dmSize < sizeof(DEVMODEA) || !(flags & CDS_FULLSCREEN))
        return DISP_CHANGE_BADMODE;
    // Width, height and colour depth must all be marked as filled in, because all three go to the
    // backend; one missing flag refuses the mode.
    const DWORD needed = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    if ((mode->dmFields & needed) != needed)
        return DISP_CHANGE_BADMODE;
    if (!backendSetDisplayMode(mode->dmPelsWidth, mode->dmPelsHeight, mode->dmBitsPerPel))
        return DISP_CHANGE_BADMODE;
    // Set only after the backend has accepted the mode, so that a later null request or hostReset
    // knows there is something to restore.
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
    // The number is used up even if creation fails below, so a handle the procedure saw during a
    // refused WM_CREATE does not come to name the next window.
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
    // The frame is kept as edges, not as a size: x 100 and width 640 give a right edge of 740.
    // With no border to allow for, the client area has the full width and height.
    window.facts.frame = {x, y, x + width, y + height};
    window.facts.clientWidth = width;
    window.facts.clientHeight = height;
    // Copied from the class, so the window no longer depends on the class entry, which may move
    // when the list changes.
    window.proc = windowClass->proc;
    if (!backendCreateWindow(number, window.facts.title.c_str(), x, y, width, height, (style & WS_POPUP) != 0))
        return nullptr;
    // The window must be in the map before WM_CREATE, because the procedure may already use the
    // handle, for instance to get a device context and set up GL.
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
    // Taken before WM_DESTROY runs: the steps after it work by number and no longer touch the
    // pointer.
    int number = window->facts.window;
    window->proc(handle, WM_DESTROY, 0, 0);
    // The context is released while the backend's window still exists, as it draws on that
    // window's surface.
    if (host.currentWindow == number)
        makeNoneCurrent();
    backendDestroyWindow(number);
    host.windows.erase(number);
    if (host.focusWindow == number)
        host.focusWindow = 0;
    // Messages still waiting for this window go with it. A WM_QUIT posted by hostPostQuit has a
    // null window and therefore stays.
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
    // The result tells whether the window was visible before, not whether the call worked: showing
    // a hidden window returns FALSE.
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
    // Read before the backend is asked to move the focus, so the result is the former holder. This
    // function does not write focusWindow itself.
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
    // The device context lives as long as its window, so nothing is freed; the call just confirms
    // that the two handles belong together.
    return window && window == findWindow(handle) ? 1 : 0;
}

// ---- The message queue, message boxes and the cursor -----------------------

BOOL WINAPI PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (backendEnterCall("PeekMessageA").fail || !msg)
        return FALSE;
    // Lets the backend post what has arrived before the queue is searched. Unlike GetMessageA,
    // this returns at once when nothing matches.
    backendPumpEvents();
    return takeMessage(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WINAPI GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax)
{
    // Three results are possible: -1 for an error, FALSE for WM_QUIT, TRUE for other messages. As
    // -1 is not zero, a caller that tests only for nonzero takes an error for a message.
    if (backendEnterCall("GetMessageA").fail || !msg)
        return -1;
    backendPumpEvents();
    // Waking up does not mean that a matching message came, so the queue is searched again after
    // each wait.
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
    // Only announces the call to the backend; its answer is not used, as the result is 0 either
    // way. For WM_CREATE that 0 lets the window be created.
    backendEnterCall("DefWindowProcA");
    return 0;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    if (backendEnterCall("MessageBoxA").fail)
        return 0;
    // A missing caption becomes "Error", and the fourth argument tells the backend that this was
    // the default and not the program's own text.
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
                // Back to the front, not the end, so the caller's loop meets the quit before
                // anything queued after it.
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

// ---- For the backends ------------------------------------------------------

void hostPostMessage(int window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Window 0 stands for the lowest-numbered window there is. With no window, or with a number
    // that is not in the map, the message is still posted, with a null handle.
    if (window == 0 && !host.windows.empty())
        window = host.windows.begin()->first;
    HWND handle = host.windows.count(window) ? makeHandle<HWND>(HANDLE_WINDOW, window) : nullptr;
    postMessage(handle, message, wParam, lParam);
}

void hostPostQuit(int exitCode)
{
    // The exit code travels in wParam, where the program's message loop finds it.
    postMessage(nullptr, WM_QUIT, WPARAM(exitCode), 0);
}

void hostRequestClose()
{
    // What the system does to end a program politely: each of its windows
    // is sent WM_CLOSE, and its procedure decides what that means.
    for (const auto& [number, window] : host.windows)
        postMessage(makeHandle<HWND>(HANDLE_WINDOW, number), WM_CLOSE, 0, 0);
}

bool hostFirstWindow(HostWindowFacts* facts)
{
    if (host.windows.empty())
        return false;
    *facts = host.windows.begin()->second.facts;
    // The caller gets a copy, which later changes to the window don't reach; with no window, facts
    // is left untouched.
    return true;
}

// Takes everything down in order of dependence: the current context is released, then contexts go
// before the windows they draw on. Window procedures are not called, so the program sees no
// WM_DESTROY.
void hostReset()
{
    makeNoneCurrent();
    for (const auto& [number, context] : host.contexts)
        backendDeleteContext(number);
    for (const auto& [number, window] : host.windows)
        backendDestroyWindow(number);
    if (host.displayChanged)
        backendRestoreDisplayMode();
    deleteDirectInputObjects();
    // Must come last, since the steps above read the record to learn what to release. Numbering of
    // windows and contexts starts at 1 again.
    host = HostState{};
}
