// The test process's own connection to a session's X server, shared by the
// X driver's files; Xlib stays out of xdrive.h.
#pragma once

#include "testkit/xdrive.h"

#include <X11/Xlib.h>

// The session's Xlib connection (session.connection).
inline Display* xOf(const XSession& session)
{
    return static_cast<Display*>(session.connection);
}
