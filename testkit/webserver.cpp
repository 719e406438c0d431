/*
 * Runs a static web server as a child process, sends its output to a scratch file and polls that
 * file until a full line is there, from which the port is parsed. A child that gives no port is
 * ended by the same stop function that callers use.
 */
#include "testkit/webserver.h"

#include "testkit/tempdir.h"
#include "testkit/xdrive.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

bool startWebServer(WebServer* server, const std::string& folder, ServerKind kind, std::string* why)
{
    const std::string scratch = makeTempDir();
    const std::string said = scratch + "/said";
    // -u keeps Python from buffering its output, which would hold the line back from the file.
    const std::vector<std::string> argv =
        kind == ServerKind::compressing
            ? std::vector<std::string>{ORVANEL_PYTHON, ORVANEL_SERVE_WEB, folder, "0"}
            : std::vector<std::string>{ORVANEL_PYTHON, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                                       "--directory", folder};
    server->pid = spawnProgram(argv, "", {}, said);
    if (server->pid < 0) {
        *why = std::string("the server did not start: ") + std::strerror(errno);
        std::filesystem::remove_all(scratch);
        return false;
    }
    // Each says where it listens in its first line: "... at http://127.0.0.1:PORT/"
    // or "Serving HTTP on 127.0.0.1 port PORT (...)". Generous, for a loaded machine.
    std::string line;
    // At most 300 waits of 50 ms, 15 s in all.
    for (int wait = 0; wait < 300 && line.find('\n') == std::string::npos; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        line = fileBytes(said);
    }
    std::filesystem::remove_all(scratch);
    const bool ours = kind == ServerKind::compressing;
    const size_t at = ours ? line.rfind(':') : line.find(" port ");
    server->port = at == std::string::npos ? 0 : std::atoi(line.c_str() + at + (ours ? 1 : 6));
    if (server->port <= 0) {
        *why = "the server did not start: " + (line.empty() ? std::string("it said nothing") : line);
        stopWebServer(server);
        return false;
    }
    return true;
}

void stopWebServer(WebServer* server)
{
    if (server->pid > 0) {
        kill(server->pid, SIGTERM);
        waitExit(server->pid, Milliseconds(10000));
    }
    server->pid = -1;
}
