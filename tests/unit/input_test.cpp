// The input layer against the scripted host: the message pump in both
// forms, the keyboard state, mouse records with overflow and lost input, and
// the pointer queries, target and warp.
#include "platform/input.h"
#include "platform/glwindow.h"

#include "host/script/script.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr UINT WM_USER_A = 0x0401;
constexpr UINT WM_USER_B = 0x0402;

int countCalls(const std::string& name)
{
    const std::vector<std::string>& log = scriptCallLog();
    return int(std::count(log.begin(), log.end(), name));
}

class Input : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(openProgramWindow());
        scriptClearCallLog();
    }
    void TearDown() override { resetProgramState(); }
};

TEST_F(Input, QuitAmongOtherMessagesIsTakenButNotDispatched)
{
    scriptPostMessage(WM_USER_A);
    scriptPostQuit();
    scriptPostMessage(WM_USER_B);

    EXPECT_EQ(pollLL(1), POLL_QUIT);

    EXPECT_EQ(countCalls("PeekMessageA"), 4) << "the queue is emptied in one poll";
    EXPECT_EQ(countCalls("DispatchMessageA"), 2);
    EXPECT_EQ(countCalls("DefWindowProcA"), 2) << "both other messages reached the window procedure";
    EXPECT_EQ(pollLL(1), POLL_OK) << "the quit was consumed";
}

TEST_F(Input, EmptyQueuePollsOk)
{
    EXPECT_EQ(pollLL(1), POLL_OK);
    EXPECT_EQ(scriptCallLog(), (std::vector<std::string>{"PeekMessageA", "keyboard.GetDeviceState",
                                                         "mouse.GetDeviceData"}));
}

TEST_F(Input, WaitingPollTakesOneMessage)
{
    scriptPostMessage(WM_USER_A);
    scriptPostMessage(WM_USER_B);
    scriptPostQuit();

    EXPECT_EQ(pollLL(0), POLL_OK);
    EXPECT_EQ(countCalls("GetMessageA"), 1);
    EXPECT_EQ(countCalls("PeekMessageA"), 0);
    EXPECT_EQ(countCalls("DispatchMessageA"), 1);
    EXPECT_EQ(pollLL(0), POLL_OK);
    EXPECT_EQ(countCalls("DispatchMessageA"), 2);
    EXPECT_EQ(pollLL(0), POLL_QUIT);
    EXPECT_EQ(countCalls("DispatchMessageA"), 2) << "the quit is not dispatched";
}

TEST_F(Input, WaitingPollDispatchesNothingWhenTheQueueFails)
{
    // GetMessageA's -1 is an error and leaves no message to dispatch.
    EXPECT_EQ(pollLL(0), POLL_OK);
    EXPECT_EQ(countCalls("DispatchMessageA"), 0);
    EXPECT_EQ(countCalls("keyboard.GetDeviceState"), 1) << "the rest of the poll still runs";
}

TEST_F(Input, CloseMessageEndsTheProcessWithZeroAfterTheRelease)
{
    EXPECT_EXIT(
        {
            openProgramWindow();
            for (const char* name : {"UnregisterClassA", "directInput.Release"})
                scriptOnCall(name, [name] { std::fprintf(stderr, "<%s>", name); });
            scriptPostMessage(WM_USER_A);
            scriptPostMessage(WM_CLOSE);
            pollLL(1);
            std::fprintf(stderr, "pollLL returned");
        },
        testing::ExitedWithCode(0), "^<UnregisterClassA><directInput.Release>$");
}

TEST_F(Input, QuitDuringAMessageBoxEndsItAndStaysForThePoll)
{
    scriptPostMessage(WM_USER_A);
    scriptPostQuit();
    scriptPostMessage(WM_USER_B);

    EXPECT_EQ(MessageBoxA(nullptr, "Could not find textures!", nullptr, MB_OK), 1);

    ASSERT_EQ(scriptMessageBoxes().size(), 1u);
    EXPECT_EQ(scriptMessageBoxes()[0].caption, "Error") << "a box without caption shows the system's";
    EXPECT_TRUE(scriptMessageBoxes()[0].noCaption);
    EXPECT_EQ(countCalls("DefWindowProcA"), 1) << "the box's loop dispatched what came before the quit";
    EXPECT_EQ(pollLL(1), POLL_QUIT);
    EXPECT_EQ(countCalls("DefWindowProcA"), 2);
}

TEST_F(Input, KeyStateIsWhatIsDownAtThePoll)
{
    scriptSetKey(DIK_5, true);
    scriptSetKey(DIK_NUMPADENTER, true);
    pollLL(1);
    EXPECT_EQ(inputState.keyState[DIK_5], 0x80);
    EXPECT_EQ(inputState.keyState[DIK_NUMPADENTER], 0x80);
    EXPECT_EQ(inputState.keyState[DIK_4], 0);

    scriptSetKey(DIK_5, false);
    pollLL(1);
    EXPECT_EQ(inputState.keyState[DIK_5], 0);
    EXPECT_EQ(inputState.keyState[DIK_NUMPADENTER], 0x80);
}

// Key events as the window system sends them, some over before the next poll.
struct KeyEvent {
    int dik;
    bool down;
};
KeyEvent press(int dik)
{
    return {dik, true};
}
KeyEvent release(int dik)
{
    return {dik, false};
}

TEST_F(Input, EveryPressReachesAPollEvenWhenReleasedBeforeIt)
{
    struct Case {
        const char* what;
        std::vector<std::vector<KeyEvent>> beforePoll; // the events before each poll
        std::vector<std::vector<int>> down;            // the keys down at each poll
    };
    const std::vector<Case> cases = {
        {"a tap reads down once, then up", {{press(DIK_2), release(DIK_2)}, {}, {}}, {{DIK_2}, {}, {}}},
        {"a held key reads down until it is released",
         {{press(DIK_2)}, {}, {release(DIK_2)}, {}},
         {{DIK_2}, {DIK_2}, {}, {}}},
        {"repeats of a held key are no new presses",
         {{press(DIK_2)}, {press(DIK_2)}, {press(DIK_2), press(DIK_2)}, {release(DIK_2)}},
         {{DIK_2}, {DIK_2}, {DIK_2}, {}}},
        {"two taps of one key before a poll read as two presses",
         {{press(DIK_2), release(DIK_2), press(DIK_2), release(DIK_2)}, {}, {}, {}},
         {{DIK_2}, {}, {DIK_2}, {}}},
        {"a key tapped again right after its tap was read",
         {{press(DIK_2), release(DIK_2)}, {press(DIK_2), release(DIK_2)}, {}, {}},
         {{DIK_2}, {}, {DIK_2}, {}}},
        {"taps of two keys before a poll come one poll each, in order",
         {{press(DIK_6), release(DIK_6), press(DIK_2), release(DIK_2)}, {}, {}},
         {{DIK_6}, {DIK_2}, {}}},
        {"a held key released and pressed again before a poll reads up once",
         {{press(DIK_2)}, {release(DIK_2), press(DIK_2)}, {}, {}, {release(DIK_2)}},
         {{DIK_2}, {}, {DIK_2}, {DIK_2}, {}}},
        {"keys pressed together come down a poll apart, in order, and stay down together",
         {{press(DIK_6), press(DIK_2)}, {}, {}},
         {{DIK_6}, {DIK_2, DIK_6}, {DIK_2, DIK_6}}},
        {"a key held after a tap before the poll comes down after the tap",
         {{press(DIK_6), release(DIK_6), press(DIK_2)}, {}, {}},
         {{DIK_6}, {DIK_2}, {DIK_2}}},
        {"a down-down-up-up overlap before a poll is two presses in order",
         {{press(DIK_1), press(DIK_2), release(DIK_1), release(DIK_2)}, {}, {}},
         {{DIK_1}, {DIK_2}, {}}},
        {"keys rolled across polls read as they are",
         {{press(DIK_1)}, {press(DIK_2)}, {release(DIK_1)}, {release(DIK_2)}},
         {{DIK_1}, {DIK_1, DIK_2}, {DIK_2}, {}}},
        {"each key goes down in the poll its predecessor's tap ends in",
         {{press(DIK_1)}, {release(DIK_1), press(DIK_2), release(DIK_2), press(DIK_3)}, {release(DIK_3), press(DIK_4)},
          {}, {}},
         {{DIK_1}, {DIK_2}, {DIK_3}, {DIK_4}, {DIK_4}}},
        {"one key tapped twice and another, all before a poll",
         {{press(DIK_1), release(DIK_1), press(DIK_1), release(DIK_1), press(DIK_2), release(DIK_2)}, {}, {}, {}, {}},
         {{DIK_1}, {}, {DIK_1}, {DIK_2}, {}}},
        {"a release waits behind the press before it",
         {{press(DIK_1), press(DIK_2), release(DIK_2)}, {release(DIK_1)}, {}, {}},
         {{DIK_1}, {DIK_1, DIK_2}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scriptReleaseAllKeys();
        pollLL(1);
        std::vector<std::vector<int>> down;
        for (const std::vector<KeyEvent>& events : c.beforePoll) {
            for (const KeyEvent& event : events)
                scriptKeyEvent(event.dik, event.down);
            pollLL(1);
            std::vector<int> keys;
            for (int dik = 1; dik < 256; ++dik)
                if (inputState.keyState[dik] & 0x80)
                    keys.push_back(dik);
            down.push_back(keys);
        }
        EXPECT_EQ(down, c.down);
    }
}

// The keys each poll shows down that the poll before did not, as long as
// polls keep showing new ones; and whether anything is still down after.
struct PressesSeen {
    std::vector<int> presses;
    bool keyLeftDown;
};
PressesSeen pollAllPresses()
{
    PressesSeen seen = {};
    uint8_t before[256] = {};
    for (int quiet = 0; quiet < 3;) {
        pollLL(1);
        bool fresh = false;
        for (int dik = 1; dik < 256; ++dik) {
            if ((inputState.keyState[dik] & 0x80) && !before[dik]) {
                seen.presses.push_back(dik);
                fresh = true;
            }
            before[dik] = inputState.keyState[dik] & 0x80;
        }
        quiet = fresh ? 0 : quiet + 1;
    }
    seen.keyLeftDown = std::any_of(std::begin(before), std::end(before), [](uint8_t key) { return key != 0; });
    return seen;
}

// Pasted text arrives faster than any frame: all of it before one poll.
TEST_F(Input, BurstsKeepTheirOrderAndPastTheBoundOnlyOtherKeysGo)
{
    auto digits = [](int count) {
        std::vector<int> keys;
        for (int i = 0; i < count; ++i)
            keys.push_back(DIK_1 + i % 10); // 1 to 9, then 0
        return keys;
    };
    auto join = [](std::initializer_list<std::vector<int>> parts) {
        std::vector<int> keys;
        for (const std::vector<int>& part : parts)
            keys.insert(keys.end(), part.begin(), part.end());
        return keys;
    };
    auto kept = [](int dik) {
        return dik == DIK_RETURN || dik == DIK_NUMPADENTER || dik == DIK_BACK || dik == DIK_ESCAPE;
    };
    struct Case {
        const char* what;
        std::vector<int> typed;
        bool whole; // every press arrives, not only the kept keys and the first of the rest
    };
    const std::vector<Case> cases = {
        {"300 digits and Enter", join({digits(300), {DIK_RETURN}}), true},
        {"one digit 300 times and Enter", join({std::vector<int>(300, DIK_7), {DIK_RETURN}}), true},
        {"5000 digits, then Backspace, Escape and both Enters",
         join({digits(5000), {DIK_BACK, DIK_ESCAPE, DIK_RETURN, DIK_NUMPADENTER}}), false},
        {"Backspace amid thousands of digits, Escape and Enter at the end",
         join({digits(2000), {DIK_BACK}, digits(2000), {DIK_ESCAPE, DIK_RETURN}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scriptReleaseAllKeys();
        pollLL(1);
        for (int dik : c.typed) {
            scriptKeyEvent(dik, true);
            scriptKeyEvent(dik, false);
        }
        const PressesSeen seen = pollAllPresses();
        EXPECT_FALSE(seen.keyLeftDown);
        if (c.whole) {
            EXPECT_EQ(seen.presses, c.typed);
            continue;
        }
        std::vector<int> keptTyped, keptSeen, otherTyped, otherSeen;
        for (int dik : c.typed)
            (kept(dik) ? keptTyped : otherTyped).push_back(dik);
        for (int dik : seen.presses)
            (kept(dik) ? keptSeen : otherSeen).push_back(dik);
        EXPECT_EQ(keptSeen, keptTyped) << "an Enter, Backspace or Escape was dropped";
        EXPECT_GE(otherSeen.size(), 300u) << "no room for a paste";
        EXPECT_LT(otherSeen.size(), otherTyped.size()) << "the queue has no bound";
        otherTyped.resize(std::min(otherTyped.size(), otherSeen.size()));
        EXPECT_EQ(otherSeen, otherTyped) << "the digits that arrive are not the first ones typed";
        // In the order typed: the kept keys among the digits where they came.
        std::vector<int> order;
        size_t next = 0;
        for (int dik : c.typed)
            if (next < seen.presses.size() && dik == seen.presses[next])
                order.push_back(dik), ++next;
        EXPECT_EQ(order, seen.presses) << "the presses arrive out of order";
    }
}

// Random typing, any number of changes between two polls, keys rolled and
// held and repeating: each press reaches the program as a key that a poll
// shows down and the poll before did not, one a poll, in the order typed,
// and once it is all played the keys read as they are.
TEST_F(Input, RandomTypingArrivesPressForPressInOrder)
{
    const unsigned seed = 20261217;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    const int keys[] = {DIK_1, DIK_2, DIK_3, DIK_BACK, DIK_RETURN, DIK_A};
    bool held[256] = {};
    std::vector<int> typed, seen;
    uint8_t before[256] = {};
    auto poll = [&] {
        pollLL(1);
        int fresh = 0;
        for (int dik = 1; dik < 256; ++dik) {
            if ((inputState.keyState[dik] & 0x80) && !before[dik])
                seen.push_back(dik), ++fresh;
            before[dik] = inputState.keyState[dik] & 0x80;
        }
        EXPECT_LE(fresh, 1) << "two presses in one poll";
    };
    for (int polls = 0; polls < 3000; ++polls) {
        // Mostly a change or two, now and then a burst.
        for (int n = pick(10) == 0 ? pick(20) : pick(2); n > 0; --n) {
            const int dik = keys[pick(6)];
            if (held[dik] && pick(4) == 0) {
                scriptKeyEvent(dik, true); // the autorepeat
            } else {
                held[dik] = !held[dik];
                if (held[dik])
                    typed.push_back(dik);
                scriptKeyEvent(dik, held[dik]);
            }
        }
        poll();
    }
    // Then until every press has come, and the releases after it.
    int after = 0;
    for (size_t n = 0; n < typed.size() * 2 + 10 && after < 3; ++n) {
        poll();
        if (seen.size() >= typed.size())
            ++after;
    }
    EXPECT_EQ(seen, typed);
    for (int dik : keys)
        EXPECT_EQ(bool(inputState.keyState[dik] & 0x80), held[dik]) << "key " << dik;
}

TEST_F(Input, FocusLossDropsTheTapsNotYetRead)
{
    scriptKeyEvent(DIK_2, true);
    scriptKeyEvent(DIK_2, false);
    scriptSetFocus(false);
    pollLL(1);
    EXPECT_EQ(inputState.keyState[DIK_2], 0);
}

TEST_F(Input, KeyboardReadResultIsNotLookedAt)
{
    scriptFailCall("keyboard.GetDeviceState", DIERR_INPUTLOST);
    scriptMouseRecord(DIMOFS_BUTTON0, 0x80);

    EXPECT_EQ(pollLL(1), POLL_OK);

    EXPECT_EQ(countCalls("keyboard.Acquire"), 0) << "the keyboard is never re-acquired";
    EXPECT_EQ(buttonDown(BTN_PRIMARY), BTN_PRIMARY) << "the mouse is still read";
}

TEST_F(Input, MouseRecordsByOffset)
{
    struct Record {
        DWORD offset;
        DWORD data;
    };
    struct Case {
        const char* what;
        std::vector<Record> records;
        POINT cursor;
        uint8_t buttons;
        int16_t x, y; // tracked position after the poll
    };
    // After setupLL the tracked position is (151, 150).
    const Case cases[] = {
        {"primary down", {{DIMOFS_BUTTON0, 0x80}}, {0, 0}, BTN_PRIMARY, 151, 150},
        {"only bit 0x80 counts", {{DIMOFS_BUTTON0, 0x7F}, {DIMOFS_BUTTON1, 0xFF}}, {0, 0}, BTN_SECONDARY, 151, 150},
        {"down then up", {{DIMOFS_BUTTON0, 0x80}, {DIMOFS_BUTTON1, 0x80}, {DIMOFS_BUTTON0, 0}}, {0, 0},
         BTN_SECONDARY, 151, 150},
        {"motion reads the cursor", {{DIMOFS_X, 5}}, {420, 77}, 0, 420, 77},
        {"vertical motion reads both", {{DIMOFS_Y, DWORD(-3)}}, {-20, 1000}, 0, -20, 1000},
        {"stored as 16 bits", {{DIMOFS_X, 1}}, {70000, -40000}, 0, 4464, 25536},
        {"wheel and other offsets are skipped", {{DIMOFS_Z, 120}, {14, 0x80}}, {9, 9}, 0, 151, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(openProgramWindow());
        for (const Record& record : c.records)
            scriptMouseRecord(record.offset, record.data);
        scriptSetCursor(c.cursor.x, c.cursor.y);

        pollLL(1);

        EXPECT_EQ(inputState.buttons, c.buttons);
        EXPECT_EQ(inputState.mouseX, c.x);
        EXPECT_EQ(inputState.mouseY, c.y);
    }
}

TEST_F(Input, ButtonReleasedHoldsForExactlyOnePoll)
{
    std::vector<int> released;
    const DWORD presses[] = {0x80, 0x80, 0, 0, 0x80, 0};
    for (DWORD data : presses) {
        scriptMouseRecord(DIMOFS_BUTTON0, data);
        pollLL(1);
        released.push_back(buttonReleased(BTN_PRIMARY));
    }
    pollLL(1);
    released.push_back(buttonReleased(BTN_PRIMARY));

    EXPECT_EQ(released, (std::vector<int>{0, 0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(buttonReleased(BTN_SECONDARY), 0);
}

TEST_F(Input, OverflowEndsTheReadAndItsRecordIsNotLookedAt)
{
    // The device holds 16 records: the 17th sets the overflow, reported with
    // the first record on the next read.
    scriptMouseRecord(DIMOFS_BUTTON0, 0x80);
    for (int i = 2; i <= 16; ++i)
        scriptMouseRecord(DIMOFS_BUTTON1, i % 2 == 0 ? 0x80 : 0);
    scriptMouseRecord(DIMOFS_BUTTON0, 0x80);

    pollLL(1);
    EXPECT_EQ(countCalls("mouse.GetDeviceData"), 1);
    EXPECT_EQ(inputState.buttons, 0) << "the record that came with the overflow was looked at";

    scriptClearCallLog();
    pollLL(1);
    EXPECT_EQ(countCalls("mouse.GetDeviceData"), 16) << "15 records and the empty read";
    EXPECT_EQ(inputState.buttons, BTN_SECONDARY);
}

TEST_F(Input, LostInputIsAcquiredOnceAndOtherErrorsCallNothing)
{
    scriptLoseMouse();
    scriptMouseRecord(DIMOFS_BUTTON0, 0x80); // lost: never buffered
    pollLL(1);
    EXPECT_EQ(countCalls("mouse.Acquire"), 1);
    EXPECT_EQ(inputState.buttons, 0);

    scriptClearCallLog();
    scriptMouseRecord(DIMOFS_BUTTON0, 0x80);
    pollLL(1);
    EXPECT_EQ(countCalls("mouse.Acquire"), 0);
    EXPECT_EQ(inputState.buttons, BTN_PRIMARY) << "the mouse reads again after the Acquire";

    for (HRESULT error : {DIERR_NOTACQUIRED, DIERR_GENERIC, DI_BUFFEROVERFLOW}) {
        SCOPED_TRACE(error);
        ASSERT_NO_FATAL_FAILURE(openProgramWindow());
        scriptFailCall("mouse.GetDeviceData", error);
        pollLL(1);
        EXPECT_EQ(countCalls("mouse.Acquire"), 1) << "only setupLL's";
        EXPECT_EQ(countCalls("mouse.GetDeviceData"), 1);
    }
}

TEST_F(Input, UnacquiredMouseStaysSilent)
{
    inputState.mouse->Unacquire();
    scriptMouseRecord(DIMOFS_BUTTON0, 0x80);
    scriptClearCallLog();
    for (int poll = 0; poll < 3; ++poll)
        pollLL(1);
    EXPECT_EQ(countCalls("mouse.Acquire"), 0);
    EXPECT_EQ(inputState.buttons, 0);
}

TEST_F(Input, FocusLossLosesTheMouseButNotTheKeyboard)
{
    // The mouse is a foreground device, the keyboard a background one.
    scriptSetFocus(false);
    pollLL(1);
    EXPECT_EQ(countCalls("mouse.Acquire"), 1);
    scriptSetKey(DIK_7, true);
    pollLL(1);
    EXPECT_EQ(inputState.keyState[DIK_7], 0x80);
    EXPECT_EQ(countCalls("keyboard.Acquire"), 0);
}

TEST_F(Input, StartsWithThePointerJustRightOfTheMiddle)
{
    EXPECT_EQ(mouseX(), 1);
    EXPECT_EQ(mouseY(), 0);
    EXPECT_EQ(inputState.targetX, -1);
    EXPECT_EQ(inputState.targetY, -1);
    EXPECT_EQ(buttonDown(BTN_PRIMARY | BTN_SECONDARY), 0);
}

TEST(Pointer, QueriesHalveByShift)
{
    resetProgramState();
    struct Case {
        int32_t width, height;
        int16_t tracked;
        int x, y;
    };
    const Case cases[] = {{300, 300, 0, -150, -150}, {301, 299, 151, 1, 2}, {-3, 300, 0, 2, -150}};
    for (const Case& c : cases) {
        windowState.width = c.width;
        windowState.height = c.height;
        inputState.mouseX = c.tracked;
        inputState.mouseY = c.tracked;
        EXPECT_EQ(mouseX(), c.x) << c.width;
        EXPECT_EQ(mouseY(), c.y) << c.height;
    }
    inputState.buttons = BTN_PRIMARY | BTN_SECONDARY;
    EXPECT_EQ(buttonDown(BTN_SECONDARY), BTN_SECONDARY);
}

TEST(Pointer, TargetIsStoredIn16BitsAndBoundsAreInside)
{
    resetProgramState();
    struct Case {
        int32_t width, height;
        int16_t dx, dy;
        int16_t x, y; // -1 when cancelled
    };
    const Case cases[] = {
        {300, 300, 0, 0, 150, 150},
        {300, 300, 150, 150, 300, 300},
        {300, 300, -150, -150, 0, 0},
        {300, 300, 151, 0, -1, -1},
        {300, 300, 0, -151, -1, -1},
        {301, 300, 151, 0, 301, 150},
        // 20000 + 20000 does not fit in 16 bits: it wraps below 0.
        {40000, 40000, 20000, 0, -1, -1},
        {40000, 40000, 12767, -20000, 32767, 0},
    };
    for (const Case& c : cases) {
        windowState.width = c.width;
        windowState.height = c.height;
        inputState.targetX = inputState.targetY = 7;
        setPointerTarget(c.dx, c.dy);
        EXPECT_EQ(inputState.targetX, c.x) << c.width << " " << c.dx << "," << c.dy;
        EXPECT_EQ(inputState.targetY, c.y) << c.width << " " << c.dx << "," << c.dy;
    }
}

TEST(Pointer, WarpAddsInThirtyTwoBits)
{
    resetProgramState();
    windowState.x = 100;
    windowState.y = 100;
    windowState.width = 300;
    windowState.height = 301;
    struct Case {
        int16_t dx, dy;
        LONG x, y;
    };
    const Case cases[] = {{0, 0, 250, 250}, {-250, -250, 0, 0}, {32767, -32768, 33017, -32518}};
    for (const Case& c : cases) {
        warpPointer(c.dx, c.dy);
        EXPECT_EQ(scriptCursor().x, c.x);
        EXPECT_EQ(scriptCursor().y, c.y);
    }
}

TEST_F(Input, PollHoldsThePointerOnItsTarget)
{
    setPointerTarget(20, -30);
    scriptSetCursor(500, 500);

    // No motion: the tracked position is the target and nothing warps.
    pollLL(1);
    EXPECT_EQ(inputState.mouseX, 170);
    EXPECT_EQ(inputState.mouseY, 120);
    EXPECT_EQ(countCalls("SetCursorPos"), 0);

    // Motion moves the tracked position off the target: warped back to the
    // target's place on the screen.
    scriptMouseRecord(DIMOFS_X, 4);
    pollLL(1);
    EXPECT_EQ(countCalls("SetCursorPos"), 1);
    EXPECT_EQ(scriptCursor().x, 100 + 170);
    EXPECT_EQ(scriptCursor().y, 100 + 120);

    pollLL(1);
    EXPECT_EQ(inputState.mouseX, 170) << "the next poll starts from the target again";
    EXPECT_EQ(countCalls("SetCursorPos"), 1);
}

} // namespace
