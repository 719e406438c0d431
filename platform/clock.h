// The millisecond clock and frame pacing.
#pragma once

#include <cstdint>

// The stamp of the latest waitFrame; 0 means never stamped.
extern uint32_t FrameClock;

// The system's multimedia timer in milliseconds; wraps after about 49.7 days.
uint32_t timeMs();

// Called at the end of every frame (and by runProgram with 0 and 3000): spins
// until ms have passed since the previous stamp, then stamps afresh. The
// first call of the process only stamps.
void waitFrame(uint32_t ms);
