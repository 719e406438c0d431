// The program's one window with its OpenGL rendering context.
#pragma once

#include "host/win32.h"

#include <cstdint>

// Option bits of createGLWindow; only the low 8 bits of the argument count.
// The program asks for GLW_DOUBLEBUFFER | GLW_DEPTH; full screen, the
// accumulation buffer and the stencil buffer are the window layer's other
// options, kept and tested with the failure paths they bring.
constexpr int GLW_FULLSCREEN = 0x01;
constexpr int GLW_DOUBLEBUFFER = 0x02;
constexpr int GLW_DEPTH = 0x04;
constexpr int GLW_ACCUM = 0x08;
constexpr int GLW_STENCIL = 0x10;

struct WindowState {
    HINSTANCE instance;
    HWND window;
    HDC dc;
    HGLRC context;
    int32_t x, y;          // outer frame position passed to createGLWindow
    int32_t width, height; // client size passed to createGLWindow
    int fullscreen;
};
extern WindowState windowState;

// Called once by runProgram: makes the window, its context and the input
// layer; 0 on success, 1 after showing the failure in a message box.
int createGLWindow(const char* title, int options, int x, int y, int width, int height);

// Called on the failure and close paths, at most once per process: releases
// display mode, context, device context, window, class and input devices.
void destroyGLWindow();

// The window procedure of the "OpenGL" class; WM_CLOSE ends the process.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Called by every screen at the end of a frame: presents the back buffer.
void swapGLBuffers();
