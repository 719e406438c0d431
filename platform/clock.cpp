#include "platform/clock.h"

#include "host/win32.h"

uint32_t FrameClock = 0;

uint32_t timeMs()
{
    return timeGetTime();
}

void waitFrame(uint32_t ms)
{
    if (FrameClock == 0) {
        FrameClock = timeMs();
        return;
    }
    // Compare the elapsed time, not the shifted reading: unsigned
    // subtraction keeps it right across the timer's wrap, also for a stamp
    // taken just after the wrap.
    while (uint32_t(timeMs() - FrameClock) < ms) {
    }
    FrameClock = timeMs();
}
