// What the program's start-up opens by name, written once here for the
// program, its tests and its benchmarks: its window's title and its texture
// files, with the loop that loads them. The build lists the same files in
// ORVANEL_TEXTURE_NAMES (cmake/names.cmake) for the texture set, the packages
// and the page; a unit test checks that the two lists agree.
#pragma once

#include <cstring>
#include <iterator>

// The title of the program's window, by which the tests find it.
inline constexpr char PROGRAM_TITLE[] = "Orvanel  By: Ravilo  QX27";

// The backgrounds' files, for the textures after the ten digits' glyphs
// (TEX_MAIN, TEX_CALC and TEX_END of gfx/texture.h).
inline constexpr const char* SCREEN_TEXTURE_FILES[] = {"main.qtx", "calc.qtx", "end.qtx"};

// How many texture files there are: the digits' and the backgrounds'.
inline constexpr int TEXTURE_FILE_COUNT = 10 + int(std::size(SCREEN_TEXTURE_FILES));

// Called by loadTextureSet, the tests and the yardstick benchmark: writes
// the file name of texture `index` (0 to TEXTURE_FILE_COUNT - 1) into
// `name`, which holds at least 9 characters: "0.qtx" to "9.qtx", then the
// backgrounds' files.
inline void textureFileName(int index, char* name)
{
    if (index <= 9) {
        name[0] = char('0' + index);
        std::strcpy(name + 1, ".qtx");
    } else {
        std::strcpy(name, SCREEN_TEXTURE_FILES[index - 10]);
    }
}

// Called by runProgram at start-up, and by the tests' and benchmarks' set-up
// of a scripted window: loads each texture file, in index order, from
// `folder` (put before each name: "" for the current directory, "DIR/" for
// another; at most 4087 characters) into its texture table entry, as
// texture name index + 1. Stops at the first that cannot be loaded and
// returns its index (0 for a folder too long); TEXTURE_FILE_COUNT when all
// are loaded.
int loadTextureSet(const char* folder);
