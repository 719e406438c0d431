// The one header through which app/, platform/ and gfx/ reach the Windows API
// and OpenGL. On Windows the system's own headers serve; elsewhere our
// declarations do, implemented by the host layer over SDL2 and Mesa, or in a
// web page over the page's events and WebGL.
#pragma once

#ifdef _WIN32
#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0500
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <mmsystem.h>
#include <dinput.h>
#include <GL/gl.h>
#elif defined(__EMSCRIPTEN__)
#include "host/api/winapi.h"
#include "host/web/gl.h"
#else
#include "host/api/winapi.h"
#include <GL/gl.h>
#endif
