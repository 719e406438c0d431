/*
 * Sends input to windows on the session's display by two routes: keys go through an xdotool child
 * process, focus and close requests through the tests' own Xlib connection. The Xlib routes end in
 * XSync, so the server has handled the request before a key follows from the other connection.
 */
#include "testkit/xdrive.h"

#include "testkit/xconnection.h"

#include <cstdio>

void typeKey(const XSession& session, const std::string& keyName, int holdMs)
{
    std::vector<std::string> env = {"DISPLAY=" + session.display};
    // One xdotool for both events, so that the key is down for holdMs and
    // not for as long as starting another process takes.
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", holdMs / 1000.0);
    // The time limit grows with the hold: 100 ms gives "0.100" and a limit of 5100 ms.
    waitExit(spawnProgram({"xdotool", "keydown", keyName, "sleep", seconds, "keyup", keyName}, "", env),
             Milliseconds(5000 + holdMs));
}

void setKey(const XSession& session, const std::string& keyName, bool down)
{
    waitExit(spawnProgram({"xdotool", down ? "keydown" : "keyup", keyName}, "", {"DISPLAY=" + session.display}),
             Milliseconds(5000));
}

void focusWindow(const XSession& session, XWindow window)
{
    Display* display = xOf(session);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
}

void closeWindow(const XSession& session, XWindow window)
{
    Display* display = xOf(session);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

bool answerMessageBox(const XSession& session, const std::string& title, Milliseconds timeout)
{
    XWindow box = findWindowByTitle(session, title, timeout);
    if (box == None)
        return false;
    // Focus comes first, because the key goes to whichever window has it.
    focusWindow(session, box);
    typeKey(session, "Return");
    return true;
}
