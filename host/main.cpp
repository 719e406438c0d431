// The process entry on Linux: the system's start-up code would call WinMain
// and end the process with its value.
#include "host/api/winapi.h"

#include <cstdlib>
#include <string>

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
