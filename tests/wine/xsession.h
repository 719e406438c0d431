// A private X server and the processes run on it, for the Wine tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// An Xvfb of its own, 1024 by 768 at 24 bits, gone with the object.
struct XSession {
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    std::string display; // ":N"
    int serverPid = -1;
    void* connection = nullptr; // Display*
};

struct WindowGeometry {
    int x, y; // of the window's inside, in root coordinates
    int width, height;
};

// Starts `argv` in `cwd` on the session's display with `env` added to this
// process's environment; returns its process id.
int spawnProgram(const XSession& session, const std::vector<std::string>& argv, const std::string& cwd,
                 const std::map<std::string, std::string>& env);

// Runs `argv` on the session's display to its end; its standard output, or
// nothing when it could not run or ended with another code than 0.
std::optional<std::string> runProgram(const XSession& session, const std::vector<std::string>& argv,
                                      const std::map<std::string, std::string>& env = {});

// The exit code of `pid` once it ends, or nothing if it has not ended by then.
std::optional<int> waitExit(int pid, std::chrono::milliseconds timeout);
// Whether `pid` is still running (not reaped).
bool stillRunning(int pid);
void killProgram(int pid);

// The first mapped top-level window with this exact title, or 0 by the timeout.
unsigned long findWindow(const XSession& session, const std::string& title, std::chrono::milliseconds timeout);
std::optional<WindowGeometry> windowGeometry(const XSession& session, unsigned long window);

// The screen's pixels in the rectangle, RGB, rows top first.
std::vector<uint8_t> grabScreen(const XSession& session, int x, int y, int width, int height);

// Gives the window the X input focus, where the XTest keys go.
void focusWindow(const XSession& session, unsigned long window);
// XTest key events by keysym name, through xdotool.
void keyDown(const XSession& session, const std::string& key);
void keyUp(const XSession& session, const std::string& key);
// Held long enough for a program that reads the keyboard state each frame.
void pressKey(const XSession& session, const std::string& key);

// The window manager's close request (WM_DELETE_WINDOW) to the window.
void requestClose(const XSession& session, unsigned long window);
