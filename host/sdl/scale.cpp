// The scale on the SDL backend: chosen once from ORVANEL_SCALE and the X
// desktop's Xft.dpi, and each scaled context's view drawn offscreen and
// copied up at its swaps.
#include "host/sdl/scale.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <type_traits>

namespace {

// The scale chosen on the first windowScale; 0 before it.
int chosenScale = 0;

// The desktop's Xft.dpi as its resource database (the root window's
// RESOURCE_MANAGER, which xrdb and the desktops' settings daemons write)
// holds it; none without one. SDL's display DPI is no substitute: it comes
// from the monitor's physical size, not from the scale the desktop chose.
std::optional<std::string> desktopXftDpi()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    std::optional<std::string> dpi;
    if (const char* resources = XResourceManagerString(display)) {
        XrmInitialize();
        if (XrmDatabase database = XrmGetStringDatabase(resources)) {
            char* type = nullptr;
            XrmValue value = {};
            if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
                dpi = std::string(value.addr);
            XrmDestroyDatabase(database);
        }
    }
    XCloseDisplay(display);
    return dpi;
}

// The framebuffer object calls, which the GL of the program's own headers
// (1.1) does not declare: from the driver, once.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer;
};

FramebufferCalls gl = {};

// Whether the current context has framebuffer objects, its calls loaded.
bool loadFramebufferCalls()
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!(version && std::atoi(version) >= 3) && !SDL_GL_ExtensionSupported("GL_ARB_framebuffer_object"))
        return false;
    auto load = [](auto* call, const char* name) {
        *call = reinterpret_cast<std::remove_reference_t<decltype(*call)>>(SDL_GL_GetProcAddress(name));
        return *call != nullptr;
    };
    return load(&gl.genFramebuffers, "glGenFramebuffers") && load(&gl.deleteFramebuffers, "glDeleteFramebuffers") &&
           load(&gl.bindFramebuffer, "glBindFramebuffer") &&
           load(&gl.checkFramebufferStatus, "glCheckFramebufferStatus") &&
           load(&gl.genRenderbuffers, "glGenRenderbuffers") &&
           load(&gl.bindRenderbuffer, "glBindRenderbuffer") &&
           load(&gl.renderbufferStorage, "glRenderbufferStorage") &&
           load(&gl.framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
           load(&gl.blitFramebuffer, "glBlitFramebuffer");
}

// A context's offscreen view of its window's client.
struct ScaledView {
    SDL_Window* window;
    GLuint framebuffer;
    int width, height, scale;
};

std::map<SDL_GLContext, ScaledView> views;

// A renderbuffer of the format and size, attached to the bound framebuffer.
void attachRenderbuffer(GLenum attachment, GLenum internalFormat, int width, int height)
{
    GLuint buffer = 0;
    gl.genRenderbuffers(1, &buffer);
    gl.bindRenderbuffer(GL_RENDERBUFFER, buffer);
    gl.renderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, buffer);
    gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
    // Kept as long as the context: deleting it would take it off the bound
    // framebuffer.
}

// The bound framebuffer's buffers as the window's pixel format has them:
// 8-bit colour without alpha, depth of the bits asked, stencil with it.
bool makeBuffers(int width, int height, const HostSurfaceFormat& format)
{
    attachRenderbuffer(GL_COLOR_ATTACHMENT0, GL_RGB8, width, height);
    if (format.stencilBits > 0)
        attachRenderbuffer(GL_DEPTH_STENCIL_ATTACHMENT, GL_DEPTH24_STENCIL8, width, height);
    else if (format.depthBits > 0)
        attachRenderbuffer(GL_DEPTH_ATTACHMENT, format.depthBits <= 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24,
                           width, height);
    return gl.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// The view's area, as a first make-current gives it for a window of that
// size: the program sets neither and draws to the whole client.
void sizeView(int width, int height)
{
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
}

} // namespace

int windowScale()
{
    if (chosenScale == 0) {
        const char* driver = SDL_GetCurrentVideoDriver();
        const bool x11 = driver && std::strcmp(driver, "x11") == 0;
        const bool wayland = driver && std::strcmp(driver, "wayland") == 0;
        const std::optional<std::string> dpi = x11 ? desktopXftDpi() : std::nullopt;
        const ScaleChoice choice = chooseScale(std::getenv("ORVANEL_SCALE"), dpi ? dpi->c_str() : nullptr, wayland);
        if (!choice.note.empty())
            std::fprintf(stderr, "%s\n", choice.note.c_str());
        chosenScale = choice.scale;
    }
    return chosenScale;
}

bool bindScaledView(SDL_GLContext context, SDL_Window* window, int width, int height, int scale,
                    const HostSurfaceFormat& format)
{
    // The binding is the context's own and stays across make-currents.
    if (views.count(context))
        return true;
    const char* unscaled = nullptr;
    if (format.accumBits > 0)
        unscaled = "the pixel format has an accumulation buffer, which no offscreen framebuffer has";
    else if (!loadFramebufferCalls())
        unscaled = "this OpenGL has no framebuffer objects";
    if (unscaled) {
        std::fprintf(stderr, "Scale %d not available (%s): the window is not scaled.\n", scale, unscaled);
        return false;
    }
    GLuint framebuffer = 0;
    gl.genFramebuffers(1, &framebuffer);
    gl.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (!makeBuffers(width, height, format)) {
        gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.deleteFramebuffers(1, &framebuffer);
        std::fprintf(stderr, "Scale %d not available (no complete offscreen framebuffer): the window is not scaled.\n",
                     scale);
        return false;
    }
    sizeView(width, height);
    views[context] = {window, framebuffer, width, height, scale};
    return true;
}

void dropScale(int width, int height)
{
    chosenScale = 1;
    sizeView(width, height);
}

void swapScaled(SDL_Window* window)
{
    auto found = views.find(SDL_GL_GetCurrentContext());
    if (found == views.end() || found->second.window != window || SDL_GL_GetCurrentWindow() != window) {
        SDL_GL_SwapWindow(window);
        return;
    }
    const ScaledView& view = found->second;
    // Of the program's state, only the scissor test acts on a copy.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor)
        glDisable(GL_SCISSOR_TEST);
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, view.framebuffer);
    gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.blitFramebuffer(0, 0, view.width, view.height, 0, 0, view.width * view.scale, view.height * view.scale,
                       GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(window);
    gl.bindFramebuffer(GL_FRAMEBUFFER, view.framebuffer);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
}

void forgetScaledView(SDL_GLContext context)
{
    views.erase(context);
}
