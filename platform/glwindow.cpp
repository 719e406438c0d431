/*
 * Opens the program's single window, gives it an OpenGL context and hands over to the input layer,
 * keeping the handles in windowState. Creation follows the order Windows demands: class, window,
 * device context, pixel format, context, and last setupLL, which reads the instance, window and
 * size stored before it. Teardown works from the same state and skips handles that are null, so it
 * also serves a creation that stopped halfway. A close message reaches windowProc through pollLL's
 * dispatching and ends the process there.
 */
#include "platform/glwindow.h"

#include "platform/input.h"

#include <cstdlib>

WindowState windowState;

namespace {

const char* const CLASS_NAME = "OpenGL";

void showError(const char* text)
{
    MessageBoxA(nullptr, text, "Error", MB_OK);
}

// Before the window exists there is nothing to release.
int fail(const char* text)
{
    showError(text);
    return 1;
}

// From the window's creation on, a failure is shown while the window still
// exists, and then released.
int failAndRelease(const char* text)
{
    showError(text);
    // windowState is a global and starts zeroed, so handles not yet made are null and are passed
    // over; the same holds for the input pointers that shutdownLL tests.
    destroyGLWindow();
    return 1;
}

} // namespace

int createGLWindow(const char* title, int options, int x, int y, int width, int height)
{
    // For example, 0x106 becomes 0x06: double buffer and depth.
    options &= 0xFF;

    PIXELFORMATDESCRIPTOR descriptor = {};
    descriptor.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    if (options & GLW_DOUBLEBUFFER)
        descriptor.dwFlags |= PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = 24;
    descriptor.cAccumBits = (options & GLW_ACCUM) ? 24 : 0;
    descriptor.cDepthBits = (options & GLW_DEPTH) ? 16 : 0;
    descriptor.cStencilBits = (options & GLW_STENCIL) ? 24 : 0;
    descriptor.iLayerType = PFD_MAIN_PLANE;

    WNDCLASSA windowClass = {};
    // CS_OWNDC gives the window a device context of its own for life, so the one stored below can
    // serve every swap.
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = windowProc;
    windowState.instance = GetModuleHandleA(nullptr);
    if (!windowState.instance)
        return fail("Was not able to get instance handle.");
    windowClass.hInstance = windowState.instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    if (!windowClass.hIcon || !windowClass.hCursor)
        return fail("Cursor and/or Icon not loaded properly.");
    windowClass.lpszClassName = CLASS_NAME;

    if (!RegisterClassA(&windowClass))
        return fail("Wasn't able to regiser windowclass.");

    DWORD exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
    DWORD style = WS_OVERLAPPEDWINDOW;
    if (options & GLW_FULLSCREEN) {
        DEVMODEA mode = {};
        // The classic record size; newer system headers declare a longer
        // record, which the program does not fill.
        mode.dmSize = 148;
        mode.dmBitsPerPel = 32;
        mode.dmPelsWidth = DWORD(width);
        mode.dmPelsHeight = DWORD(height);
        mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL)
            return fail("Wasn't able to change screen mode.");
        exStyle = WS_EX_APPWINDOW;
        style = WS_POPUP;
    }

    windowState.x = x;
    windowState.y = y;
    windowState.width = width;
    windowState.height = height;
    windowState.fullscreen = (options & GLW_FULLSCREEN) ? 1 : 0;

    // The caller's size is the client area, so the frame must be added: with borders of 8 pixels,
    // a width of 640 yields left -8 and right 648, and the window is made 656 wide.
    RECT frame = {0, 0, width, height};
    if (!AdjustWindowRectEx(&frame, style, FALSE, exStyle))
        return fail("Was not able to calculate proper size of window.");

    windowState.window = CreateWindowExA(exStyle, CLASS_NAME, title, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, x, y,
                                         frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                         windowState.instance, nullptr);
    if (!windowState.window)
        return failAndRelease("Could not create window.");

    windowState.dc = GetDC(windowState.window);
    if (!windowState.dc)
        return failAndRelease("Could not get the device context for window.");

    int format = ChoosePixelFormat(windowState.dc, &descriptor);
    if (format == 0)
        return failAndRelease("Could not find a good pixel format.");
    // The format must be set before wglCreateContext, since a context takes the pixel format of
    // its device context.
    if (!SetPixelFormat(windowState.dc, format, &descriptor))
        return failAndRelease("Could not set pixel format.");

    windowState.context = wglCreateContext(windowState.dc);
    if (!windowState.context)
        return failAndRelease("Wasn't able to create rendering context.");
    if (!wglMakeCurrent(windowState.dc, windowState.context))
        return failAndRelease("Could not activate rendering context.");

    ShowWindow(windowState.window, SW_SHOW);
    SetForegroundWindow(windowState.window);
    SetFocus(windowState.window);

    // The window is gone before this message shows.
    if (setupLL() == 1) {
        destroyGLWindow();
        showError("setupLL fucked!!");
        return 1;
    }
    return 0;
}

void destroyGLWindow()
{
    if (windowState.fullscreen)
        ChangeDisplaySettingsA(nullptr, 0);
    // The context is made not current before it is deleted, and the device context goes back while
    // its window still exists; the class can be unregistered only once no window uses it.
    wglMakeCurrent(nullptr, nullptr);
    if (windowState.context)
        wglDeleteContext(windowState.context);
    if (windowState.dc)
        ReleaseDC(windowState.window, windowState.dc);
    if (windowState.window)
        DestroyWindow(windowState.window);
    UnregisterClassA(CLASS_NAME, windowState.instance);
    shutdownLL();
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return 0;
    case WM_CLOSE:
        // DestroyWindow sends further messages to this procedure while the call runs; they fall to
        // the default case. Because of the exit, pollLL does not return after a close, and no
        // POLL_QUIT comes of it.
        destroyGLWindow();
        std::exit(0);
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

void swapGLBuffers()
{
    SwapBuffers(windowState.dc);
}
