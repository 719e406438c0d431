// The main sequence.
#pragma once

// Called by WinMain: window, textures, scene, entry, calculating hold and
// result, in that fixed order; 0 when the result screen ends, 1 when the
// window cannot be made (WinMain returns it); later failures end the process
// with exit code 1 on their own.
int runProgram();
