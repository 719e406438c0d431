// Control of the scripted host backend, for tests only: the test build links
// this backend instead of SDL2, so the program itself has no way to reach it.
// Everything here acts on the host's one program-wide state.
//
// Call log names: a Windows API function by its own name ("RegisterClassA",
// "CreateWindowExA", "wglMakeCurrent", "MessageBoxA", "DirectInputCreateA",
// ...); a method of the DirectInput object as "directInput.CreateDevice(keyboard)",
// "directInput.CreateDevice(mouse)" (any other device: "(other)") and
// "directInput.Release"; a method of a device as "keyboard.<Method>" or
// "mouse.<Method>" (Release, SetProperty, Acquire, Unacquire,
// GetDeviceState, GetDeviceData, SetDataFormat, SetCooperativeLevel).
// timeGetTime is never logged (busy waits read it thousands of times), but
// hooks run on it. The same names serve scriptFailCall and scriptOnCall.
#pragma once

#include "host/backend.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ScriptMessageBox {
    HWND owner;
    std::string text;
    std::string caption; // as shown: "Error" when the caller gave none
    bool noCaption;      // the caller passed no caption
    UINT type;
};

// Forgets every window, class, context (with its GL objects), device,
// queued message, failure, hook, log entry, key, message box and captured
// frame; the clock goes back to its origin of 1000 ms with a step of 1 ms,
// the cursor to (0, 0), frame capture off.
void scriptReset();

// The clock: timeGetTime() returns the current value and then adds the step
// (1 ms by default, so that busy waits end); tests set and advance it freely.
void scriptSetTime(DWORD ms);
void scriptAdvanceTime(DWORD ms);
void scriptSetTimeStep(DWORD msPerRead);
DWORD scriptTime();

// Makes the named host call fail from now on (the name as the call log shows
// it, such as "SetPixelFormat" or "keyboard.Acquire"): the call does nothing
// but return. DirectInput calls return `result` (a positive success code
// too), the rest their failure value (null, 0, FALSE, DISP_CHANGE_FAILED, -1
// for GetMessageA).
void scriptFailCall(const std::string& name, HRESULT result = DIERR_GENERIC);

// Every host call in order, by name, as a test reads it back. The log keeps
// the first 100,000 calls after a reset or a clear and drops the rest, so
// that long runs stay small; clear it before the part a test looks at.
const std::vector<std::string>& scriptCallLog();
void scriptClearCallLog();

// Runs `hook` at the start of every call of the named host call (after the
// call is logged, before it acts or fails), for instance "SwapBuffers" to
// look at a frame or "keyboard.GetDeviceState" to set the keys of the coming
// poll. One hook per name; an empty one removes it.
void scriptOnCall(const std::string& name, std::function<void()> hook);

// Keyboard state by DirectInput key number, as the keyboard device reports it.
void scriptSetKey(int dik, bool down);
void scriptReleaseAllKeys();

// A key going down or up as the window system reports it: a press counts
// even when its release comes before the next poll (a tap within one frame
// is scriptKeyEvent(dik, true) and then scriptKeyEvent(dik, false)).
void scriptKeyEvent(int dik, bool down);

// Messages: posted to the program's window, or a quit message for the queue.
// GetMessageA on an empty queue returns -1 at once instead of waiting.
void scriptPostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
void scriptPostQuit(int exitCode = 0);

// The request to end that SIGINT and SIGTERM make with the program's own
// backend: WM_CLOSE to each of the program's windows.
void scriptRequestClose();

// Mouse: buffered device records (the device holds as many as its
// DIPROP_BUFFERSIZE, 16 for the program; more set the overflow), the system
// cursor position, and input lost until re-acquired.
void scriptMouseRecord(DWORD offset, DWORD data);
void scriptSetCursor(int x, int y);
POINT scriptCursor();
void scriptLoseMouse();

// Keyboard focus comes to or leaves the program's window, as the window
// system moves it: leaving releases every key and loses the input of the
// foreground devices (the keyboard is a background device and keeps its).
void scriptSetFocus(bool focused);

// Message boxes shown so far. While a box is up its modal loop dispatches
// the queued window messages once, as the system's does, and then the box is
// answered with OK; a quit message ends the box early and stays queued.
const std::vector<ScriptMessageBox>& scriptMessageBoxes();

// Frames: the RGBA pixels of the current colour buffer of the current GL
// context (rows bottom first; empty without a current context), and
// optional capture of every presented frame (off by default; each captured
// frame is read at SwapBuffers, before it returns).
std::vector<uint8_t> scriptReadPixels(int* width = nullptr, int* height = nullptr);
void scriptCaptureFrames(bool on);
const std::vector<std::vector<uint8_t>>& scriptFrames();
int scriptSwapCount();

// What the host knows of the program's window (host/backend.h: outer frame
// and client area in screen pixels, title, class, styles, visibility, pixel
// format), and whether SetFocus was called on it; exists is false, and the
// rest zero and empty, when there is none.
struct ScriptWindowInfo {
    bool exists;
    HostWindowFacts facts;
    bool focused;
};
ScriptWindowInfo scriptWindow();

// The display mode as the program left it: changed by a successful
// ChangeDisplaySettingsA with a mode, and not restored since.
struct ScriptDisplayMode {
    bool changed;
    DWORD width;
    DWORD height;
    DWORD bitsPerPel;
};
ScriptDisplayMode scriptDisplayMode();
