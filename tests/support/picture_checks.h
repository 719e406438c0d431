// Checks of a real window's picture against the reference screens, as test
// expectations.
#pragma once

#include "testkit/screens.h"

#include <map>
#include <string>

// Fails the test unless the picture is that result screen, saving it as
// `name` in the current folder for a look.
void expectResult(const RgbImage& picture, const RgbImage& reference, const std::map<char, RgbImage>& glyphs,
                  const char* text, const std::string& name);
