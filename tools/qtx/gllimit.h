// The largest texture side this machine's OpenGL takes, for qtx info.
#pragma once

#include <string>

// What the program refuses beyond: the side `GL_MAX_TEXTURE_SIZE` names.
struct TextureLimit {
    int side = 0;
    std::string source; // where the figure comes from, for the report
};

// Called by qtx info: asks OpenGL through a surfaceless EGL context (no
// window or display needed); where none can be made, assumes
// ASSUMED_TEXTURE_SIDE and says so.
TextureLimit largestTexture();

// The side assumed without an OpenGL to ask.
constexpr int ASSUMED_TEXTURE_SIDE = 8192;
