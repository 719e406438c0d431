/*
 * Plays key steps through a hook on the keyboard read. Each read counts as one poll, releases all
 * keys, then presses those of the step the poll falls in.
 */
#include "testkit/scripted_keys.h"

#include "host/script/script.h"

#include <memory>

const char* const keyboardReadCall = "keyboard.GetDeviceState";

namespace {

int pollsSeen = 0;

} // namespace

void scriptKeys(std::vector<KeyStep> steps, std::function<void(int poll)> onPoll)
{
    pollsSeen = 0;
    auto script = std::make_shared<std::vector<KeyStep>>(std::move(steps));
    scriptOnCall(keyboardReadCall, [script, onPoll]() {
        const int poll = pollsSeen++;
        scriptReleaseAllKeys();
        int first = 0;
        for (const KeyStep& step : *script) {
            // With none(70) then a two-poll hold, polls 0 to 69 press nothing, 70 and 71 press the
            // key, and from 72 on no step matches.
            if (poll < first + step.polls) {
                for (int key : step.keys)
                    scriptSetKey(key, true);
                break;
            }
            first += step.polls;
        }
        if (onPoll)
            onPoll(poll);
    });
}

KeyStep hold(int dik, int polls)
{
    return {{dik}, polls};
}

KeyStep none(int polls)
{
    return {{}, polls};
}

int scriptedPolls()
{
    return pollsSeen;
}
