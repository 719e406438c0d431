#include "host/pacing.h"

DWORD hostPacedRead(HostSpin* spin, DWORD (*read)(), void (*waitNextMs)())
{
    DWORD now = read();
    if (now == spin->value && spin->reads >= HOST_SPIN_READS) {
        waitNextMs();
        now = read();
    }
    if (now == spin->value) {
        ++spin->reads;
    } else {
        spin->value = now;
        spin->reads = 1;
    }
    return now;
}
