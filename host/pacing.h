// Frame waits that give the processor away. The program paces its frames by
// reading timeGetTime until the millisecond it waits for comes; our
// timeGetTime (Linux and the page, never the Windows program) sees the same
// millisecond read over and over and sleeps until the next one begins. Each
// read still returns the clock's current millisecond, so the program sees
// the values it would have seen spinning and takes the same decisions.
#pragma once

#include "host/api/winapi.h"

// Consecutive reads of one millisecond that never wait. The program makes at
// most four in passing: the read that ends a frame wait, the stamp read right
// after it, and, within the same millisecond, waitFrame(0)'s one read and its
// stamp after the entry screen. Eight leaves room for a slow millisecond.
constexpr int HOST_SPIN_READS = 8;

// What the clock's latest reads gave.
struct HostSpin {
    DWORD value; // the millisecond of the latest read
    int reads;   // how many reads in a row gave it
};

// Called by the SDL and web backends' timeGetTime, with their clock's read
// and a wait that returns once the next millisecond has begun: reads once,
// and when that read repeats the millisecond of the HOST_SPIN_READS reads
// before it, waits and reads again. Returns the last reading. Never fails.
DWORD hostPacedRead(HostSpin* spin, DWORD (*read)(), void (*waitNextMs)());
