// A static web server started as a child for the page's tests and figures:
// scripts/serve-web, or Python's own http.server as a plain host that
// compresses nothing.
#pragma once

#include <string>
#include <sys/types.h>

struct WebServer {
    pid_t pid = -1;
    int port = 0;
};

// The kinds of server: the project's, which sends the build's compressed
// copies to browsers that take them, and `python3 -m http.server`.
enum class ServerKind { compressing, plain };

// Serves `folder` on 127.0.0.1 at a free port and waits until it listens;
// false, with the reason in *why, when it does not start. Called by the
// page's server test and web_bench; the server ends with its caller.
bool startWebServer(WebServer* server, const std::string& folder, ServerKind kind, std::string* why);

// Ends the server.
void stopWebServer(WebServer* server);
