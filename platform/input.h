// The input layer: keyboard and mouse through DirectInput, and the pump of
// the window's message queue.
#pragma once

#include "host/win32.h"

#include <cstdint>

constexpr int POLL_OK = 0;
constexpr int POLL_QUIT = 2;

constexpr uint8_t BTN_PRIMARY = 0x01;
constexpr uint8_t BTN_SECONDARY = 0x02;

struct InputState {
    LPDIRECTINPUTA directInput;
    LPDIRECTINPUTDEVICEA keyboard;
    LPDIRECTINPUTDEVICEA mouse;
    uint8_t* keyState; // 256 entries by DirectInput key number; 0x80 while down
    uint8_t buttons;
    uint8_t prevButtons; // the set as it was at the start of the latest poll
    int16_t mouseX, mouseY;
    int16_t targetX, targetY; // hold target; targetX == -1 means none
};
extern InputState inputState;

// Called by createGLWindow once the window exists: 0 on success, 1 at the
// first failing DirectInput call or allocation (nothing released here).
int setupLL();

// Called only by destroyGLWindow: releases the devices and the state array.
void shutdownLL();

// Called once per frame by every screen: dispatches window messages, reads
// the keyboard state and the mouse events; POLL_QUIT when a quit was seen.
int pollLL(int nowait);

// Pointer queries and control, relative to the middle of the client area.
// The program's screens read only the keyboard: these, with the mouse device
// that setupLL makes and the mouse records that pollLL reads, are the input
// layer's whole interface, kept whole and tested so that a screen that wants
// the pointer finds it working.
int mouseX();
int mouseY();
int buttonDown(uint8_t mask);
uint8_t buttonReleased(uint8_t mask);
void setPointerTarget(int16_t dx, int16_t dy);
void warpPointer(int16_t dx, int16_t dy);
