// Scripted key presses for the screens' frame loops on the scripted backend.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

// Keys held down (DirectInput key numbers) for a number of polls in a row.
struct KeyStep {
    std::vector<int> keys;
    int polls;
};

// From the next keyboard read on, the keyboard reports the steps in order,
// one poll at a time, and no key after the last step. `onPoll`, when given,
// runs at each read with its index (0 for the first) after the keys are set.
void scriptKeys(std::vector<KeyStep> steps, std::function<void(int poll)> onPoll = {});

// One key held for `polls` polls; no key for `polls` polls.
KeyStep hold(int dik, int polls = 2);
KeyStep none(int polls = 1);

// Keyboard reads since scriptKeys was called.
int scriptedPolls();

// The name of the keyboard read in the host's call log.
extern const char* const keyboardReadCall;
