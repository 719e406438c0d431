#include "testkit/wayland.h"

#include "testkit/tempdir.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// weston on a loaded machine takes seconds to bring up its renderer.
const Milliseconds WESTON_START(30000);

// Its shell's defaults would draw a panel and a pattern behind the windows,
// fade and zoom them in, start an on-screen keyboard and blank an idle screen.
const char* WESTON_CONFIG = "[shell]\n"
                            "background-color=0xff000000\n"
                            "panel-position=none\n"
                            "animation=none\n"
                            "close-animation=none\n"
                            "startup-animation=none\n"
                            "focus-animation=none\n"
                            "[input-method]\n"
                            "path=\n";

void reportWeston(const WestonSession& weston, const std::string& why)
{
    std::fprintf(stderr, "weston: %s; its log:\n%s\n", why.c_str(),
                 fileBytes(weston.runtimeDir + "/weston.log").c_str());
}

} // namespace

bool startWeston(const XSession& session, WestonSession* weston)
{
    weston->runtimeDir = makeTempDir(); // mkdtemp makes it 0700, as Wayland wants
    weston->socket = "orvanel-wayland";
    std::ofstream(weston->runtimeDir + "/weston.ini") << WESTON_CONFIG;
    weston->server = spawnProgram({"weston", "--backend=x11-backend.so", "--socket=" + weston->socket,
                                   "--width=640", "--height=480", "--idle-time=0",
                                   "--config=" + weston->runtimeDir + "/weston.ini"},
                                  weston->runtimeDir,
                                  {"DISPLAY=" + session.display, "XDG_RUNTIME_DIR=" + weston->runtimeDir,
                                   "WAYLAND_DISPLAY", "WAYLAND_SOCKET"},
                                  weston->runtimeDir + "/weston.log");
    if (weston->server <= 0) {
        std::perror("weston");
        return false;
    }
    weston->output = findWindowByTitle(session, "Weston Compositor - screen0", WESTON_START);
    const std::filesystem::path socket = std::filesystem::path(weston->runtimeDir) / weston->socket;
    const auto end = std::chrono::steady_clock::now() + WESTON_START;
    while (!std::filesystem::exists(socket) && isRunning(weston->server) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(Milliseconds(50));
    if (weston->output == 0 || !std::filesystem::exists(socket)) {
        reportWeston(*weston, isRunning(weston->server) ? "never came up" : "ended at start");
        return false;
    }
    // Before any client: weston gives its keyboard to each window it
    // activates only while its output has the X focus, and taking the
    // focus later can leave it with none.
    focusWindow(session, weston->output);
    return true;
}

void stopWeston(WestonSession* weston)
{
    if (weston->server > 0) {
        kill(weston->server, SIGTERM);
        (void)waitExit(weston->server, Milliseconds(5000));
        weston->server = -1;
    }
    if (!weston->runtimeDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(weston->runtimeDir, ignored);
        weston->runtimeDir.clear();
    }
    weston->output = 0;
}

std::vector<std::string> waylandEnvironment(const WestonSession& weston)
{
    return {"WAYLAND_DISPLAY=" + weston.socket, "XDG_RUNTIME_DIR=" + weston.runtimeDir, "DISPLAY",
            "SDL_VIDEODRIVER"};
}
