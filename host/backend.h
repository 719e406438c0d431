// The seam inside the host: host/api keeps the Windows-side bookkeeping and
// calls the backend the build links with it (host/sdl for the program on
// Linux, host/web for the program in a web page, host/script for the tests);
// the backend feeds input and window events back through the host*
// functions. Program code never includes this file.
#pragma once

#include "host/api/winapi.h"

#include <string>

// ---- Supplied by the backend -------------------------------------------

// What a host call is to do, decided at its start.
struct HostCallVerdict {
    bool fail;
    HRESULT result; // what a failing DirectInput call returns
};

// Called at the start of every host call but timeGetTime, with its log name
// (host/script/script.h lists them). The program's own backends, SDL and
// web, never fail a call: they share host/main.cpp's.
HostCallVerdict backendEnterCall(const char* name);

// The buffers a window's drawing surface is asked for (from its pixel format).
struct HostSurfaceFormat {
    bool doubleBuffer;
    int colorBits;
    int depthBits;
    int stencilBits;
    int accumBits;
};

// Window numbers and context numbers are the host's own, never 0.

// Called by CreateWindowExA: notes a new window (outer frame at x, y); false
// when the backend cannot have windows at all.
bool backendCreateWindow(int window, const char* title, int x, int y, int width, int height, bool popup);

// Called by SetPixelFormat: gives the window its drawing surface of the
// client size; false when no such surface can be made.
bool backendCreateSurface(int window, const HostSurfaceFormat& format);

// ShowWindow, SetForegroundWindow and SetFocus on a window the backend knows.
void backendShowWindow(int window, bool show);
void backendRaiseWindow(int window);
void backendFocusWindow(int window);

// Called by DestroyWindow, after no context is current on it any more.
void backendDestroyWindow(int window);

// A GL context for the window's surface, not made current; false on failure.
bool backendCreateContext(int context, int window);

// Makes the context current on the window's surface; 0 and 0 make none current.
bool backendMakeCurrent(int context, int window);

// Deletes a context that is not current.
void backendDeleteContext(int context);

// Called by CreateFileA before it opens a file: returns once the files the
// program reads are in place. The page's come over the network while the
// program starts, and the page backend waits for them here; the others have
// theirs from the start and return at once.
void backendAwaitFiles();

// Presents the window's back buffer.
bool backendSwapBuffers(int window);

// Takes the native events that are waiting and feeds them to the host*
// functions below.
void backendPumpEvents();

// Blocks until native events may have arrived and pumps them; false when
// none can ever arrive (the caller must not wait again).
bool backendWaitEvents();

// Puts up a message box without blocking (caption already defaulted by the
// host; noCaption tells that the caller gave none); false when it cannot.
bool backendBeginMessageBox(HWND owner, const char* text, const char* caption, bool noCaption, UINT type);

// Waits a short while for the box to be answered; true once it has been.
bool backendMessageBoxAnswered();

// Takes down a box that is still up.
void backendEndMessageBox();

// The millisecond clock as timeGetTime reads it (a read may advance it).
DWORD backendTimeGetTime();

// The same clock for stamping events: reading it never advances it.
DWORD backendClock();

// The system cursor in screen pixels.
bool backendCursorPos(POINT* point);
bool backendSetCursorPos(int x, int y);

// A full-screen display mode of the given size and depth for windows made
// from now on; false when the display has no such mode.
bool backendSetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPel);

// Back to the desktop's own mode.
void backendRestoreDisplayMode();

// ---- Supplied by the host to the backends ------------------------------

// Posts a message to a window (0: the first window there is).
void hostPostMessage(int window, UINT message, WPARAM wParam, LPARAM lParam);

// Posts WM_QUIT with the exit code.
void hostPostQuit(int exitCode);

// Called by a backend when the program is asked from outside to end (on
// Linux, SIGINT or SIGTERM): WM_CLOSE is posted to each of its windows.
void hostRequestClose();

// Called by a backend's event handling: a key by DirectInput number went
// down or up. Every press and release reaches the keyboard polls in the
// order they came, one press a poll, even one that is over before the poll
// comes; past a backlog of a thousand presses, those of keys other than
// Enter, Backspace and Escape are dropped.
void hostKeyEvent(int dik, bool down);

// Called by the scripted backend: the key reads as down or up from the next
// poll on, with no press of it pending.
void hostSetKey(int dik, bool down);

// Every key is up, and no press is pending.
void hostReleaseKeys();

// The device offset of the middle mouse button, which the program never
// names (the system's DIMOFS_BUTTON2).
constexpr DWORD MOUSE_BUTTON2_OFFSET = 14;

// A mouse event, buffered by every acquired mouse device.
void hostMouseEvent(DWORD offset, DWORD data, DWORD timeStamp);

// Keyboard focus came to or left a window: leaving releases the keys and
// loses the foreground devices.
void hostFocusChanged(int window, bool focused);

// Every acquired mouse device loses its input until it is acquired again.
void hostLoseMouse();

// What the host knows of a window.
struct HostWindowFacts {
    int window;
    HWND handle;
    std::string title;
    std::string className;
    UINT classStyle; // the style of its window class
    DWORD style;     // as given to CreateWindowExA
    DWORD exStyle;   // as given to CreateWindowExA
    RECT frame;      // the outer frame in screen pixels
    int clientWidth;
    int clientHeight;
    bool visible;
    bool hasPixelFormat;               // SetPixelFormat succeeded on it
    PIXELFORMATDESCRIPTOR pixelFormat; // as given to SetPixelFormat
};

// The facts of the first window there is; false when there is none.
bool hostFirstWindow(HostWindowFacts* facts);

// Frame waits that give the processor away. The program paces its frames by
// reading timeGetTime until the millisecond it waits for comes; our
// timeGetTime (Linux and the page, never the Windows program) sees the same
// millisecond read over and over and sleeps until the next one begins. Each
// read still returns the clock's current millisecond, so the program sees
// the values it would have seen spinning and takes the same decisions.

// Consecutive reads of one millisecond that never wait. The program makes at
// most four in passing: the read that ends a frame wait, the stamp read right
// after it, and, within the same millisecond, waitFrame(0)'s one read and its
// stamp after the entry screen. Eight leaves room for a slow millisecond.
constexpr int HOST_SPIN_READS = 8;

// What the clock's latest reads gave.
struct HostSpin {
    DWORD value; // the millisecond of the latest read
    int reads;   // how many reads in a row gave it
};

// Called by the SDL and web backends' timeGetTime, with their clock's read
// and a wait that returns once the next millisecond has begun: reads once,
// and when that read repeats the millisecond of the HOST_SPIN_READS reads
// before it, waits and reads again. Returns the last reading. Never fails.
DWORD hostPacedRead(HostSpin* spin, DWORD (*read)(), void (*waitNextMs)());

// Forgets every window, class, context, device, message and key; GL objects
// and native windows are handed back to the backend.
void hostReset();
