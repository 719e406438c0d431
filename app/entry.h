// The number entry screen.
#pragma once

#include "gfx/scene.h"

#include <cstdint>

// Key codes of readKeyCode: 0 to 9 are the digits.
constexpr int KEY_BACK = -1;
constexpr int KEY_ENTER = -2;
constexpr int KEY_MINUS = -3;
constexpr int KEY_NONE = -4;

// Slot states.
constexpr uint8_t SLOT_IDLE = 0;
constexpr uint8_t SLOT_APPEAR = 1;
constexpr uint8_t SLOT_REMOVE = 2;
constexpr uint8_t SLOT_SUBMIT = 8;

constexpr int ENTRY_SLOTS = 9;

// Slot i animates character i of the entry text; zero at start, never reset.
struct EntrySlotArrays {
    uint8_t state[ENTRY_SLOTS];
    float t[ENTRY_SLOTS];
    Vec3 pos[ENTRY_SLOTS]; // lower-left corner of the glyph's quad
};
extern EntrySlotArrays entrySlots;

struct EntryText {
    char text[ENTRY_SLOTS + 1];
    int count; // characters in text; also the next free slot
    bool done; // the Enter slide has finished
};
extern EntryText entry;

// The key code of the previous frame; 0 (the digit 0) at start.
extern int lastKey;

// Called by runProgram: runs the screen until the Enter slide ends or a quit
// message arrives, and returns the text read by atol.
int32_t enterNumber();

// The key code of the current keyboard state, first match in table order.
int readKeyCode();

// 1 - (t - 1)^2 in single precision.
float easeOut(float t);
