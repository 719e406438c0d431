// The input layer against the scripted host: the message pump in both
// forms, keyboard reads that fail, mouse records with overflow and lost
// input, and the pointer queries, target and warp (the keyboard's state and
// presses are keyboard_test.cpp's).
#include "platform/input.h"
#include "platform/glwindow.h"

#include "host/script/script.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Values from the range left to programs. The window procedure has no case for them, so each one
// dispatched shows up as a DefWindowProcA call and can be counted.
constexpr UINT WM_USER_A = 0x0401;
constexpr UINT WM_USER_B = 0x0402;

// Counts since the log was last cleared or the window opened, by the exact name.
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
        // Without this the counts would include the calls of the setup, such as its one
        // mouse.Acquire.
        scriptClearCallLog();
    }
    void TearDown() override { resetProgramState(); }
};

TEST_F(Input, QuitAmongOtherMessagesIsTakenButNotDispatched)
{
    scriptPostMessage(WM_USER_A);
    scriptPostQuit();
    scriptPostMessage(WM_USER_B);

    // With 1 the poll peeks and goes on until the queue is empty. The quit in the middle is
    // remembered, not returned at once, so the message behind it is still dispatched.
    EXPECT_EQ(pollLL(1), POLL_QUIT);

    // Three messages and the peek that finds nothing.
    EXPECT_EQ(countCalls("PeekMessageA"), 4) << "the queue is emptied in one poll";
    EXPECT_EQ(countCalls("DispatchMessageA"), 2);
    EXPECT_EQ(countCalls("DefWindowProcA"), 2) << "both other messages reached the window procedure";
    EXPECT_EQ(pollLL(1), POLL_OK) << "the quit was consumed";
}

TEST_F(Input, EmptyQueuePollsOk)
{
    EXPECT_EQ(pollLL(1), POLL_OK);
    // Messages first, then one keyboard read and one mouse read. An empty mouse buffer ends the
    // reading after that single call.
    EXPECT_EQ(scriptCallLog(), (std::vector<std::string>{"PeekMessageA", "keyboard.GetDeviceState",
                                                         "mouse.GetDeviceData"}));
}

TEST_F(Input, WaitingPollTakesOneMessage)
{
    scriptPostMessage(WM_USER_A);
    scriptPostMessage(WM_USER_B);
    scriptPostQuit();

    // With 0 the poll waits in GetMessageA and takes a single message, so the quit posted third is
    // seen by the third poll.
    EXPECT_EQ(pollLL(0), POLL_OK);
    EXPECT_EQ(countCalls("GetMessageA"), 1);
    EXPECT_EQ(countCalls("PeekMessageA"), 0);
    EXPECT_EQ(countCalls("DispatchMessageA"), 1);
    EXPECT_EQ(pollLL(0), POLL_OK);
    EXPECT_EQ(countCalls("DispatchMessageA"), 2);
    EXPECT_EQ(pollLL(0), POLL_QUIT);
    EXPECT_EQ(countCalls("DispatchMessageA"), 2) << "the quit is not dispatched";
}

// Nothing is posted, and the script answers -1 where a real queue would block. Since -1 is not
// zero, testing the result for truth alone would dispatch a message that was never filled in.
TEST_F(Input, WaitingPollDispatchesNothingWhenTheQueueFails)
{
    // GetMessageA's -1 is an error and leaves no message to dispatch.
    EXPECT_EQ(pollLL(0), POLL_OK);
    EXPECT_EQ(countCalls("DispatchMessageA"), 0);
    EXPECT_EQ(countCalls("keyboard.GetDeviceState"), 1) << "the rest of the poll still runs";
}

TEST_F(Input, CloseMessageEndsTheProcessWithZeroAfterTheRelease)
{
    // Two hooks are enough: UnregisterClassA ends the window's part of the release and
    // directInput.Release the input part. The text after pollLL would break the anchored pattern
    // if the process went on.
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

    // The box's loop dispatches the first message, meets the quit and ends with 1, which is IDOK.
    // The quit is put back for the program, and the last message is still waiting.
    EXPECT_EQ(MessageBoxA(nullptr, "Could not find textures!", nullptr, MB_OK), 1);

    ASSERT_EQ(scriptMessageBoxes().size(), 1u);
    EXPECT_EQ(scriptMessageBoxes()[0].caption, "Error") << "a box without caption shows the system's";
    EXPECT_TRUE(scriptMessageBoxes()[0].noCaption);
    EXPECT_EQ(countCalls("DefWindowProcA"), 1) << "the box's loop dispatched what came before the quit";
    EXPECT_EQ(pollLL(1), POLL_QUIT);
    // The poll dispatches the message left over, so the count rises from 1 to 2.
    EXPECT_EQ(countCalls("DefWindowProcA"), 2);
}

TEST_F(Input, KeyboardReadResultIsNotLookedAt)
{
    scriptFailCall("keyboard.GetDeviceState", DIERR_INPUTLOST);
    // Queued so that the check below can tell a poll that goes on after the failed keyboard read
    // from one that stops there.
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
        // Stored in 16 bits, a cursor at 70000 becomes 70000 - 65536 = 4464, and one at -40000
        // becomes -40000 + 65536 = 25536. The data of a motion record is not used: it only makes
        // the poll read the cursor.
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
        // Opened anew for each row, so that buttons and tracked position do not carry over from
        // the row before.
        ASSERT_NO_FATAL_FAILURE(openProgramWindow());
        for (const Record& record : c.records)
            scriptMouseRecord(record.offset, record.data);
        // Rows without motion put the cursor away from (151, 150), so a poll that read it without
        // need would show.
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
    // One record a poll. The third poll sees the button go from down to up and reports 1, the
    // fourth finds it up before and after and reports 0, and the sixth reports 1 again.
    const DWORD presses[] = {0x80, 0x80, 0, 0, 0x80, 0};
    for (DWORD data : presses) {
        scriptMouseRecord(DIMOFS_BUTTON0, data);
        pollLL(1);
        released.push_back(buttonReleased(BTN_PRIMARY));
    }
    // No record this time: the release seen by the poll before has to end even when the mouse
    // reports nothing new.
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
    // Fifteen records, down for even i and up for odd i. The last, i = 16, leaves the secondary
    // button down.
    for (int i = 2; i <= 16; ++i)
        scriptMouseRecord(DIMOFS_BUTTON1, i % 2 == 0 ? 0x80 : 0);
    scriptMouseRecord(DIMOFS_BUTTON0, 0x80);

    // The single read takes the first record along with the overflow and stops there. That record
    // pressed the primary button, and the press is lost.
    pollLL(1);
    EXPECT_EQ(countCalls("mouse.GetDeviceData"), 1);
    EXPECT_EQ(inputState.buttons, 0) << "the record that came with the overflow was looked at";

    scriptClearCallLog();
    pollLL(1);
    EXPECT_EQ(countCalls("mouse.GetDeviceData"), 16) << "15 records and the empty read";
    // Neither primary press is left: the first went with the overflow and the 17th record was
    // never stored.
    EXPECT_EQ(inputState.buttons, BTN_SECONDARY);
}

TEST_F(Input, LostInputIsAcquiredOnceAndOtherErrorsCallNothing)
{
    scriptLoseMouse();
    scriptMouseRecord(DIMOFS_BUTTON0, 0x80); // lost: never buffered
    // The lost input is answered with one Acquire, and the reading is left to the next poll.
    pollLL(1);
    EXPECT_EQ(countCalls("mouse.Acquire"), 1);
    EXPECT_EQ(inputState.buttons, 0);

    scriptClearCallLog();
    scriptMouseRecord(DIMOFS_BUTTON0, 0x80);
    pollLL(1);
    EXPECT_EQ(countCalls("mouse.Acquire"), 0);
    EXPECT_EQ(inputState.buttons, BTN_PRIMARY) << "the mouse reads again after the Acquire";

    // The log is not cleared after opening here, so the one Acquire counted below is the one from
    // the setup. The single GetDeviceData shows that an error ends the read at once.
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
    // A device given up on purpose reports that it is not acquired, not that input was lost, and
    // the poll answers only the latter with an Acquire.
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
    // Losing the focus takes the mouse away, so this read reports lost input and the poll tries
    // one Acquire.
    pollLL(1);
    EXPECT_EQ(countCalls("mouse.Acquire"), 1);
    scriptSetKey(DIK_7, true);
    pollLL(1);
    EXPECT_EQ(inputState.keyState[DIK_7], 0x80);
    EXPECT_EQ(countCalls("keyboard.Acquire"), 0);
}

TEST_F(Input, StartsWithThePointerJustRightOfTheMiddle)
{
    // Relative to the middle of the window: 151 - 150 = 1. A target of -1 means that none is set.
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
    // A shift rounds down: 301 gives 150 and 299 gives 149, so 151 reads as 1 and 2. For -3 the
    // shift gives -2 and the query 2, where a division would give -1 and 1.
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
    // The answer is the bits asked for, so the primary button, also down, does not show in it.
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
    // Half the size plus the offset, with both edges allowed: 150 + 150 = 300 is kept, 301 is not,
    // yet it fits when the width is 301. One coordinate outside cancels both. In the last row
    // 20000 + 12767 = 32767 just fits in 16 bits.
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
        // Neither a valid result here nor the cancelled value, so a coordinate left unwritten
        // would show.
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
    // Window corner plus half the size plus offset: 100 + 150 + 32767 = 33017, past what 16 bits
    // hold. The height of 301 halves to 150 as well, so both axes start from 250.
    const Case cases[] = {{0, 0, 250, 250}, {-250, -250, 0, 0}, {32767, -32768, 33017, -32518}};
    for (const Case& c : cases) {
        warpPointer(c.dx, c.dy);
        EXPECT_EQ(scriptCursor().x, c.x);
        EXPECT_EQ(scriptCursor().y, c.y);
    }
}

TEST_F(Input, PollHoldsThePointerOnItsTarget)
{
    // 150 + 20 = 170 and 150 - 30 = 120, the values the polls below have to come back to.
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
    // The record makes the poll read the cursor at (500, 500), which is not the target, so it
    // warps to the window's corner plus the target.
    pollLL(1);
    EXPECT_EQ(countCalls("SetCursorPos"), 1);
    EXPECT_EQ(scriptCursor().x, 100 + 170);
    EXPECT_EQ(scriptCursor().y, 100 + 120);

    pollLL(1);
    EXPECT_EQ(inputState.mouseX, 170) << "the next poll starts from the target again";
    EXPECT_EQ(countCalls("SetCursorPos"), 1);
}

} // namespace
