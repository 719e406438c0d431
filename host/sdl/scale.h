// The scale of the program's windows on large screens. Windows draws a
// program that declares no DPI awareness at the desktop's scale: its window
// and the window's place grow by it, while the program still sees its own
// client size and draws at it. Here the program draws into an offscreen
// framebuffer of the client size, and each swap copies it up with nearest
// pixels, so that every pixel becomes a scale-by-scale block.
#pragma once

#include "host/backend.h"

#include <SDL2/SDL_video.h>

#include <string>

// ---- Choosing the scale (no SDL, no X) ------------------------------------

// A scale, and what to say on standard error about how it was chosen (empty
// when nothing needs saying).
struct ScaleChoice {
    int scale;
    std::string note;
};

// The largest scale the host takes; more would make no window that fits.
constexpr int MAX_SCALE = 8;

// Called by windowScale, from the ORVANEL_SCALE setting (null when unset),
// the X resource Xft.dpi (null when the desktop sets none) and whether the
// session is a Wayland compositor's: the setting when it is a whole number
// from 1 to MAX_SCALE, else Xft.dpi / 96 rounded down and at least 1, and 1
// on Wayland, whose compositors scale windows themselves. A setting that is
// no such number gives 1, with a note.
ScaleChoice chooseScale(const char* setting, const char* xftDpi, bool wayland);

// ---- On the SDL backend ----------------------------------------------------

// Called by backendCreateWindow and the cursor calls once SDL's video is up:
// the scale of every window that is not full screen, chosen on the first
// call from the environment and the desktop (its note then printed), the
// same from then on.
int windowScale();

// Called by backendMakeCurrent once the context is current on a window made
// at `scale` (above 1) with a client of width by height and the buffers of
// `format`: on the context's first make-current, makes its offscreen
// framebuffer and draws the program's view there from then on. False, with
// the reason on standard error, when the context cannot have one: the
// window is then to be shown unscaled.
bool bindScaledView(SDL_GLContext context, SDL_Window* window, int width, int height, int scale,
                    const HostSurfaceFormat& format);

// Called by backendMakeCurrent when bindScaledView failed: the scale is 1
// from then on (windows made later, the cursor), and the current context's
// view is sized to the unscaled client, as a first make-current on a window
// of that size does.
void dropScale(int width, int height);

// Called by backendSwapBuffers in place of SDL_GL_SwapWindow: when the
// current context draws the window's view offscreen, copies it up first and
// goes on drawing offscreen after.
void swapScaled(SDL_Window* window);

// Called by backendDeleteContext before the context goes (its framebuffer
// goes with it).
void forgetScaledView(SDL_GLContext context);
