// kernel32 and winmm of our Windows API: reading files, which the texture
// loader does through the system's calls, and the millisecond timer with the
// paced read that the program's own backends give it.
#include "host/api/state.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- Files -------------------------------------------------------------------

namespace {

// The descriptor behind a file handle; -1 when the handle names none.
int fileDescriptor(HANDLE file)
{
    return handleNumber(file, HANDLE_FILE) - 1;
}

} // namespace

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD,
                          HANDLE)
{
    if (backendEnterCall("CreateFileA").fail || !fileName)
        return INVALID_HANDLE_VALUE;
    // The program only ever reads files that exist.
    if (access != GENERIC_READ || creation != OPEN_EXISTING)
        return INVALID_HANDLE_VALUE;
    backendAwaitFiles();
    // Opening a FIFO for reading would wait for a writer, and a device may
    // wait for its hardware: without O_NONBLOCK neither can stall the caller.
    const int fd = open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    // The system opens no folder as a file.
    struct stat facts = {};
    if (fstat(fd, &facts) != 0 || S_ISDIR(facts.st_mode) || uintptr_t(fd) + 1 >= HANDLE_RANGE) {
        close(fd);
        return INVALID_HANDLE_VALUE;
    }
    return makeHandle<HANDLE>(HANDLE_FILE, fd + 1);
}

DWORD WINAPI GetFileType(HANDLE file)
{
    struct stat facts = {};
    if (backendEnterCall("GetFileType").fail || fstat(fileDescriptor(file), &facts) != 0)
        return FILE_TYPE_UNKNOWN;
    if (S_ISREG(facts.st_mode))
        return FILE_TYPE_DISK;
    if (S_ISCHR(facts.st_mode))
        return FILE_TYPE_CHAR;
    if (S_ISFIFO(facts.st_mode) || S_ISSOCK(facts.st_mode))
        return FILE_TYPE_PIPE;
    // A block device is no file to read pictures from.
    return FILE_TYPE_UNKNOWN;
}

BOOL WINAPI GetFileSizeEx(HANDLE file, PLARGE_INTEGER size)
{
    struct stat facts = {};
    if (backendEnterCall("GetFileSizeEx").fail || !size || fstat(fileDescriptor(file), &facts) != 0 ||
        !S_ISREG(facts.st_mode))
        return FALSE;
    size->QuadPart = LONGLONG(facts.st_size);
    return TRUE;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED)
{
    if (read)
        *read = 0;
    const int fd = fileDescriptor(file);
    if (backendEnterCall("ReadFile").fail || fd < 0 || (!buffer && toRead > 0))
        return FALSE;
    // One read may move less than asked (at most about 2 GiB on Linux): the
    // system's call for a file on disk stops short only at its end.
    DWORD got = 0;
    while (got < toRead) {
        const ssize_t moved = ::read(fd, static_cast<char*>(buffer) + got, toRead - got);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0)
            return FALSE;
        if (moved == 0)
            break;
        got += DWORD(moved);
        if (read)
            *read = got;
    }
    return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE object)
{
    const int fd = fileDescriptor(object);
    if (backendEnterCall("CloseHandle").fail || fd < 0)
        return FALSE;
    return close(fd) == 0 ? TRUE : FALSE;
}

// ---- Multimedia timer ------------------------------------------------------

DWORD WINAPI timeGetTime()
{
    return backendTimeGetTime();
}

// ---- For the backends ------------------------------------------------------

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
