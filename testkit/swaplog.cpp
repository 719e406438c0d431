// An LD_PRELOAD interposer for the outside-in benchmarks: the program runs
// unchanged, and the file named by ORVANEL_BENCH_LOG receives a record of
// every buffer swap (SDL_GL_SwapWindow), of the program's own reads of
// CLOCK_MONOTONIC (the clock of its frame pacing), as runs of reads within
// one millisecond, and of its own sleeps in clock_nanosleep (the wait of a
// clock that gives the processor away). Records are written at once, so a
// killed program leaves a complete log. Calls made by the libraries
// themselves are not recorded.
#include "testkit/swaplog.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

struct SDL_Window;

namespace {

int logFile = -1;
uintptr_t programStart = 0;
uintptr_t programEnd = 0;
SwapLogRecord run = {};

using ClockRead = int (*)(clockid_t, struct timespec*);
using Swap = void (*)(SDL_Window*);
using Sleep = int (*)(clockid_t, int, const struct timespec*, struct timespec*);

ClockRead realClockRead()
{
    static ClockRead real = reinterpret_cast<ClockRead>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

int64_t nanoseconds(const struct timespec& t)
{
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void record(const SwapLogRecord& r)
{
    if (logFile < 0)
        return;
    if (write(logFile, &r, sizeof r) != ssize_t(sizeof r)) {
        close(logFile);
        logFile = -1;
    }
}

// Writes the run of clock reads so far, so that what follows comes after it.
void endRun()
{
    if (run.reads > 0) {
        record(run);
        run.reads = 0;
    }
}

// The program's millisecond, as it computes it.
uint32_t millisecond(const struct timespec& t)
{
    return uint32_t(uint64_t(t.tv_sec) * 1000u + uint64_t(t.tv_nsec) / 1000000u);
}

bool calledFromProgram(const void* returnAddress)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(returnAddress);
    return at >= programStart && at < programEnd;
}

// The loaded segments of the main executable: the first object listed.
int findProgram(struct dl_phdr_info* info, size_t, void*)
{
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        const uintptr_t end = start + segment.p_memsz;
        if (programStart == 0 || start < programStart)
            programStart = start;
        if (end > programEnd)
            programEnd = end;
    }
    return 1;
}

__attribute__((constructor)) void openLog()
{
    const char* path = std::getenv("ORVANEL_BENCH_LOG");
    if (!path)
        return;
    logFile = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    dl_iterate_phdr(findProgram, nullptr);
}

} // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec* time)
{
    const int result = realClockRead()(clock, time);
    if (result == 0 && clock == CLOCK_MONOTONIC && calledFromProgram(__builtin_return_address(0))) {
        const uint32_t ms = millisecond(*time);
        const int64_t ns = nanoseconds(*time);
        if (ms != run.value)
            endRun();
        if (run.reads == 0)
            run = {SWAPLOG_CLOCK, ms, ns, ns, 0};
        run.last = ns;
        ++run.reads;
    }
    return result;
}

extern "C" void SDL_GL_SwapWindow(SDL_Window* window)
{
    static Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    struct timespec called = {};
    realClockRead()(CLOCK_MONOTONIC, &called);
    real(window);
    struct timespec presented = {};
    realClockRead()(CLOCK_MONOTONIC, &presented);
    endRun();
    record({SWAPLOG_SWAP, 0, nanoseconds(called), nanoseconds(presented), 0});
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request, struct timespec* remain)
{
    static Sleep real = reinterpret_cast<Sleep>(dlsym(RTLD_NEXT, "clock_nanosleep"));
    if (!calledFromProgram(__builtin_return_address(0)))
        return real(clock, flags, request, remain);
    struct timespec called = {};
    realClockRead()(CLOCK_MONOTONIC, &called);
    const int result = real(clock, flags, request, remain);
    struct timespec woke = {};
    realClockRead()(CLOCK_MONOTONIC, &woke);
    endRun();
    record({SWAPLOG_SLEEP, millisecond(woke), nanoseconds(called), nanoseconds(woke), 0});
    return result;
}
