// Control of the scripted host backend, for tests only: the test build links
// this backend instead of SDL2, so the program itself has no way to reach it.
// Everything here acts on the host's one program-wide state.
#pragma once

#include "host/winapi.h"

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

// Forgets every window, class, context, device, queued message, failure,
// hook, log entry, key and captured frame; the clock goes back to its origin.
void scriptReset();

// The clock: timeGetTime() returns the current value and then adds the step
// (1 ms by default, so that busy waits end); tests set and advance it freely.
void scriptSetTime(DWORD ms);
void scriptAdvanceTime(DWORD ms);
void scriptSetTimeStep(DWORD msPerRead);
DWORD scriptTime();

// Makes the named host call fail from now on (the name as the call log shows
// it, such as "SetPixelFormat" or "keyboard.Acquire"). DirectInput calls
// return `result`, the rest their failure value.
void scriptFailCall(const std::string& name, HRESULT result = DIERR_GENERIC);

// Every host call in order, by name, as a test reads it back.
const std::vector<std::string>& scriptCallLog();
void scriptClearCallLog();

// Runs `hook` at the start of every call of the named host call (before it
// acts), for instance "SwapBuffers" to look at a frame or "GetDeviceState" to
// set the keys of the coming poll. One hook per name; an empty one removes it.
void scriptOnCall(const std::string& name, std::function<void()> hook);

// Keyboard state by DirectInput key number, as the keyboard device reports it.
void scriptSetKey(int dik, bool down);
void scriptReleaseAllKeys();

// Messages: posted to the program's window, or a quit message for the queue.
void scriptPostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
void scriptPostQuit(int exitCode = 0);

// Mouse: buffered device records (the device holds 16; more set the
// overflow), the system cursor position, and input lost until re-acquired.
void scriptMouseRecord(DWORD offset, DWORD data);
void scriptSetCursor(int x, int y);
POINT scriptCursor();
void scriptLoseMouse();

// Message boxes shown so far. While a box is up its modal loop dispatches
// the queued window messages, as the system's does.
const std::vector<ScriptMessageBox>& scriptMessageBoxes();

// Frames: the RGBA pixels of the current colour buffer of the current GL
// context (rows bottom first), and optional capture of every presented frame.
std::vector<uint8_t> scriptReadPixels(int* width = nullptr, int* height = nullptr);
void scriptCaptureFrames(bool on);
const std::vector<std::vector<uint8_t>>& scriptFrames();
int scriptSwapCount();

// What the host knows of the program's window: outer frame and client area
// in screen pixels, title, visibility; all zero/empty when there is none.
struct ScriptWindowInfo {
    bool exists;
    bool visible;
    std::string title;
    std::string className;
    RECT frame;
    int clientWidth;
    int clientHeight;
};
ScriptWindowInfo scriptWindow();
