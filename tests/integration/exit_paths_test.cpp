// Every way the program can end, on every screen: the close box, a quit
// signal, a quit message, Escape and the start-up failures, each run as the
// whole program in a process of its own. The process reports on its way out
// what it released, which boxes it showed and how far it got, so that each
// row checks where the program stopped as well as its exit code. A watchdog turns a process
// that would hang into a failure.
#include "app/entry.h"
#include "host/script/script.h"
#include "testkit/scripted_keys.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

enum class When {
    EntryPoll,   // the keyboard read of entry poll `at` (0: the screen's first)
    EntryOver,   // the entry screen's last frame has been drawn
    CalcFrame,   // calculating frame `at` has been drawn
    Hold,        // half-way through the 3000 ms hold
    ResultFrame, // result frame `at` has been drawn
    MessageBox,  // a start-up failure box is going up
    Never,
};

// The close box's WM_CLOSE, a quit message, or the close request that
// SIGINT and SIGTERM make.
enum class What { Close, Quit, Signal };

// A row names the fields it sets; the rest keep these defaults: nothing
// typed, no event's place, a quit message, nothing failing, exit code 0.
struct ExitCase {
    std::string name;
    const char* typed = ""; // digits typed on the entry screen
    bool enter = false;     // then Enter
    int calcFrames = 0;     // calculating frames the typed number makes
    When when;
    int at = 0;
    What what = What::Quit;
    const char* failCall = nullptr; // host call made to fail at start-up, or null
    bool noTextures = false;        // run in a folder without the texture set
    int exitCode = 0;
    const char* stderrPattern;
};

// Written out at exit, whichever way the process ends.
struct Progress {
    bool entryOver = false;
    int entryPolls = 0;
    int calcFrames = 0;
    int resultFrames = 0;
    int expectedCalcFrames = 0;
    bool posted = false;
    DWORD lastSwapTime = 0;
};
Progress progress;

void report()
{
    std::string boxes;
    for (const ScriptMessageBox& box : scriptMessageBoxes())
        boxes += " \"" + box.text + "\"";
    std::fprintf(stderr, "text \"%s\", calc %d, result %d, boxes:%s\n", entry.text, progress.calcFrames,
                 progress.resultFrames, boxes.c_str());
}

void post(const ExitCase& c)
{
    if (progress.posted)
        return;
    progress.posted = true;
    if (c.what == What::Close)
        scriptPostMessage(WM_CLOSE);
    else if (c.what == What::Signal)
        scriptRequestClose();
    else
        scriptPostQuit();
}

int keyFor(char digit)
{
    static const int keys[] = {DIK_0, DIK_1, DIK_2, DIK_3, DIK_4, DIK_5, DIK_6, DIK_7, DIK_8, DIK_9};
    return keys[digit - '0'];
}

// The whole program, from WinMain, with the case's keys and event; never
// returns.
[[noreturn]] void runCase(const ExitCase& c)
{
    // Long enough for any run on a slow machine, short of CTest's limit.
    alarm(120);
    resetProgramState();
    progress = {};
    progress.expectedCalcFrames = c.calcFrames;
    const std::string folder = c.noTextures ? makeTempDir() : std::string(ORVANEL_TEXTURE_DIR);
    if (chdir(folder.c_str()) != 0)
        std::_Exit(90);
    if (c.failCall)
        scriptFailCall(c.failCall);
    std::atexit(report);

    std::vector<KeyStep> keys = {none(3)};
    for (const char* d = c.typed; *d; ++d) {
        keys.push_back(hold(keyFor(*d)));
        keys.push_back(none());
    }
    if (c.enter)
        keys.push_back(hold(DIK_RETURN));
    keys.push_back(none(1000000));
    // Escape ends the result screen after five frames, unless the case's
    // event is meant to end it first.
    const int escapeAt = c.when == When::ResultFrame ? 50 : 5;
    scriptKeys(std::move(keys), [&c, escapeAt](int poll) {
        if (!progress.entryOver) {
            progress.entryPolls = poll;
            if (c.when == When::EntryPoll && poll == c.at)
                post(c);
            // A quit taken by this poll ends the entry screen.
            else if (c.when == When::EntryPoll && progress.posted && c.what == What::Quit)
                progress.entryOver = true;
        }
        if (progress.resultFrames >= escapeAt)
            scriptSetKey(DIK_ESCAPE, true);
    });
    scriptOnCall("SwapBuffers", [&c] {
        progress.lastSwapTime = scriptTime();
        if (!progress.entryOver) {
            // The entry screen's last frame is the one whose slide ended.
            progress.entryOver = entry.done;
            if (progress.entryOver && c.when == When::EntryOver)
                post(c);
            return;
        }
        if (progress.calcFrames < progress.expectedCalcFrames) {
            ++progress.calcFrames;
            if (c.when == When::CalcFrame && progress.calcFrames == c.at)
                post(c);
        } else {
            ++progress.resultFrames;
            if (c.when == When::ResultFrame && progress.resultFrames == c.at)
                post(c);
        }
    });
    scriptOnCall("timeGetTime", [&c] {
        // Only the hold goes this long without a frame.
        if (c.when == When::Hold && progress.entryOver && progress.calcFrames == progress.expectedCalcFrames &&
            scriptTime() - progress.lastSwapTime > 1500)
            post(c);
    });
    scriptOnCall("DestroyWindow", [] { std::fputs("released\n", stderr); });
    scriptOnCall("MessageBoxA", [&c] {
        std::fputs("box\n", stderr);
        if (c.when == When::MessageBox)
            post(c);
    });

    const int result = WinMain(nullptr, nullptr, nullptr, 0);
    std::fprintf(stderr, "returned %d\n", result);
    std::exit(result);
}

// A close request: release, then 0, at the next poll, wherever it comes.
// Each row runs as the close box's WM_CLOSE, named "Close" and the place,
// and again as the request that SIGINT and SIGTERM make, named "Signal" and
// the place. Nothing polls in the hold, so there it is the result screen's
// first.
const ExitCase closeRequests[] = {
    {.name = "OnEntry", .typed = "2", .when = When::EntryPoll, .at = 8,
     .stderrPattern = "^released\ntext \"2\", calc 0, result 0, boxes:\n$"},
    {.name = "InCalculatingFrame", .typed = "99", .enter = true, .calcFrames = 10, .when = When::CalcFrame, .at = 3,
     .stderrPattern = "^released\ntext \"99\", calc 3, result 0, boxes:\n$"},
    {.name = "DuringHold", .typed = "99", .enter = true, .calcFrames = 10, .when = When::Hold,
     .stderrPattern = "^released\ntext \"99\", calc 10, result 0, boxes:\n$"},
    {.name = "OnResult", .typed = "99", .enter = true, .calcFrames = 10, .when = When::ResultFrame, .at = 3,
     .stderrPattern = "^released\ntext \"99\", calc 10, result 3, boxes:\n$"},
    {.name = "WhileTexturesBoxIsUp", .when = When::MessageBox, .noTextures = true,
     .stderrPattern = "^box\nreleased\ntext \"\", calc 0, result 0, boxes: \"Could not find textures!\"\n$"},
    {.name = "WhileWindowBoxIsUp", .when = When::MessageBox, .failCall = "SetPixelFormat",
     .stderrPattern = "^box\nreleased\ntext \"\", calc 0, result 0, boxes: \"Could not set pixel format.\"\n$"},
};

const ExitCase otherEnds[] = {
    // A quit message: what it means depends on who takes it. Taken by the
    // result screen's first poll, it ends the screen before it draws.
    {.name = "QuitOnEntrySubmitsTheText", .typed = "26", .calcFrames = 10, .when = When::EntryPoll, .at = 8,
     .stderrPattern = "^returned 0\ntext \"26\", calc 10, result 5, boxes:\n$"},
    {.name = "QuitInCalculatingFrame", .typed = "99", .enter = true, .calcFrames = 10,
     .when = When::CalcFrame, .at = 3, .exitCode = 1,
     .stderrPattern = "^released\ntext \"99\", calc 3, result 0, boxes:\n$"},
    {.name = "QuitAfterLastCalculatingFrame", .typed = "99", .enter = true, .calcFrames = 10,
     .when = When::CalcFrame, .at = 10,
     .stderrPattern = "^returned 0\ntext \"99\", calc 10, result 0, boxes:\n$"},
    {.name = "QuitDuringHoldAfterFrames", .typed = "99", .enter = true, .calcFrames = 10, .when = When::Hold,
     .stderrPattern = "^returned 0\ntext \"99\", calc 10, result 0, boxes:\n$"},
    // A number under 3 makes no calculating frame: a quit posted with the
    // entry's last frame waits through the hold as well.
    {.name = "QuitAfterEntryOfSmallNumber", .typed = "1", .enter = true, .when = When::EntryOver,
     .stderrPattern = "^returned 0\ntext \"1\", calc 0, result 0, boxes:\n$"},
    {.name = "QuitDuringHoldOfSmallNumber", .typed = "2", .enter = true, .when = When::Hold,
     .stderrPattern = "^returned 0\ntext \"2\", calc 0, result 0, boxes:\n$"},
    {.name = "QuitOnResult", .typed = "99", .enter = true, .calcFrames = 10, .when = When::ResultFrame, .at = 3,
     .stderrPattern = "^returned 0\ntext \"99\", calc 10, result 3, boxes:\n$"},
    {.name = "EscapeOnResult", .typed = "99", .enter = true, .calcFrames = 10, .when = When::Never,
     .stderrPattern = "^returned 0\ntext \"99\", calc 10, result 5, boxes:\n$"},
    // Start-up failures: the box, the release, 1.
    {.name = "TexturesMissing", .when = When::Never, .noTextures = true, .exitCode = 1,
     .stderrPattern = "^box\nreleased\ntext \"\", calc 0, result 0, boxes: \"Could not find textures!\"\n$"},
    {.name = "WindowFails", .when = When::Never, .failCall = "SetPixelFormat", .exitCode = 1,
     .stderrPattern =
         "^box\nreleased\nreturned 1\ntext \"\", calc 0, result 0, boxes: \"Could not set pixel format.\"\n$"},
    {.name = "InputFailsReleasedBeforeBox", .when = When::Never, .failCall = "keyboard.Acquire", .exitCode = 1,
     .stderrPattern = "^released\nbox\nreturned 1\ntext \"\", calc 0, result 0, boxes: \"setupLL fucked!!\"\n$"},
    {.name = "ClassFailsWithNothingToRelease", .when = When::Never, .failCall = "RegisterClassA", .exitCode = 1,
     .stderrPattern =
         "^box\nreturned 1\ntext \"\", calc 0, result 0, boxes: \"Wasn't able to regiser windowclass.\"\n$"},
};

std::vector<ExitCase> allCases()
{
    std::vector<ExitCase> all;
    for (What what : {What::Close, What::Signal}) {
        for (ExitCase c : closeRequests) {
            c.name = (what == What::Close ? "Close" : "Signal") + c.name;
            c.what = what;
            all.push_back(c);
        }
    }
    all.insert(all.end(), std::begin(otherEnds), std::end(otherEnds));
    return all;
}

void PrintTo(const ExitCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExitPaths : public testing::TestWithParam<ExitCase> {};

TEST_P(ExitPaths, EndsAsMeant)
{
    const ExitCase& c = GetParam();
    EXPECT_EXIT(runCase(c), testing::ExitedWithCode(c.exitCode), c.stderrPattern);
}

INSTANTIATE_TEST_SUITE_P(AllScreens, ExitPaths, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<ExitCase>& info) { return info.param.name; });

} // namespace
