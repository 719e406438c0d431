// The one session that every end-to-end test and the outside-in benchmarks
// drive, whatever they drive it through (XTest keys in a real window, under
// Wine, from the Debian package, or key events in the page): type 26,
// watch it convert, read 222, Escape. Also the wait that each of them makes
// for what the program shows.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

// What the program shows once a step is taken.
enum class Shown { entry, calculating, result, ended };

struct SessionStep {
    const char* keysym; // X keysym name typed in a real window; null: no key, the program moves on alone
    const char* code;   // KeyboardEvent.code typed in the page; null with keysym
    Shown shown;
    const char* text;   // the entry's digits at rest, or the result's base-3 digits
    const char* name;   // the screen's name in messages and saved pictures
    bool correction;    // the 7 typed and taken back, which the short sessions leave out
};

// 26 typed, with a 7 on the keypad typed after the 2 and taken back with
// Backspace in the long sessions; Enter; the calculating hold; 222 spread
// out; Escape, which ends the program with 0.
inline constexpr SessionStep sessionSteps[] = {
    {"2", "Digit2", Shown::entry, "2", "entry-2", false},
    {"KP_7", "Numpad7", Shown::entry, "27", "entry-27", true},
    {"BackSpace", "Backspace", Shown::entry, "2", "entry-2-again", true},
    {"6", "Digit6", Shown::entry, "26", "entry-26", false},
    {"Return", "Enter", Shown::calculating, "", "calculating", false},
    {nullptr, nullptr, Shown::result, "222", "result", false},
    {"Escape", "Escape", Shown::ended, "", "ended", false},
};

// Called by the benchmarks, which type numbers other than 26: the step that
// leads to `shown` (its first in sessionSteps).
const SessionStep& stepShowing(Shown shown);

// Called by the benchmarks: the X keysyms that type `digits` on the main row
// and then Enter, as sessionSteps types 26.
std::vector<std::string> keysymsTyping(const std::string& digits);

// Called by every end-to-end test and benchmark that waits for the program:
// grab() again and again, `pause` apart, until matches() holds for what it
// gave or `timeout` has run out; the last thing grabbed (a picture, a reply,
// a log). A grab is always made, even with no time left. To stop early when
// the program has gone, let matches() say so.
template <typename Grab, typename Matches>
auto pollUntil(Grab grab, Matches matches, std::chrono::milliseconds timeout,
               std::chrono::milliseconds pause = std::chrono::milliseconds(50)) -> decltype(grab())
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    auto shown = grab();
    while (!matches(shown) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(pause);
        shown = grab();
    }
    return shown;
}
