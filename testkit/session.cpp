#include "testkit/session.h"

#include <cstdlib>

const SessionStep& stepShowing(Shown shown)
{
    for (const SessionStep& step : sessionSteps)
        if (step.shown == shown)
            return step;
    // Every kind of screen has its step in the table.
    std::abort();
}

std::vector<std::string> keysymsTyping(const std::string& digits)
{
    // A digit on the main row has its own character as its keysym name, as
    // the table's digits do.
    std::vector<std::string> keys;
    for (char digit : digits)
        keys.push_back(std::string(1, digit));
    keys.push_back(stepShowing(Shown::calculating).keysym);
    return keys;
}
