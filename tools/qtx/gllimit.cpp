/*
 * Finds the largest texture side by making a short-lived OpenGL context and asking it, with a
 * fixed figure to fall back on. largestTexture() opens and initialises a surfaceless display and
 * hands it to queryLimit(), which makes a context and a 1 x 1 surface and releases both before
 * largestTexture() terminates the display. A 0 from queryLimit() means no figure was had and leads
 * to the assumed side.
 */
#include "tools/qtx/gllimit.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

namespace {

// The figure from a current context, or 0.
int queryLimit(EGLDisplay display)
{
    if (!eglBindAPI(EGL_OPENGL_API))
        return 0;
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                       EGL_NONE};
    EGLConfig config;
    EGLint configs = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs < 1)
        return 0;
    const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, pbufferAttributes);
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    GLint side = 0;
    if (surface != EGL_NO_SURFACE && context != EGL_NO_CONTEXT && eglMakeCurrent(display, surface, surface, context))
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    // Unbinding comes first: EGL puts off destroying a context or surface while it is still
    // current.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT)
        eglDestroyContext(display, context);
    if (surface != EGL_NO_SURFACE)
        eglDestroySurface(display, surface);
    return side > 0 ? side : 0;
}

} // namespace

TextureLimit largestTexture()
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) {
            const int side = queryLimit(display);
            eglTerminate(display);
            if (side > 0)
                return {side, "this machine's OpenGL"};
        }
    }
    return {ASSUMED_TEXTURE_SIDE, "assumed: no OpenGL to ask here"};
}
