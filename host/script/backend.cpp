// The tests' backend: a clock the test steps, input and messages the test
// scripts, failures and hooks on any host call, captured message boxes, and
// offscreen GL (EGL pbuffers on Mesa, no display needed) whose frames the
// test reads back.
#include "host/backend.h"
#include "host/script/script.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

// The first timeGetTime after a reset gives 1000 and, with the default step, the next one 1001.
constexpr DWORD TIME_ORIGIN = 1000;
// Bounds only the log: once it is full, backendEnterCall still runs hooks and applies failures.
constexpr size_t CALL_LOG_LIMIT = 100000;

// Filled in two steps: backendCreateWindow stores the size with no config and no surface, and
// backendCreateSurface adds both. The config is kept because a context must be made with one that
// matches the surface it will draw to.
struct ScriptSurface {
    int width;
    int height;
    EGLConfig config;
    EGLSurface surface;
};

// All that a test can change on the backend's side, gathered in one object so that scriptReset can
// put it back by assigning a fresh one. A new field belongs here, with its starting value, or it
// will leak from one test into the next. Windows and contexts are keyed by the host's own numbers,
// and 0 stands for none in focusWindow, currentContext and currentWindow.
struct ScriptState {
    DWORD time = TIME_ORIGIN;
    DWORD step = 1;
    std::vector<std::string> log;
    // std::less<> lets find take the plain char name that backendEnterCall gets, without building
    // a std::string for the lookup.
    std::map<std::string, HRESULT, std::less<>> failures;
    std::map<std::string, std::function<void()>, std::less<>> hooks;
    std::vector<ScriptMessageBox> boxes;
    std::vector<std::vector<uint8_t>> frames;
    bool capture = false;
    int swaps = 0;
    POINT cursor = {0, 0};
    ScriptDisplayMode display = {};
    int focusWindow = 0;
    std::map<int, ScriptSurface> windows;
    std::map<int, EGLContext> contexts;
    int currentContext = 0;
    int currentWindow = 0;
};

// Host calls, hooks and test functions share this one object with no lock, so they must all run on
// one thread.
ScriptState script;

// One EGL display for the whole process: terminating it would take every
// test's GL state with it.
EGLDisplay glDisplay()
{
    // The lambda runs once, on first use, and its result stays for the life of the process. A
    // failure stays too: later calls get EGL_NO_DISPLAY without a second try or a second message.
    static EGLDisplay display = [] {
        EGLDisplay made = EGL_NO_DISPLAY;
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        // Mesa's surfaceless platform needs no X or Wayland server, which is what lets the tests
        // run without a display.
        if (getPlatformDisplay)
            made = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        // Reached both when the extension function is absent and when it gave no display; the
        // default display is the second choice.
        if (made == EGL_NO_DISPLAY)
            made = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (made == EGL_NO_DISPLAY || !eglInitialize(made, nullptr, nullptr)) {
            std::fprintf(stderr, "scripted host: no EGL display (0x%x)\n", unsigned(eglGetError()));
            return EGL_NO_DISPLAY;
        }
        return made;
    }();
    return display;
}

void runHook(const char* name)
{
    // Host calls pass here constantly, so the usual case of no hooks at all skips the lookup.
    if (script.hooks.empty())
        return;
    auto found = script.hooks.find(name);
    if (found == script.hooks.end())
        return;
    // The hook may replace or remove itself.
    std::function<void()> hook = found->second;
    hook();
}

} // namespace

// ---- Backend ---------------------------------------------------------------

HostCallVerdict backendEnterCall(const char* name)
{
    // Logged before the hook runs, so a hook that reads the log finds its own call as the last
    // entry, as long as the log is not full.
    if (script.log.size() < CALL_LOG_LIMIT)
        script.log.emplace_back(name);
    // The hook runs before the failures are looked up, so it can call scriptFailCall for this very
    // name and the call in progress already fails.
    runHook(name);
    if (!script.failures.empty()) {
        auto found = script.failures.find(name);
        if (found != script.failures.end())
            return {true, found->second};
    }
    return {false, DI_OK};
}

bool backendCreateWindow(int window, const char*, int, int, int width, int height, bool)
{
    // The surface has to wait, since its pixel format is only known when backendCreateSurface is
    // called. Position and visibility are ignored: nothing appears on a screen.
    script.windows[window] = {width, height, nullptr, EGL_NO_SURFACE};
    return true;
}

// Needs the window's entry from backendCreateWindow. The sizes in the attribute list are minimums
// to EGL, so depth and stencil may come out larger than asked. Stencil is capped at 8, so a
// request for 32 bits asks for 8 instead of matching nothing.
bool backendCreateSurface(int window, const HostSurfaceFormat& format)
{
    auto found = script.windows.find(window);
    EGLDisplay display = glDisplay();
    if (found == script.windows.end() || display == EGL_NO_DISPLAY)
        return false;
    // A pbuffer has one colour buffer: what was drawn before a swap is still
    // there after it, as the calculating frames expect of the back buffer.
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_DEPTH_SIZE,
                                 format.depthBits,
                                 EGL_STENCIL_SIZE,
                                 std::min(format.stencilBits, 8),
                                 EGL_NONE};
    // EGL lists deeper colour first; the program's window has 8 bits a
    // channel, and 10 would round its additive blending differently.
    EGLConfig configs[256];
    EGLint count = 0;
    // EGL writes at most 256 configs and sets count to the number written, so the loop below stays
    // inside the array.
    if (!eglChooseConfig(display, attributes, configs, 256, &count) || count < 1)
        return false;
    EGLConfig config = nullptr;
    // Two passes over the list, first for a config with no alpha and then for one with 8 bits.
    // Given 10/10/10/2, 8/8/8/8 and 8/8/8/0 in that order, the first pass turns down the first for
    // its red and the second for its alpha, and takes the third. Once config is set, the inner
    // condition stops this pass and leaves the next one empty.
    for (int wantAlpha : {0, 8}) {
        for (EGLint i = 0; i < count && !config; ++i) {
            EGLint red = 0, green = 0, blue = 0, alpha = 0;
            eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &red);
            eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &green);
            eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &blue);
            eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &alpha);
            if (red == 8 && green == 8 && blue == 8 && alpha == wantAlpha)
                config = configs[i];
        }
    }
    if (!config)
        return false;
    // A pbuffer has a fixed size, taken here from the window's entry; scriptReadPixels reads the
    // same width and height.
    const EGLint size[] = {EGL_WIDTH, found->second.width, EGL_HEIGHT, found->second.height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, size);
    if (surface == EGL_NO_SURFACE)
        return false;
    // Stored only after everything has succeeded. After a failure the entry still says
    // EGL_NO_SURFACE, and backendCreateContext refuses the window.
    found->second.config = config;
    found->second.surface = surface;
    return true;
}

void backendShowWindow(int, bool) {}

void backendRaiseWindow(int) {}

// The number kept here is what scriptWindow compares to tell whether the window has the focus.
void backendFocusWindow(int window)
{
    script.focusWindow = window;
    hostFocusChanged(window, true);
}

void backendDestroyWindow(int window)
{
    auto found = script.windows.find(window);
    if (found == script.windows.end())
        return;
    // A window that was never given a pixel format has no surface to destroy.
    if (found->second.surface != EGL_NO_SURFACE)
        eglDestroySurface(glDisplay(), found->second.surface);
    if (script.focusWindow == window)
        script.focusWindow = 0;
    // currentWindow may still hold this number; scriptReadPixels looks it up in the map, finds
    // nothing and returns an empty frame.
    script.windows.erase(found);
}

// The window must already have its surface, because the context is made with that surface's config
// so that the two can be made current together.
bool backendCreateContext(int context, int window)
{
    auto found = script.windows.find(window);
    if (found == script.windows.end() || found->second.surface == EGL_NO_SURFACE)
        return false;
    // Desktop OpenGL, compatibility profile: the program draws in immediate mode.
    if (!eglBindAPI(EGL_OPENGL_API))
        return false;
    // eglCreateContext makes a context for the API bound at that moment, and EGL starts out bound
    // to OpenGL ES, so the bind above has to come first. EGL_NO_CONTEXT means that no objects are
    // shared with another context.
    EGLContext made = eglCreateContext(glDisplay(), found->second.config, EGL_NO_CONTEXT, nullptr);
    if (made == EGL_NO_CONTEXT)
        return false;
    script.contexts[context] = made;
    return true;
}

bool backendMakeCurrent(int context, int window)
{
    EGLDisplay display = glDisplay();
    // Context 0 releases whatever is current, as wglMakeCurrent does with a null context. Both
    // numbers go to 0, and scriptReadPixels then returns an empty frame.
    if (context == 0) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        script.currentContext = script.currentWindow = 0;
        return true;
    }
    auto made = script.contexts.find(context);
    auto surface = script.windows.find(window);
    if (made == script.contexts.end() || surface == script.windows.end())
        return false;
    if (!eglMakeCurrent(display, surface->second.surface, surface->second.surface, made->second))
        return false;
    // Recorded only once EGL has agreed; after a refusal the numbers go on naming the earlier
    // pair.
    script.currentContext = context;
    script.currentWindow = window;
    return true;
}

void backendDeleteContext(int context)
{
    auto found = script.contexts.find(context);
    if (found == script.contexts.end())
        return;
    // EGL puts off the real destruction of a context that is still current until it is released.
    eglDestroyContext(glDisplay(), found->second);
    script.contexts.erase(found);
}

// A pbuffer has nothing to present, so a swap is only counted and, with capture on, read back. The
// captured pixels are those of the current context's window, not of the window passed in.
bool backendSwapBuffers(int)
{
    ++script.swaps;
    if (script.capture)
        script.frames.push_back(scriptReadPixels());
    return true;
}

void backendPumpEvents() {}

// False reports that there is no event to wait for: with input coming only from the test, a real
// wait would hang it.
bool backendWaitEvents()
{
    return false;
}

bool backendBeginMessageBox(HWND owner, const char* text, const char* caption, bool noCaption, UINT type)
{
    // The strings are copied, so the caller's buffers need not outlive the call. Both pointers
    // must be non-null; a caption the caller left out is marked by noCaption, not by a null
    // pointer.
    script.boxes.push_back({owner, text, caption, noCaption, type});
    return true;
}

// Answered at the first question, so a box cannot hold up a test.
bool backendMessageBoxAnswered()
{
    return true;
}

void backendEndMessageBox() {}

void backendAwaitFiles() {}

// Bypasses backendEnterCall, so the read is neither logged nor open to scriptFailCall.
DWORD backendTimeGetTime()
{
    // Before the clock is read, so a hook that sets the time decides what this same read returns.
    runHook("timeGetTime");
    DWORD now = script.time;
    // The step counts from the next read on: at 1000 with a step of 1 this one returns 1000 and
    // leaves 1001. With a step of 0 time stands still until the test moves it, and a busy wait
    // ends only if a hook does so. The sum wraps at 32 bits, like the system's counter.
    script.time += script.step;
    return now;
}

// Looks at the clock without adding the step or running the hook, so a use of it does not shift
// the times the program reads.
DWORD backendClock()
{
    return script.time;
}

bool backendCursorPos(POINT* point)
{
    *point = script.cursor;
    return true;
}

bool backendSetCursorPos(int x, int y)
{
    // Shares the position with scriptSetCursor, so a test sees where the program put the cursor.
    // Neither way makes a mouse record.
    script.cursor = {x, y};
    return true;
}

bool backendSetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPel)
{
    script.display = {true, width, height, bitsPerPel};
    return true;
}

void backendRestoreDisplayMode()
{
    // Clears the changed flag along with the sizes, so scriptDisplayMode reports zeros after a
    // restore.
    script.display = {};
}

// ---- Test control ----------------------------------------------------------

void scriptReset()
{
    // Failures and hooks go first: the teardown must not trip over them.
    script.failures.clear();
    script.hooks.clear();
    // Must come while windows and contexts are still in the maps: backendDestroyWindow and
    // backendDeleteContext find their EGL objects there, and with the maps emptied first those
    // objects would be left behind.
    hostReset();
    // Last, so that log entries or other traces of the teardown go too. The EGL display lives
    // outside this object and survives.
    script = ScriptState{};
}

void scriptSetTime(DWORD ms)
{
    script.time = ms;
}

void scriptAdvanceTime(DWORD ms)
{
    script.time += ms;
}

void scriptSetTimeStep(DWORD msPerRead)
{
    script.step = msPerRead;
}

DWORD scriptTime()
{
    return script.time;
}

void scriptFailCall(const std::string& name, HRESULT result)
{
    // A second call for the same name replaces the result. There is no way to lift a single
    // failure; scriptReset clears them all.
    script.failures[name] = result;
}

const std::vector<std::string>& scriptCallLog()
{
    // A live reference, not a snapshot: later host calls add to it and scriptClearCallLog empties
    // it. Copy it to compare two moments.
    return script.log;
}

void scriptClearCallLog()
{
    script.log.clear();
}

void scriptOnCall(const std::string& name, std::function<void()> hook)
{
    // Erasing a name that has no hook does nothing, so removal needs no check beforehand.
    if (hook)
        script.hooks[name] = std::move(hook);
    else
        script.hooks.erase(name);
}

void scriptSetKey(int dik, bool down)
{
    hostSetKey(dik, down);
}

void scriptKeyEvent(int dik, bool down)
{
    hostKeyEvent(dik, down);
}

void scriptReleaseAllKeys()
{
    hostReleaseKeys();
}

void scriptPostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Window 0 names none in particular; the host picks the program's window.
    hostPostMessage(0, message, wParam, lParam);
}

void scriptPostQuit(int exitCode)
{
    hostPostQuit(exitCode);
}

void scriptRequestClose()
{
    hostRequestClose();
}

void scriptMouseRecord(DWORD offset, DWORD data)
{
    // Stamped with the scripted clock, which this does not advance: records made with no time step
    // between them carry the same time.
    hostMouseEvent(offset, data, script.time);
}

void scriptSetCursor(int x, int y)
{
    script.cursor = {x, y};
}

POINT scriptCursor()
{
    return script.cursor;
}

void scriptLoseMouse()
{
    hostLoseMouse();
}

void scriptSetFocus(bool focused)
{
    HostWindowFacts facts;
    // Without a window there is nothing to focus and the call has no effect; facts may be used
    // only after this has returned true.
    if (!hostFirstWindow(&facts))
        return;
    // Set before the host is told, so code that runs during the notification already sees the new
    // focus in scriptWindow.
    script.focusWindow = focused ? facts.window : 0;
    hostFocusChanged(facts.window, focused);
}

const std::vector<ScriptMessageBox>& scriptMessageBoxes()
{
    return script.boxes;
}

std::vector<uint8_t> scriptReadPixels(int* width, int* height)
{
    auto found = script.windows.find(script.currentWindow);
    // Without a current context there is nothing for glReadPixels to read. The sizes are set to 0
    // as well, so a caller need not clear them first.
    if (script.currentContext == 0 || found == script.windows.end()) {
        if (width)
            *width = 0;
        if (height)
            *height = 0;
        return {};
    }
    int w = found->second.width;
    int h = found->second.height;
    // Four bytes a pixel, so 640 by 480 gives 1,228,800 bytes. Rows of whole RGBA pixels fit GL's
    // default pack alignment of 4, so no padding comes between them. The sizes are widened before
    // multiplying to keep the product out of int.
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    glFinish();
    // With a config that has no alpha bits, GL returns 255 for the alpha of each pixel.
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    if (width)
        *width = w;
    if (height)
        *height = h;
    return pixels;
}

void scriptCaptureFrames(bool on)
{
    script.capture = on;
}

const std::vector<std::vector<uint8_t>>& scriptFrames()
{
    // Live as well: with capture on, each swap appends a frame, which may move the earlier ones,
    // so do not hold a reference to a single frame across a swap.
    return script.frames;
}

int scriptSwapCount()
{
    // Counts swaps whether or not capture is on, so it can be larger than the number of frames.
    return script.swaps;
}

ScriptWindowInfo scriptWindow()
{
    ScriptWindowInfo info = {};
    info.exists = hostFirstWindow(&info.facts);
    // The test of exists comes first because focusWindow and the zeroed window number are both 0
    // when there is no window, and would otherwise compare equal.
    info.focused = info.exists && script.focusWindow == info.facts.window;
    return info;
}

ScriptDisplayMode scriptDisplayMode()
{
    return script.display;
}
