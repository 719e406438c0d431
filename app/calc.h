// The calculating screen.
#pragma once

// The progress routine of toTernary: polls, draws one frame over the last
// (no clear, no pacing) and presents it. A quit message ends the process
// with exit code 1 after releasing the window.
void calcFrame();
