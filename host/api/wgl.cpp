// Pixel formats, buffer swaps and GL contexts of our Windows API (gdi32 and
// opengl32 in the system): the formats the host offers and the contexts it
// made, with the drawing surfaces and GL contexts themselves from the
// backend (host/backend.h).
#include "host/api/state.h"

#include <algorithm>
#include <cstring>

void makeNoneCurrent()
{
    // The backend is told only when a context is current, so calling this twice is harmless.
    if (host.currentContext)
        backendMakeCurrent(0, 0);
    host.currentContext = 0;
    host.currentWindow = 0;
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
    // Flags other than these three are dropped, so two requests that differ only in the others get
    // the same format.
    chosen.dwFlags = descriptor->dwFlags & (PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER);
    chosen.iPixelType = PFD_TYPE_RGBA;
    chosen.cColorBits = 24;
    chosen.cRedBits = chosen.cGreenBits = chosen.cBlueBits = 8;
    // Accumulation bits are capped at 64. Depth is rounded to 16 or 24: a request for 8 gives 16,
    // one for 32 gives 24. Any stencil request gives 8, and zero stays zero in all three.
    chosen.cAccumBits = descriptor->cAccumBits ? BYTE(std::min<int>(descriptor->cAccumBits, 64)) : 0;
    chosen.cDepthBits = descriptor->cDepthBits ? (descriptor->cDepthBits <= 16 ? 16 : 24) : 0;
    chosen.cStencilBits = descriptor->cStencilBits ? 8 : 0;
    chosen.iLayerType = PFD_MAIN_PLANE;
    // An equal format keeps its number, so repeated requests don't lengthen the list. Comparing
    // bytes works because chosen started out zeroed, leaving the fields not set here equal.
    for (size_t i = 0; i < host.formats.size(); ++i)
        if (std::memcmp(&host.formats[i], &chosen, sizeof(chosen)) == 0)
            return int(i + 1);
    host.formats.push_back(chosen);
    // Numbers are the index plus 1, as 0 means failure: the first format added is number 1.
    return int(host.formats.size());
}

BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor)
{
    if (backendEnterCall("SetPixelFormat").fail)
        return FALSE;
    Window* window = windowOfDC(dc);
    // A window takes a pixel format once; a second call fails, even with the same number.
    if (!window || window->pixelFormat || format < 1 || size_t(format) > host.formats.size())
        return FALSE;
    const PIXELFORMATDESCRIPTOR& chosen = host.formats[size_t(format - 1)];
    HostSurfaceFormat surface = {(chosen.dwFlags & PFD_DOUBLEBUFFER) != 0, chosen.cColorBits, chosen.cDepthBits,
                                 chosen.cStencilBits, chosen.cAccumBits};
    // The surface comes first: if the backend can't make it, the window still counts as having no
    // format, and another attempt is possible.
    if (!backendCreateSurface(window->facts.window, surface))
        return FALSE;
    window->pixelFormat = format;
    window->facts.hasPixelFormat = true;
    // Keeps the descriptor as the caller passed it, which may differ from the offered format that
    // the surface was made from.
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
    // Without a pixel format the window has no surface yet, so SetPixelFormat must come first.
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
    // A null context releases the current one, and dc is not looked at, so this succeeds even when
    // the device context is no longer valid.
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
    // Recorded only after the backend agreed; on failure the record still names the context that
    // was current before.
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
    // A current context is released before it is deleted, so the record does not go on naming one
    // that is gone. The iterator stays valid, because makeNoneCurrent leaves the map alone.
    if (host.currentContext == found->first)
        makeNoneCurrent();
    backendDeleteContext(found->first);
    host.contexts.erase(found);
    return TRUE;
}
