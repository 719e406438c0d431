// The process entry of the program's own builds, on Linux (host/sdl) and in
// a web page (host/web): the system's start-up code would call WinMain and
// end the process with its value. The tests link neither this nor these
// backends.
#include "host/backend.h"

#include <cstdlib>
#include <string>

// The program's own backends never fail a host call; only the tests'
// backend (host/script) makes calls fail, to see what the program does then.
HostCallVerdict backendEnterCall(const char*)
{
    return {false, DI_OK};
}

int main(int argc, char** argv)
{
    // WinMain gets the command line without the program's own name.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    std::exit(WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT));
}
