// The desktop's scale as the real-window tests set it on their X server:
// the ways a scale is chosen, the server's resource database, and a scaled
// window's picture read back in the program's own pixels.
#pragma once

#include "testkit/xdrive.h"

#include <ostream>
#include <string>
#include <vector>

// One way the program's window comes to a scale.
struct DesktopScale {
    const char* name;
    const char* setting; // ORVANEL_SCALE's value; null: x11Environment's
    const char* xftDpi;  // Xft.dpi in the server's resources; null: none
    int scale;           // what the window is to be drawn at
    bool refused;        // the program says on standard error that the setting is no scale
};

// Unscaled; ORVANEL_SCALE=2; Xft.dpi 192 alone; and the rows of the other
// rules: a setting over the desktop's, a bad setting, a desktop below 192.
inline constexpr DesktopScale desktopScales[] = {
    {"Unscaled", nullptr, nullptr, 1, false},
    {"SetToTwo", "2", nullptr, 2, false},
    {"XftDpi192", nullptr, "192", 2, false},
    {"SetToThree", "3", nullptr, 3, false},
    {"SetToOneOverXftDpi192", "1", "192", 1, false},
    {"SetToGarbage", "two", "192", 1, true},
    {"XftDpi144", nullptr, "144", 1, false},
};

// A row in the tests' messages: its name.
void PrintTo(const DesktopScale& row, std::ostream* os);

// The first three rows: the ones a whole session runs at.
inline constexpr int SESSION_SCALES = 3;

// Starts Xvfb as startXvfb does, on a screen that holds the program's window
// and its place at the row's scale (the usual 1024x768 where that does),
// with the row's Xft.dpi in its resources (the root window's
// RESOURCE_MANAGER, as xrdb -merge sets it); false when it does not come up.
bool startScaledXvfb(XSession* session, const DesktopScale& row);

// The environment that puts the program on the session's display at the row's setting.
std::vector<std::string> scaledEnvironment(const XSession& session, const DesktopScale& row);

// The picture of a window drawn at `scale`, each scale-by-scale block read
// as the one pixel it stands for; an empty picture (which differs from every
// screen) when the picture is not of whole blocks of one colour each.
RgbImage unscaledPicture(const RgbImage& shown, int scale);
