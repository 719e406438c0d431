// The window layer against the scripted host: every failing step of
// createGLWindow with its message and release, the descriptor and window it
// asks for, the release order of destroyGLWindow and the close path.
#include "app/startup.h"
#include "platform/glwindow.h"
#include "platform/input.h"

#include "host/script/script.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The allocation of the keyboard state array can be made to fail: the next
// 256-byte malloc on the arming thread returns null. Sanitizers bring their
// own malloc, so the case is skipped under them.
namespace {
// One shot: the malloc that honours it clears it again. Being thread-local, it leaves 256-byte
// allocations made by other threads alone.
thread_local bool failNextKeyStateAlloc = false;
}
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KEY_STATE_ALLOC_SEAM 0
#else
#define KEY_STATE_ALLOC_SEAM 1
extern "C" void* __libc_malloc(size_t size);
// Defined in the executable, this takes the place of the C library's malloc for the whole test
// program. It has to forward to __libc_malloc, since calling malloc here would recurse without
// end, and memory from there can still go to the ordinary free.
extern "C" void* malloc(size_t size)
{
    // The size has to match exactly. Another size passes through and leaves the flag armed, while
    // an unrelated 256-byte request on this thread would use up the failure in place of the key
    // state array, so the flag must be armed as late as possible.
    if (failNextKeyStateAlloc && size == 256) {
        failNextKeyStateAlloc = false;
        return nullptr;
    }
    return __libc_malloc(size);
}
#endif

namespace {

using Calls = std::vector<std::string>;

constexpr int PROGRAM_OPTIONS = GLW_DOUBLEBUFFER | GLW_DEPTH;

// Every host call of a successful windowed start, compared as a whole and in order. A call added
// to createGLWindow has to be added here too. A windowed start makes no ChangeDisplaySettingsA
// call, which is why it is missing.
const Calls SUCCESS_CALLS = {
    "GetModuleHandleA",
    "LoadIconA",
    "LoadCursorA",
    "RegisterClassA",
    "AdjustWindowRectEx",
    "CreateWindowExA",
    "GetDC",
    "ChoosePixelFormat",
    "SetPixelFormat",
    "wglCreateContext",
    "wglMakeCurrent",
    "ShowWindow",
    "SetForegroundWindow",
    "SetFocus",
    "DirectInputCreateA",
    "directInput.CreateDevice(keyboard)",
    "keyboard.SetDataFormat",
    "keyboard.SetCooperativeLevel",
    "keyboard.Acquire",
    "directInput.CreateDevice(mouse)",
    "mouse.SetDataFormat",
    "mouse.SetCooperativeLevel",
    "mouse.SetProperty",
    "mouse.Acquire",
};

// destroyGLWindow with everything made, as the log shows it.
const Calls FULL_RELEASE = {
    "wglMakeCurrent",     "wglDeleteContext", "ReleaseDC",        "DestroyWindow",
    "DefWindowProcA",     "UnregisterClassA", "keyboard.Unacquire", "keyboard.Release",
    "mouse.Unacquire",    "mouse.Release",    "directInput.Release",
};

// Joins the parts in the order given, so an expected log can be built from the shared lists with a
// call put before or after them.
Calls concat(std::initializer_list<Calls> parts)
{
    Calls all;
    for (const Calls& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The release after setupLL failed, with the devices that exist by then.
Calls windowRelease(const Calls& devices)
{
    // DefWindowProcA stands right behind DestroyWindow because destroying the window sends it
    // WM_DESTROY, which the window procedure passes on to the default one.
    return concat({{"wglMakeCurrent", "wglDeleteContext", "ReleaseDC", "DestroyWindow", "DefWindowProcA",
                    "UnregisterClassA"},
                   devices});
}

// Expected from keyboard.SetDataFormat up to the creation of the mouse. Unacquire is called even
// when the keyboard had not been acquired yet.
const Calls KEYBOARD_ONLY = {"keyboard.Unacquire", "keyboard.Release", "directInput.Release"};
// Expected once the mouse exists, from mouse.SetDataFormat on. The DirectInput object goes last,
// after the devices made from it.
const Calls BOTH_DEVICES = {"keyboard.Unacquire", "keyboard.Release", "mouse.Unacquire", "mouse.Release",
                            "directInput.Release"};

// Returns a copy of the log behind the first call of that name. The first one matters for
// wglMakeCurrent, which the release calls again: the failing call is the match, and the second one
// stays in the result to be checked.
Calls callsAfter(const std::string& name)
{
    const Calls& log = scriptCallLog();
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i] == name)
            return Calls(log.begin() + long(i) + 1, log.end());
    // An ASSERT macro cannot be used in a function that returns a value, so this records a failure
    // and goes on with an empty list.
    ADD_FAILURE() << name << " was never called";
    return {};
}

// Resets on both sides of a test, so that neither what ran before it nor the window it leaves open
// can reach another test.
class Window : public testing::Test {
protected:
    void SetUp() override { resetProgramState(); }
    void TearDown() override { resetProgramState(); }
};

struct FailureCase {
    const char* call; // the host call that fails
    HRESULT result;   // what a failing DirectInput call returns
    int options;
    const char* text;
    Calls after; // every call after the failing one, in order
};

TEST_F(Window, EachFailingStepShowsItsMessageReleasesAndReturnsOne)
{
    // Rows follow the order of the calls in createGLWindow. LoadIconA's row still shows
    // LoadCursorA because both are loaded before either is checked. A failed wglMakeCurrent shows
    // the same call again as the first step of the release. The rows returning 1 use a code that
    // is not negative, which SUCCEEDED would accept, so they hold Acquire and SetProperty to an
    // exact comparison. A mouse.Acquire that returns DIERR_INPUTLOST is not tried again during
    // setup.
    const FailureCase cases[] = {
        {"GetModuleHandleA", 0, PROGRAM_OPTIONS, "Was not able to get instance handle.", {"MessageBoxA"}},
        {"LoadIconA", 0, PROGRAM_OPTIONS, "Cursor and/or Icon not loaded properly.", {"LoadCursorA", "MessageBoxA"}},
        {"LoadCursorA", 0, PROGRAM_OPTIONS, "Cursor and/or Icon not loaded properly.", {"MessageBoxA"}},
        {"RegisterClassA", 0, PROGRAM_OPTIONS, "Wasn't able to regiser windowclass.", {"MessageBoxA"}},
        {"ChangeDisplaySettingsA", 0, PROGRAM_OPTIONS | GLW_FULLSCREEN, "Wasn't able to change screen mode.",
         {"MessageBoxA"}},
        {"AdjustWindowRectEx", 0, PROGRAM_OPTIONS, "Was not able to calculate proper size of window.",
         {"MessageBoxA"}},
        // From the window on, the message comes first, then the release.
        {"CreateWindowExA", 0, PROGRAM_OPTIONS, "Could not create window.",
         {"MessageBoxA", "wglMakeCurrent", "UnregisterClassA"}},
        {"CreateWindowExA", 0, PROGRAM_OPTIONS | GLW_FULLSCREEN, "Could not create window.",
         {"MessageBoxA", "ChangeDisplaySettingsA", "wglMakeCurrent", "UnregisterClassA"}},
        {"GetDC", 0, PROGRAM_OPTIONS, "Could not get the device context for window.",
         {"MessageBoxA", "wglMakeCurrent", "DestroyWindow", "DefWindowProcA", "UnregisterClassA"}},
        {"ChoosePixelFormat", 0, PROGRAM_OPTIONS, "Could not find a good pixel format.",
         {"MessageBoxA", "wglMakeCurrent", "ReleaseDC", "DestroyWindow", "DefWindowProcA", "UnregisterClassA"}},
        {"SetPixelFormat", 0, PROGRAM_OPTIONS, "Could not set pixel format.",
         {"MessageBoxA", "wglMakeCurrent", "ReleaseDC", "DestroyWindow", "DefWindowProcA", "UnregisterClassA"}},
        {"wglCreateContext", 0, PROGRAM_OPTIONS, "Wasn't able to create rendering context.",
         {"MessageBoxA", "wglMakeCurrent", "ReleaseDC", "DestroyWindow", "DefWindowProcA", "UnregisterClassA"}},
        {"wglMakeCurrent", 0, PROGRAM_OPTIONS, "Could not activate rendering context.",
         {"MessageBoxA", "wglMakeCurrent", "wglDeleteContext", "ReleaseDC", "DestroyWindow", "DefWindowProcA",
          "UnregisterClassA"}},
        // Input: the release comes first, then the message.
        {"DirectInputCreateA", DIERR_GENERIC, PROGRAM_OPTIONS, "setupLL fucked!!",
         concat({windowRelease({}), {"MessageBoxA"}})},
        {"directInput.CreateDevice(keyboard)", DIERR_GENERIC, PROGRAM_OPTIONS, "setupLL fucked!!",
         concat({windowRelease({"directInput.Release"}), {"MessageBoxA"}})},
        {"keyboard.SetDataFormat", DIERR_GENERIC, PROGRAM_OPTIONS, "setupLL fucked!!",
         concat({windowRelease(KEYBOARD_ONLY), {"MessageBoxA"}})},
        {"keyboard.SetCooperativeLevel", DIERR_GENERIC, PROGRAM_OPTIONS, "setupLL fucked!!",
         concat({windowRelease(KEYBOARD_ONLY), {"MessageBoxA"}})},
        {"keyboard.Acquire", DIERR_GENERIC, PROGRAM_OPTIONS, "setupLL fucked!!",
         concat({windowRelease(KEYBOARD_ONLY), {"MessageBoxA"}})},
        {"keyboard.Acquire", 1, PROGRAM_OPTIONS, "setupLL fucked!!",
         concat({windowRelease(KEYBOARD_ONLY), {"MessageBoxA"}})},
        {"directInput.CreateDevice(mouse)", DIERR_GENERIC, PROGRAM_OPTIONS, "setupLL fucked!!",
         concat({windowRelease(KEYBOARD_ONLY), {"MessageBoxA"}})},
        {"mouse.SetDataFormat", DIERR_GENERIC, PROGRAM_OPTIONS, "setupLL fucked!!",
         concat({windowRelease(BOTH_DEVICES), {"MessageBoxA"}})},
        {"mouse.SetCooperativeLevel", DIERR_GENERIC, PROGRAM_OPTIONS, "setupLL fucked!!",
         concat({windowRelease(BOTH_DEVICES), {"MessageBoxA"}})},
        {"mouse.SetProperty", DIERR_GENERIC, PROGRAM_OPTIONS, "setupLL fucked!!",
         concat({windowRelease(BOTH_DEVICES), {"MessageBoxA"}})},
        {"mouse.SetProperty", 1, PROGRAM_OPTIONS, "setupLL fucked!!",
         concat({windowRelease(BOTH_DEVICES), {"MessageBoxA"}})},
        {"mouse.Acquire", DIERR_GENERIC, PROGRAM_OPTIONS, "setupLL fucked!!",
         concat({windowRelease(BOTH_DEVICES), {"MessageBoxA"}})},
        {"mouse.Acquire", DIERR_INPUTLOST, PROGRAM_OPTIONS, "setupLL fucked!!",
         concat({windowRelease(BOTH_DEVICES), {"MessageBoxA"}})},
        {"mouse.Acquire", 1, PROGRAM_OPTIONS, "setupLL fucked!!",
         concat({windowRelease(BOTH_DEVICES), {"MessageBoxA"}})},
        {"mouse.Acquire", DIERR_GENERIC, PROGRAM_OPTIONS | GLW_FULLSCREEN, "setupLL fucked!!",
         concat({{"ChangeDisplaySettingsA"}, windowRelease(BOTH_DEVICES), {"MessageBoxA"}})},
    };
    for (const FailureCase& c : cases) {
        // Result and options are part of the trace because several rows fail the same call and
        // differ in nothing else.
        SCOPED_TRACE(std::string(c.call) + " returning " + std::to_string(c.result) + ", options " +
                     std::to_string(c.options));
        // The checks below count message boxes and search the log from its start, so nothing of
        // the row before may remain.
        resetProgramState();
        scriptFailCall(c.call, c.result);

        EXPECT_EQ(createGLWindow(PROGRAM_TITLE, c.options, 100, 100, 300, 300), 1);

        // Fatal, since the next line indexes the list. It ends the whole test, so the rows after a
        // failing one do not run.
        ASSERT_EQ(scriptMessageBoxes().size(), 1u);
        const ScriptMessageBox& box = scriptMessageBoxes()[0];
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.caption, "Error");
        // A box given no caption is also recorded as "Error", so the caption alone would not show
        // that the program passed one.
        EXPECT_FALSE(box.noCaption);
        EXPECT_EQ(box.type, MB_OK);
        EXPECT_EQ(box.owner, nullptr);
        // The whole rest of the log is compared, so an extra call, a missing one or a swapped pair
        // fails the row.
        EXPECT_EQ(callsAfter(c.call), c.after);
        EXPECT_FALSE(scriptWindow().exists) << "the window outlived the failure";
        EXPECT_FALSE(scriptDisplayMode().changed) << "the display mode was left changed";
    }
}

TEST_F(Window, FailedKeyStateAllocationReleasesTheKeyboardOnly)
{
    // Tested at run time rather than with the preprocessor, so the body below is still compiled
    // when the seam is off.
    if (!KEY_STATE_ALLOC_SEAM)
        GTEST_SKIP() << "the allocation seam needs the system's own malloc";
    // Armed at the last call before the allocation, on this thread only.
    scriptOnCall("keyboard.Acquire", [] { failNextKeyStateAlloc = true; });

    EXPECT_EQ(createGLWindow(PROGRAM_TITLE, PROGRAM_OPTIONS, 100, 100, 300, 300), 1);

    // Disarmed here in case the allocation never came. Otherwise the flag would fail some later
    // 256-byte malloc on this thread, in another test.
    failNextKeyStateAlloc = false;
    EXPECT_EQ(inputState.keyState, nullptr);
    ASSERT_EQ(scriptMessageBoxes().size(), 1u);
    EXPECT_EQ(scriptMessageBoxes()[0].text, "setupLL fucked!!");
    // The same release as for a keyboard.Acquire that fails: the array is allocated before the
    // mouse is created, so no mouse call may show up.
    EXPECT_EQ(callsAfter("keyboard.Acquire"), concat({windowRelease(KEYBOARD_ONLY), {"MessageBoxA"}}));
}

TEST_F(Window, ProgramWindowIsWhatTheProgramAsksFor)
{
    EXPECT_EQ(createGLWindow(PROGRAM_TITLE, PROGRAM_OPTIONS, 100, 100, 300, 300), 0);

    // Equality with the whole log also shows that nothing is called after mouse.Acquire.
    EXPECT_EQ(scriptCallLog(), SUCCESS_CALLS);
    EXPECT_TRUE(scriptMessageBoxes().empty());
    ScriptWindowInfo info = scriptWindow();
    ASSERT_TRUE(info.exists);
    EXPECT_EQ(info.facts.title, PROGRAM_TITLE);
    EXPECT_EQ(info.facts.className, "OpenGL");
    EXPECT_EQ(info.facts.classStyle, UINT(CS_HREDRAW | CS_VREDRAW | CS_OWNDC));
    EXPECT_EQ(info.facts.style, WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    EXPECT_EQ(info.facts.exStyle, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE);
    // Position and size are measured on different rectangles. The 100, 100 asked for is the corner
    // of the outer frame, while the 300 by 300 is the client area, so the frame itself is larger
    // by its borders and title bar.
    EXPECT_EQ(info.facts.frame.left, 100);
    EXPECT_EQ(info.facts.frame.top, 100);
    EXPECT_EQ(info.facts.clientWidth, 300);
    EXPECT_EQ(info.facts.clientHeight, 300);
    EXPECT_TRUE(info.facts.visible);
    EXPECT_TRUE(info.focused);
    EXPECT_FALSE(scriptDisplayMode().changed);

    EXPECT_EQ(windowState.x, 100);
    EXPECT_EQ(windowState.y, 100);
    EXPECT_EQ(windowState.width, 300);
    EXPECT_EQ(windowState.height, 300);
    EXPECT_EQ(windowState.fullscreen, 0);
    EXPECT_NE(windowState.instance, nullptr);
    EXPECT_NE(windowState.dc, nullptr);
    EXPECT_NE(windowState.context, nullptr);

    // No viewport is set: the one the context got when first made current.
    GLint viewport[4] = {};
    // This works without further setup because createGLWindow leaves its context current on the
    // calling thread.
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 300);
    EXPECT_EQ(viewport[3], 300);
    // 8 bits a colour channel, as the program's additive blending is seen.
    GLint bits[3] = {};
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits[2]);
    EXPECT_EQ(bits[0], 8);
    EXPECT_EQ(bits[1], 8);
    EXPECT_EQ(bits[2], 8);
    GLint depth = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    // A lower bound, not an equality: a pixel format may offer more depth bits than the 16 the
    // descriptor asks for.
    EXPECT_GE(depth, 16);
}

TEST_F(Window, DescriptorFollowsTheOptionBits)
{
    struct Case {
        int options;
        DWORD flags;
        int accum, depth, stencil;
    };
    const DWORD base = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    // The row 0xFF & ~GLW_FULLSCREEN sets all the low bits but the one that would change the
    // display mode, and expects the buffers of the single-bit rows together. In the last row
    // 0x7F00 adds nothing, so the result equals that of GLW_DEPTH alone.
    const Case cases[] = {
        {0, base, 0, 0, 0},
        {GLW_DOUBLEBUFFER, base | PFD_DOUBLEBUFFER, 0, 0, 0},
        {GLW_DEPTH, base, 0, 16, 0},
        {GLW_ACCUM, base, 24, 0, 0},
        {GLW_STENCIL, base, 0, 0, 24},
        {GLW_DOUBLEBUFFER | GLW_DEPTH, base | PFD_DOUBLEBUFFER, 0, 16, 0},
        {0xFF & ~GLW_FULLSCREEN, base | PFD_DOUBLEBUFFER, 24, 16, 24},
        // Bits above the low eight are not looked at.
        {0x7F00 | GLW_DEPTH, base, 0, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("options " + std::to_string(c.options));
        resetProgramState();
        ASSERT_EQ(createGLWindow(PROGRAM_TITLE, c.options, 100, 100, 300, 300), 0);
        ScriptWindowInfo info = scriptWindow();
        ASSERT_TRUE(info.facts.hasPixelFormat);
        // Refers into info, the copy taken in this round of the loop, so it must not be kept
        // beyond it.
        const PIXELFORMATDESCRIPTOR& pfd = info.facts.pixelFormat;
        // The size of the structure: 8 bytes up to dwFlags, 20 single-byte fields and three 4-byte
        // masks make 40.
        EXPECT_EQ(pfd.nSize, 40);
        EXPECT_EQ(pfd.nVersion, 1);
        EXPECT_EQ(pfd.dwFlags, c.flags);
        EXPECT_EQ(pfd.iPixelType, PFD_TYPE_RGBA);
        EXPECT_EQ(pfd.cColorBits, 24);
        EXPECT_EQ(pfd.cAccumBits, c.accum);
        EXPECT_EQ(pfd.cDepthBits, c.depth);
        EXPECT_EQ(pfd.cStencilBits, c.stencil);
        EXPECT_EQ(pfd.iLayerType, PFD_MAIN_PLANE);
        // Everything else is zero.
        PIXELFORMATDESCRIPTOR rest = pfd;
        // Clears the fields checked above so that one comparison covers the others. iPixelType and
        // iLayerType need no clearing, because PFD_TYPE_RGBA and PFD_MAIN_PLANE are both 0.
        rest.nSize = rest.nVersion = 0;
        rest.dwFlags = 0;
        rest.cColorBits = rest.cAccumBits = rest.cDepthBits = rest.cStencilBits = 0;
        const PIXELFORMATDESCRIPTOR zero = {};
        // Comparing bytes is exact here because the fields fill the 40 bytes and leave no padding
        // with undefined content.
        EXPECT_EQ(std::memcmp(&rest, &zero, sizeof(rest)), 0);
    }
}

TEST_F(Window, FullscreenChangesTheModeAndTheReleaseRestoresIt)
{
    ASSERT_EQ(createGLWindow(PROGRAM_TITLE, PROGRAM_OPTIONS | GLW_FULLSCREEN, 0, 0, 640, 480), 0);

    ScriptDisplayMode mode = scriptDisplayMode();
    EXPECT_TRUE(mode.changed);
    EXPECT_EQ(mode.width, 640u);
    EXPECT_EQ(mode.height, 480u);
    // The mode is asked for with 32 bits a pixel, although the pixel format descriptor asks for 24
    // colour bits.
    EXPECT_EQ(mode.bitsPerPel, 32u);
    // The mode has to change before the window is made, so that the window is created on a screen
    // that already has its new size.
    EXPECT_EQ(callsAfter("RegisterClassA").front(), "ChangeDisplaySettingsA");
    EXPECT_EQ(scriptWindow().facts.style, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    EXPECT_EQ(scriptWindow().facts.exStyle, WS_EX_APPWINDOW);
    EXPECT_EQ(windowState.fullscreen, 1);

    // Drops the calls of the creation, among them its own ChangeDisplaySettingsA, so that the log
    // holds the release alone.
    scriptClearCallLog();
    destroyGLWindow();
    // The display mode is restored first. From there on the release is the same as for a window.
    EXPECT_EQ(scriptCallLog(), concat({{"ChangeDisplaySettingsA"}, FULL_RELEASE}));
    EXPECT_FALSE(scriptDisplayMode().changed);
}

TEST_F(Window, DestroyReleasesInItsOrder)
{
    // A fatal failure inside a helper returns from the helper alone. This wrapper makes it end the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(openProgramWindow());
    scriptClearCallLog();

    destroyGLWindow();

    EXPECT_EQ(scriptCallLog(), FULL_RELEASE);
    EXPECT_FALSE(scriptWindow().exists);
    // An empty read is how the script shows that no context is current.
    EXPECT_TRUE(scriptReadPixels().empty()) << "a context is still current";
}

TEST_F(Window, SwapPresentsWhatWasDrawn)
{
    ASSERT_NO_FATAL_FAILURE(openProgramWindow());
    // Frames are kept from here on, so this has to come before the first swap.
    scriptCaptureFrames(true);

    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    swapGLBuffers();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    swapGLBuffers();

    ASSERT_EQ(scriptSwapCount(), 2);
    ASSERT_EQ(scriptFrames().size(), 2u);
    const std::vector<uint8_t>& first = scriptFrames()[0];
    const std::vector<uint8_t>& second = scriptFrames()[1];
    // 300 by 300 pixels of 4 bytes, 360000 in all. Fatal, because the checks below reach into both
    // ends of the buffers.
    ASSERT_EQ(first.size(), 300u * 300u * 4u);
    // Two different colours show that each swap presented its own drawing. Looking at the first
    // pixel of one frame and the last of the other covers both ends of the image.
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(second.end() - 4, second.end()), (std::vector<uint8_t>{0, 0, 255, 255}));
}

TEST_F(Window, OtherMessagesGoToTheDefaultProcedure)
{
    ASSERT_NO_FATAL_FAILURE(openProgramWindow());
    scriptClearCallLog();

    EXPECT_EQ(windowProc(windowState.window, WM_CREATE, 0, 0), 0);
    EXPECT_TRUE(scriptCallLog().empty()) << "WM_CREATE is the procedure's own";
    EXPECT_EQ(windowProc(windowState.window, 0x0005 /* WM_SIZE */, 0, (200 << 16) | 200), 0);
    // Sent straight to the procedure, WM_DESTROY is just a message: it is passed on and the window
    // stays, as the last check shows.
    EXPECT_EQ(windowProc(windowState.window, WM_DESTROY, 0, 0), 0);
    EXPECT_EQ(scriptCallLog(), (Calls{"DefWindowProcA", "DefWindowProcA"}));
    EXPECT_TRUE(scriptWindow().exists);
}

// The process reports the release calls on its way out.
void reportReleases()
{
    // Creating a window calls wglMakeCurrent too, so the hooks must be set after the window is
    // open, or the creation would print into the expected text.
    for (const std::string& name : FULL_RELEASE)
        scriptOnCall(name, [name] { std::fprintf(stderr, "<%s>", name.c_str()); });
}

TEST_F(Window, CloseReleasesAndEndsWithZero)
{
    // The block runs in a child process, whose exit code and stderr are checked here. The pattern
    // is anchored at both ends, so a release call made twice, or the text printed if windowProc
    // came back, would not match.
    EXPECT_EXIT(
        {
            openProgramWindow();
            reportReleases();
            windowProc(windowState.window, WM_CLOSE, 0, 0);
            std::fprintf(stderr, "windowProc returned");
        },
        testing::ExitedWithCode(0),
        "^<wglMakeCurrent><wglDeleteContext><ReleaseDC><DestroyWindow><DefWindowProcA><UnregisterClassA>"
        "<keyboard.Unacquire><keyboard.Release><mouse.Unacquire><mouse.Release><directInput.Release>$");
}

TEST_F(Window, CloseWhileAFailureBoxIsUpEndsWithZero)
{
    // The box's own loop runs the window procedure: a close then ends the
    // process at once, released once, before the failure's own release.
    EXPECT_EXIT(
        {
            resetProgramState();
            scriptFailCall("SetPixelFormat");
            scriptOnCall("MessageBoxA", [] {
                // Posted from inside the box, when the window already exists, so it is the box's
                // loop that takes the message. SetPixelFormat failed before a context or a device
                // was made, so the expected text has no wglDeleteContext and no device calls.
                scriptPostMessage(WM_CLOSE);
                reportReleases();
            });
            createGLWindow(PROGRAM_TITLE, PROGRAM_OPTIONS, 100, 100, 300, 300);
            std::fprintf(stderr, "createGLWindow returned");
        },
        testing::ExitedWithCode(0), "^<wglMakeCurrent><ReleaseDC><DestroyWindow><DefWindowProcA><UnregisterClassA>$");
}

} // namespace
