// Inside the SDL backend: the helper process that shows its message boxes
// (host/sdl/msgbox.cpp, which also supplies the backend's message box calls).
#pragma once

// Called by the backend's video start-up before SDL opens its display, and
// before each box: forks the helper the first time it is called, and never
// again (a fork is not safe once SDL holds its display). From then on every
// process forked in the program or the helper dies with its parent. Never
// fails: without the helper, boxes are shown on the program's thread.
void startBoxServer();

// Called by the backend's video start-up when SDL finds no display to show
// a window on: no box could be seen either, so from then on each goes to
// standard error at once (trying one would only fail in ways that look like
// a box closed from outside).
void noteNoDisplay();
