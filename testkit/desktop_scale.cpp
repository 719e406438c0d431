/*
 * Prepares an X server and an environment for one row of desktopScales, and reads the scaled
 * window's picture back. startScaledXvfb comes first, because scaledEnvironment builds on the
 * session that it starts; unscaledPicture stands apart and works on pictures alone.
 */
#include "testkit/desktop_scale.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

void PrintTo(const DesktopScale& row, std::ostream* os)
{
    *os << row.name;
}

bool startScaledXvfb(XSession* session, const DesktopScale& row)
{
    // The window's far corner is at 400 of the program's pixels: its place, 100, and its size, 300.
    const int reach = 400 * row.scale;
    // Scale 3 needs 1200, so the screen is 1200 by 1200; scale 2 needs 800 and gives 1024 by 800.
    if (!startXvfb(session, std::max(1024, reach), std::max(768, reach)))
        return false;
    if (row.xftDpi) {
        Display* display = static_cast<Display*>(session->connection);
        const std::string resources = std::string("Xft.dpi:\t") + row.xftDpi + "\n";
        XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
        // Waits until the server has handled the change, so that a program started next finds the
        // resource.
        XSync(display, False);
    }
    return true;
}

std::vector<std::string> scaledEnvironment(const XSession& session, const DesktopScale& row)
{
    std::vector<std::string> environment = x11Environment(session);
    if (row.setting) {
        // In place of x11Environment's own: the first of a name is the one a program reads.
        std::erase_if(environment, [](const std::string& entry) { return entry.starts_with("ORVANEL_SCALE="); });
        environment.push_back(std::string("ORVANEL_SCALE=") + row.setting);
    }
    return environment;
}

RgbImage unscaledPicture(const RgbImage& shown, int scale)
{
    // The scale is tested first, as the remainder by zero is undefined.
    if (scale < 1 || shown.width % scale != 0 || shown.height % scale != 0)
        return {};
    RgbImage picture{shown.width / scale, shown.height / scale, {}};
    picture.pixels.reserve(size_t(picture.width) * size_t(picture.height) * 3);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t colour = shown.at(x * scale, y * scale);
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    if (shown.at(x * scale + dx, y * scale + dy) != colour)
                        return {};
            // The colour is packed as 0xRRGGBB and the casts keep the low byte, so 0x123456 gives
            // 0x12, 0x34, 0x56.
            picture.pixels.push_back(uint8_t(colour >> 16));
            picture.pixels.push_back(uint8_t(colour >> 8));
            picture.pixels.push_back(uint8_t(colour));
        }
    return picture;
}
