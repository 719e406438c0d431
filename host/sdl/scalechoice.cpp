// Which scale the program's windows get: apart from SDL and X, so that the
// rules can be tried on their own.
#include "host/sdl/scale.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

// The desktop's resolution at scale 1, as on Windows.
constexpr double BASE_DPI = 96;

// The setting's scale, or 0 when it is not a whole number from 1 to
// MAX_SCALE (no sign, no spaces, no fraction).
int settingScale(const char* setting)
{
    int scale = 0;
    for (const char* c = setting; *c != '\0'; ++c) {
        if (!std::isdigit(static_cast<unsigned char>(*c)))
            return 0;
        scale = scale * 10 + (*c - '0');
        if (scale > MAX_SCALE)
            return 0;
    }
    return scale;
}

// Xft.dpi / 96 rounded down, from 1 to MAX_SCALE; 1 for a value that is no
// positive number (the desktop's mistake, not the user's: nothing to say).
int dpiScale(const char* xftDpi)
{
    char* end = nullptr;
    const double dpi = std::strtod(xftDpi, &end);
    while (end != xftDpi && std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (end == xftDpi || *end != '\0' || !std::isfinite(dpi) || dpi <= 0)
        return 1;
    const double scale = std::floor(dpi / BASE_DPI);
    return scale < 1 ? 1 : scale > MAX_SCALE ? MAX_SCALE : int(scale);
}

} // namespace

ScaleChoice chooseScale(const char* setting, const char* xftDpi, bool wayland)
{
    // An empty setting is as good as none: it is how a shell unsets for one command.
    if (setting && *setting != '\0') {
        if (int scale = settingScale(setting))
            return {scale, ""};
        return {1,
                std::string("ORVANEL_SCALE=") + setting + " is not a whole number from 1 to " +
                    std::to_string(MAX_SCALE) + "; the window is not scaled"};
    }
    if (wayland || !xftDpi)
        return {1, ""};
    return {dpiScale(xftDpi), ""};
}
