// What the Wine tests share: the program's folder, what Windows itself
// reports of its windows (through the probe, winprobe.exe), and what its
// window must be.
#pragma once

#include "testkit/xdrive.h"

#include <map>
#include <string>
#include <vector>

struct WineChoice;

// Called by each start of the program: a fresh folder with the texture set,
// less the named files.
std::string textureFolder(const std::vector<std::string>& without = {});

// Called by the tests that read Windows' own view: what the probe `probe`
// (a Windows file, started with the choice's loader and `environment`)
// reports of `what` ("window" or "box") titled `name`, by key; empty while
// there is no such window or when the probe fails.
std::map<std::string, std::string> probeWindows(const WineChoice& choice, const std::string& probe,
                                                const std::vector<std::string>& environment, const std::string& what,
                                                const std::string& name, Milliseconds timeout);

// Called by the window tests: the program's window as Windows reports it
// (`facts` from probeWindows) and as X shows its client area (`client`).
void expectProgramWindow(const std::map<std::string, std::string>& facts, const WindowGeometry& client);
