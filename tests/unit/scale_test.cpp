// The Linux host's choice of its windows' scale: the setting over the
// desktop, the desktop's Xft.dpi rounded down, Wayland's own scaling, and
// what a bad setting gives.
#include "host/sdl/scale.h"

#include <gtest/gtest.h>

namespace {

TEST(ScaleChoice, SettingOverDesktopOverDefault)
{
    struct Case {
        const char* setting; // null: unset
        const char* xftDpi;  // null: the desktop sets none
        bool wayland;
        int scale;
        bool noted;
    };
    const Case cases[] = {
        {nullptr, nullptr, false, 1, false},  // nothing set
        {nullptr, "96", false, 1, false},     // the desktop at its usual size
        {nullptr, "191", false, 1, false},    // rounded down, never up
        {nullptr, "192", false, 2, false},    // a 4K screen at 200%
        {nullptr, "144.5", false, 1, false},  // 150% is no whole scale
        {nullptr, "288.0", false, 3, false},  // a fraction written out
        {nullptr, "192 ", false, 2, false},   // a resource's trailing blank
        {nullptr, "48", false, 1, false},     // below 96: at least 1
        {nullptr, "9600", false, MAX_SCALE, false}, // a window that fits some screen
        {nullptr, "", false, 1, false},       // the desktop's garbage, silently
        {nullptr, "big", false, 1, false},
        {nullptr, "-192", false, 1, false},
        {nullptr, "nan", false, 1, false},
        {nullptr, "inf", false, 1, false},
        {nullptr, "192", true, 1, false},     // Wayland scales windows itself
        {"", "192", false, 2, false},         // an empty setting is none
        {"2", nullptr, false, 2, false},
        {"3", "192", false, 3, false},        // the setting over the desktop
        {"1", "192", false, 1, false},        // 1 turns it off
        {"2", nullptr, true, 2, false},       // asked for, on Wayland too
        {"8", nullptr, false, 8, false},
        {"9", nullptr, false, 1, true},       // past MAX_SCALE
        {"0", "192", false, 1, true},         // refused: 1, not the desktop's
        {"-2", nullptr, false, 1, true},
        {"+2", nullptr, false, 1, true},
        {"2.0", nullptr, false, 1, true},
        {" 2", nullptr, false, 1, true},
        {"2x", nullptr, false, 1, true},
        {"two", nullptr, false, 1, true},
        {"99999999999999999999", nullptr, false, 1, true}, // no overflow into a small number
    };
    for (const Case& c : cases) {
        const ScaleChoice choice = chooseScale(c.setting, c.xftDpi, c.wayland);
        const std::string label = std::string("ORVANEL_SCALE ") + (c.setting ? c.setting : "unset") + ", Xft.dpi " +
                                  (c.xftDpi ? c.xftDpi : "none") + (c.wayland ? ", Wayland" : "");
        EXPECT_EQ(choice.scale, c.scale) << label;
        EXPECT_EQ(!choice.note.empty(), c.noted) << label << ": " << choice.note;
        if (c.noted) {
            EXPECT_NE(choice.note.find(c.setting), std::string::npos) << "the note names what was refused: "
                                                                       << choice.note;
        }
    }
}

} // namespace
