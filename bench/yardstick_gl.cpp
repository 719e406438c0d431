// The like-for-like yardstick for the start-up and memory benchmarks: what
// any SDL2 and OpenGL program has to do to show the program's first frame.
// It opens a 300 by 300 window with the same surface (double-buffered, 8
// bits a colour channel, a 16-bit depth buffer, no swap interval), reads the
// thirteen texture files from the current folder and uploads them as the
// program does, sets the same GL state, presents one frame of the entry
// screen (its background picture) and idles until it is killed or its
// window is closed. Exit code 1 when a file cannot be read.
//
// With --redraw (the processor-share benchmark's yardstick) it draws and
// presents that frame again every 20 ms, as the program's entry screen does,
// sleeping in clock_nanosleep until each frame's time: what the frames cost
// a program whose wait gives the processor away.
#include "app/startup.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Reads one .qtx file (width and height as 16-bit little-endian values, an
// alpha byte, then the pixels) into the texture `name`; false when it cannot.
// A reader of its own, deliberately apart from the loader's and the qtx
// tool's: the yardstick shares no code with the program it measures.
bool uploadTexture(const char* file, GLuint name)
{
    FILE* in = std::fopen(file, "rb");
    if (!in)
        return false;
    uint8_t header[5];
    const bool headerRead = std::fread(header, 1, 5, in) == 5;
    const size_t width = size_t(header[0]) | size_t(header[1]) << 8;
    const size_t height = size_t(header[2]) | size_t(header[3]) << 8;
    const bool alpha = header[4] != 0;
    const size_t rowBytes = width * (alpha ? 4 : 3);
    // GL reads rows at a 4-byte alignment.
    std::vector<uint8_t> pixels(((rowBytes + 3) & ~size_t(3)) * height + 1);
    const bool read = headerRead && std::fread(pixels.data(), 1, rowBytes * height, in) == rowBytes * height;
    std::fclose(in);
    if (!read)
        return false;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, alpha ? 4 : 3, GLsizei(width), GLsizei(height), 0, alpha ? GL_RGBA : GL_RGB,
                 GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    return true;
}

void drawBackground(GLuint texture)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(0, 0, -1);
    glTexCoord2f(1, 0);
    glVertex3f(2, 0, -1);
    glTexCoord2f(1, 1);
    glVertex3f(2, 2, -1);
    glTexCoord2f(0, 1);
    glVertex3f(0, 2, -1);
    glEnd();
}

// Moves the previous frame's time on by 20 ms and sleeps until then on the
// monotonic clock.
void sleepToNextFrame(timespec* frameTime)
{
    frameTime->tv_nsec += 20000000;
    if (frameTime->tv_nsec >= 1000000000) {
        frameTime->tv_nsec -= 1000000000;
        frameTime->tv_sec += 1;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, frameTime, nullptr) == EINTR) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool redraw = argc > 1 && std::strcmp(argv[1], "--redraw") == 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_Window* window = SDL_CreateWindow("yardstick", 100, 100, 300, 300, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window)
        return 1;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
        return 1;
    SDL_GL_SetSwapInterval(0);

    // The digits, then the three screens' pictures, as texture names 1 to 13.
    char file[9];
    for (int i = 0; i < TEXTURE_FILE_COUNT; ++i) {
        textureFileName(i, file);
        if (!uploadTexture(file, GLuint(i + 1))) {
            std::fprintf(stderr, "yardstick_gl: cannot read %s\n", file);
            return 1;
        }
    }
    const GLuint entryBackground = 11;

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(0, 1, 0, 1, 0.5, 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(0, 0, 0);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glEnable(GL_TEXTURE_2D);
    glClearColor(0, 0, 0, 0);

    drawBackground(entryBackground);
    SDL_GL_SwapWindow(window);

    timespec frameTime = {};
    clock_gettime(CLOCK_MONOTONIC, &frameTime);
    for (bool quit = false; !quit;) {
        SDL_Event event;
        if (!redraw) {
            quit = SDL_WaitEventTimeout(&event, 100) && event.type == SDL_QUIT;
            continue;
        }
        sleepToNextFrame(&frameTime);
        while (SDL_PollEvent(&event))
            quit = quit || event.type == SDL_QUIT;
        drawBackground(entryBackground);
        SDL_GL_SwapWindow(window);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
