// libFuzzer target for the .qtx loader. Each input becomes a file that
// loadTextures reads and uploads into a real OpenGL context. Mesa itself is
// not instrumented, so the upload is checked here: before glTexImage2D reads
// the pixels, the whole span it will read under the current unpack state
// must lie inside the loader's allocation.
#include "gfx/texture.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <sanitizer/asan_interface.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string inputPath;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "qtx_fuzz: %s\n", what);
    std::abort();
}

// A current desktop OpenGL context without any window or display server.
void makeContext()
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        fail("no eglGetPlatformDisplayEXT");
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        fail("no surfaceless EGL display");
    if (!eglBindAPI(EGL_OPENGL_API))
        fail("no desktop OpenGL through EGL");
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                       EGL_NONE};
    EGLConfig config;
    EGLint configs = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs < 1)
        fail("no EGL config");
    const EGLint pbufferAttributes[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, pbufferAttributes);
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context))
        fail("no current EGL context");
}

GLint unpackValue(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// The bytes glTexImage2D reads from `pixels` under the current unpack state.
uint64_t uploadReach(GLsizei width, GLsizei height, GLenum format, GLenum type)
{
    if (width <= 0 || height <= 0)
        return 0;
    if (type != GL_UNSIGNED_BYTE || (format != GL_RGB && format != GL_RGBA))
        fail("upload in a format the loader never uses");
    if (unpackValue(GL_UNPACK_SKIP_ROWS) != 0 || unpackValue(GL_UNPACK_SKIP_PIXELS) != 0)
        fail("upload with skipped rows or pixels");
    const uint64_t bytesPerPixel = format == GL_RGBA ? 4 : 3;
    const GLint rowLength = unpackValue(GL_UNPACK_ROW_LENGTH);
    const uint64_t alignment = uint64_t(unpackValue(GL_UNPACK_ALIGNMENT));
    const uint64_t rowBytes = uint64_t(width) * bytesPerPixel;
    const uint64_t storedRow = uint64_t(rowLength > 0 ? rowLength : width) * bytesPerPixel;
    const uint64_t stride = (storedRow + alignment - 1) / alignment * alignment;
    return stride * uint64_t(height - 1) + rowBytes;
}

} // namespace

// Stands in for the library's entry point, which the loader's call reaches
// first; the real one does the upload after the check.
extern "C" void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const void* pixels)
{
    using Upload = void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
    static const Upload real = reinterpret_cast<Upload>(dlsym(RTLD_NEXT, "glTexImage2D"));
    if (!real)
        fail("no glTexImage2D in the OpenGL library");
    const uint64_t reach = uploadReach(width, height, format, type);
    if (reach > 0) {
        if (!pixels)
            fail("upload of a non-empty image from no buffer");
        if (const void* bad = __asan_region_is_poisoned(const_cast<void*>(pixels), size_t(reach))) {
            std::fprintf(stderr,
                         "qtx_fuzz: glTexImage2D of %d x %d (format 0x%x, unpack alignment %d) reads %llu bytes "
                         "from %p; byte %lld is outside the buffer\n",
                         int(width), int(height), unsigned(format), int(unpackValue(GL_UNPACK_ALIGNMENT)),
                         static_cast<unsigned long long>(reach), pixels,
                         static_cast<long long>(static_cast<const char*>(bad) - static_cast<const char*>(pixels)));
            __asan_describe_address(const_cast<void*>(bad));
            std::abort();
        }
    }
    real(target, level, internalFormat, width, height, border, format, type, pixels);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    makeContext();
    // Memory rather than disk, one file per fuzzing process.
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    inputPath = std::string(folder) + "/orvanel-fuzz-" + std::to_string(getpid()) + ".qtx";
    std::atexit([] { std::remove(inputPath.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(inputPath.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        fail("cannot write the input file");

    const int loaded = loadTextures(inputPath.c_str(), 1, 1);
    GLint largestSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largestSide);
    const uint64_t largest = uint64_t(largestSide);
    const bool complete = size >= 5 && [&] {
        const uint64_t width = data[0] | (data[1] << 8);
        const uint64_t height = data[2] | (data[3] << 8);
        const uint64_t pixels = width * height * (data[4] ? 4 : 3);
        const bool fits = pixels == 0 || (width <= largest && height <= largest);
        return pixels < (uint64_t(1) << 32) && fits && size - 5 >= pixels;
    }();
    // A file whose header and pixels are all there, of sides GL can hold,
    // loads; no other does.
    if (loaded != (complete ? 1 : 0))
        fail(loaded ? "an incomplete or oversized file loaded" : "a complete file was refused");
    if (glGetError() == GL_OUT_OF_MEMORY)
        fail("OpenGL ran out of memory");
    return 0;
}
