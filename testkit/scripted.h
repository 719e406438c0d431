// The program run inside a test process on the scripted backend, set up as
// its own start-up sets it up: what the tests on that backend and the
// reference screens start from.
#pragma once

#include <string>

// Called when the program's window or a texture of the set cannot be made,
// with what failed; the tests' main makes it fail the running test. Until
// something sets it, the reason is printed and the process aborts.
extern void (*scriptedSetupFailed)(const std::string& why);

// Puts the host and every program-wide state record back to its start-of-
// process value, so that each test begins as a fresh process would.
void resetProgramState();

// resetProgramState, then the program's own window as runProgram makes it
// (300 by 300 at (100, 100), double-buffered with depth); scriptedSetupFailed
// when it cannot be made.
void openProgramWindow();

// Loads the thirteen textures of the built texture set into their table
// entries and sets up the scene, as runProgram's start-up does;
// scriptedSetupFailed, naming the file, when one cannot be loaded.
void loadTextureSetAndScene();
