// The number entry screen, frame by frame on the scripted backend.
#include "app/entry.h"

#include "host/script/script.h"
#include "platform/input.h"
#include "tests/support/keys.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The entry screen's state as a frame presented it.
struct Frame {
    std::string text;
    int count;
    uint8_t state[ENTRY_SLOTS];
    float t[ENTRY_SLOTS];
    Vec3 pos[ENTRY_SLOTS];
};

struct EntryRun {
    int32_t number;
    std::vector<Frame> frames; // frames[k] is the frame of poll k + 1
};

// Runs the screen with the scripted keys. Poll 0 is the screen's first,
// ignored poll; poll k (k >= 1) belongs to frames[k - 1]. A screen that runs
// on past `maxFrames` is stopped by a quit message, and the test fails.
EntryRun runEntry(std::vector<KeyStep> keys, std::function<void(int poll)> onPoll = {}, int maxFrames = 1000)
{
    EntryRun run;
    scriptKeys(std::move(keys), [&run, onPoll, maxFrames](int poll) {
        if (onPoll)
            onPoll(poll);
        if (poll == maxFrames) {
            ADD_FAILURE() << "the entry screen ran past " << maxFrames << " frames";
            scriptPostQuit();
        }
    });
    scriptOnCall("SwapBuffers", [&run]() {
        Frame frame;
        frame.text = entry.text;
        frame.count = entry.count;
        for (int slot = 0; slot < ENTRY_SLOTS; ++slot) {
            frame.state[slot] = entrySlots.state[slot];
            frame.t[slot] = entrySlots.t[slot];
            frame.pos[slot] = entrySlots.pos[slot];
        }
        run.frames.push_back(frame);
    });
    run.number = enterNumber();
    scriptOnCall("SwapBuffers", {});
    return run;
}

// The index of the first frame from `from` on whose slot is in `state`, or -1.
int firstFrameWith(const EntryRun& run, int slot, uint8_t state, size_t from = 0)
{
    for (size_t k = from; k < run.frames.size(); ++k) {
        if (run.frames[k].state[slot] == state)
            return int(k);
    }
    return -1;
}

class EntryScreen : public testing::Test {
protected:
    void SetUp() override { openProgramWindow(); }
};

TEST(ReadKeyCode, TableInOrder)
{
    uint8_t keys[256] = {};
    inputState.keyState = keys;
    struct Case {
        std::vector<int> down;
        int code;
    };
    const Case cases[] = {
        {{}, KEY_NONE},
        {{DIK_0}, 0}, {{DIK_NUMPAD0}, 0}, {{DIK_1}, 1}, {{DIK_NUMPAD1}, 1}, {{DIK_2}, 2}, {{DIK_NUMPAD2}, 2},
        {{DIK_3}, 3}, {{DIK_NUMPAD3}, 3}, {{DIK_4}, 4}, {{DIK_NUMPAD4}, 4}, {{DIK_5}, 5}, {{DIK_NUMPAD5}, 5},
        {{DIK_6}, 6}, {{DIK_NUMPAD6}, 6}, {{DIK_7}, 7}, {{DIK_NUMPAD7}, 7}, {{DIK_8}, 8}, {{DIK_NUMPAD8}, 8},
        {{DIK_9}, 9}, {{DIK_NUMPAD9}, 9},
        {{DIK_BACK}, KEY_BACK},
        {{DIK_RETURN}, KEY_ENTER}, {{DIK_NUMPADENTER}, KEY_ENTER},
        {{DIK_A}, KEY_MINUS}, {{DIK_SUBTRACT}, KEY_MINUS},
        // The minus key itself and the rest of the keyboard give nothing.
        {{DIK_MINUS}, KEY_NONE}, {{DIK_ESCAPE}, KEY_NONE}, {{0x1F /* S */}, KEY_NONE},
        // The first row of the table with a key down decides.
        {{DIK_9, DIK_0}, 0}, {{DIK_NUMPAD7, DIK_3}, 3}, {{DIK_BACK, DIK_9}, 9},
        {{DIK_RETURN, DIK_BACK}, KEY_BACK}, {{DIK_A, DIK_NUMPADENTER}, KEY_ENTER},
        {{DIK_SUBTRACT, DIK_MINUS}, KEY_MINUS},
    };
    for (const Case& c : cases) {
        for (uint8_t& k : keys)
            k = 0;
        for (int key : c.down)
            keys[key] = 0x80;
        EXPECT_EQ(readKeyCode(), c.code) << "first key " << (c.down.empty() ? -1 : c.down[0]);
    }
    // Only bit 0x80 means down.
    for (uint8_t& k : keys)
        k = 0;
    keys[DIK_5] = 0x7F;
    EXPECT_EQ(readKeyCode(), KEY_NONE);
    inputState.keyState = nullptr;
}

TEST(EaseOut, Curve)
{
    EXPECT_EQ(easeOut(0.0f), 0.0f);
    EXPECT_EQ(easeOut(1.0f), 1.0f);
    EXPECT_EQ(easeOut(0.5f), 0.75f);
    EXPECT_EQ(easeOut(0.9999996f), 1.0f);
}

TEST_F(EntryScreen, HeldKeyActsOnceAndItsGlyphFliesIn)
{
    EntryRun run = runEntry({none(2), hold(DIK_2, 20), none(60), hold(DIK_RETURN), none(80)});
    EXPECT_EQ(run.number, 2);
    // Frame 0 (poll 1) has no key; frame 1 takes the 2.
    const Frame& first = run.frames[1];
    EXPECT_EQ(first.text, "2");
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(first.state[0], SLOT_APPEAR);
    EXPECT_EQ(first.pos[0].x, 0.0f);
    EXPECT_EQ(first.pos[0].y, -0.25f);
    EXPECT_EQ(first.pos[0].z, 0.0f);
    // 51 frames of flight: the 51st step ends it.
    EXPECT_EQ(firstFrameWith(run, 0, SLOT_IDLE, 1), 51);
    const Frame& rest = run.frames[51];
    EXPECT_EQ(rest.t[0], 0.0f);
    EXPECT_EQ(rest.pos[0].x, 0.0f);
    EXPECT_EQ(rest.pos[0].y, 0.75f);
    EXPECT_EQ(rest.pos[0].z, -0.9999996f);
    for (const Frame& frame : run.frames)
        EXPECT_LE(frame.count, 1) << "a held key acted twice";
}

TEST_F(EntryScreen, GlyphsRestOnTheirColumns)
{
    std::vector<KeyStep> keys;
    for (int dik : {DIK_1, DIK_2, DIK_3, DIK_4, DIK_5, DIK_6, DIK_7, DIK_8, DIK_9, DIK_0})
        keys.push_back(hold(dik)), keys.push_back(none());
    keys.push_back(none(60));
    keys.push_back(hold(DIK_NUMPADENTER));
    keys.push_back(none(60));
    EntryRun run = runEntry(keys);
    EXPECT_EQ(run.number, 123456789) << "the tenth key found the text full";
    // Before the Enter every slot rests at 0.21 x index, 0.75.
    const int enterFrame = firstFrameWith(run, 0, SLOT_SUBMIT);
    ASSERT_GT(enterFrame, 0);
    const Frame& rest = run.frames[size_t(enterFrame - 1)];
    EXPECT_EQ(rest.text, "123456789");
    for (int slot = 0; slot < ENTRY_SLOTS; ++slot) {
        EXPECT_EQ(rest.state[slot], SLOT_IDLE);
        EXPECT_EQ(rest.pos[slot].x, 0.21f * float(slot)) << "slot " << slot;
        EXPECT_EQ(rest.pos[slot].y, 0.75f);
        EXPECT_EQ(rest.pos[slot].z, -0.9999996f);
    }
    EXPECT_EQ(rest.pos[8].x, 1.68f);
    // The slide moves x only, to 1, in 51 frames, and the screen ends with it.
    EXPECT_EQ(run.frames.size(), size_t(enterFrame + 51));
    const Frame& last = run.frames.back();
    for (int slot = 0; slot < ENTRY_SLOTS; ++slot) {
        EXPECT_EQ(last.state[slot], SLOT_IDLE);
        EXPECT_NEAR(last.pos[slot].x, 1.0f, 1e-6f) << "slot " << slot;
        EXPECT_EQ(last.pos[slot].y, 0.75f);
        EXPECT_EQ(last.pos[slot].z, -0.9999996f);
    }
}

TEST_F(EntryScreen, ZeroHeldFromTheStartIsIgnoredUntilPressedAgain)
{
    EntryRun run = runEntry({hold(DIK_0, 5), none(), hold(DIK_0), none(), hold(DIK_7), none(),
                             hold(DIK_RETURN), none(60)});
    EXPECT_EQ(run.frames[3].count, 0) << "the 0 held from the start was taken";
    EXPECT_EQ(run.number, 7);
    EXPECT_EQ(run.frames.back().text, "07");
}

TEST_F(EntryScreen, DigitHeldFromTheStartIsTaken)
{
    EntryRun run = runEntry({hold(DIK_NUMPAD4, 5), none(), hold(DIK_RETURN), none(60)});
    EXPECT_EQ(run.frames[0].text, "4");
    EXPECT_EQ(run.number, 4);
}

TEST_F(EntryScreen, TextsAndTheNumbersTheyGive)
{
    struct Case {
        const char* name;
        std::vector<int> presses;
        const char* text;
        int32_t number;
    };
    const Case cases[] = {
        {"enter on an empty text appends a point", {DIK_RETURN, DIK_RETURN}, ".", 0},
        {"minus first", {DIK_A, DIK_4, DIK_2, DIK_RETURN}, "-42", -42},
        {"keypad minus first", {DIK_SUBTRACT, DIK_9, DIK_RETURN}, "-9", -9},
        {"minus later stops the number", {DIK_1, DIK_2, DIK_A, DIK_3, DIK_RETURN}, "12-3", 12},
        {"minus after minus", {DIK_A, DIK_A, DIK_5, DIK_RETURN}, "--5", 0},
        {"the largest number", {DIK_9, DIK_9, DIK_9, DIK_9, DIK_9, DIK_9, DIK_9, DIK_9, DIK_9, DIK_RETURN},
         "999999999", 999999999},
        {"the smallest number", {DIK_A, DIK_9, DIK_9, DIK_9, DIK_9, DIK_9, DIK_9, DIK_9, DIK_9, DIK_RETURN},
         "-99999999", -99999999},
        {"a full text ignores more", {DIK_1, DIK_1, DIK_1, DIK_1, DIK_1, DIK_1, DIK_1, DIK_1, DIK_1, DIK_2, DIK_A,
                                      DIK_RETURN},
         "111111111", 111111111},
    };
    for (const Case& c : cases) {
        openProgramWindow();
        std::vector<KeyStep> keys;
        for (int dik : c.presses)
            keys.push_back(hold(dik)), keys.push_back(none());
        keys.push_back(none(60));
        EntryRun run = runEntry(keys);
        EXPECT_EQ(run.frames.back().text, c.text) << c.name;
        EXPECT_EQ(run.number, c.number) << c.name;
    }
}

TEST_F(EntryScreen, SecondBackspaceDuringARemovalDoesNothing)
{
    EntryRun run = runEntry({hold(DIK_1), none(), hold(DIK_2), none(60), hold(DIK_BACK), none(5), hold(DIK_BACK),
                             none(60), hold(DIK_RETURN), none(60)});
    const int removal = firstFrameWith(run, 1, SLOT_REMOVE);
    ASSERT_GT(removal, 0);
    EXPECT_EQ(run.frames[size_t(removal)].t[1], 1.0f - 0.02f);
    EXPECT_EQ(run.frames[size_t(removal)].text, "12") << "the text shrinks only when the glyph is gone";
    // The removal runs 51 frames and shortens the text by one, once.
    EXPECT_EQ(firstFrameWith(run, 1, SLOT_IDLE, size_t(removal)), removal + 50);
    EXPECT_EQ(run.frames[size_t(removal + 50)].text, "1");
    EXPECT_EQ(run.frames[size_t(removal + 50)].count, 1);
    EXPECT_EQ(firstFrameWith(run, 0, SLOT_REMOVE), -1) << "the second Backspace started another removal";
    EXPECT_EQ(run.number, 1);
}

TEST_F(EntryScreen, KeysTypedWhileTheLastGlyphFliesOutAreUsedUp)
{
    // Were the 3 appended, the end of the removal would cut it off and keep
    // the 2 out of sight in the text: the number submitted would not be the
    // number shown.
    EntryRun run = runEntry({hold(DIK_1), none(), hold(DIK_2), none(60), hold(DIK_BACK), none(5), hold(DIK_3),
                             none(5), hold(DIK_A), none(60), hold(DIK_3), none(), hold(DIK_RETURN), none(60)});
    const int removal = firstFrameWith(run, 1, SLOT_REMOVE);
    ASSERT_GT(removal, 0);
    for (int k = removal; k < removal + 50; ++k) {
        EXPECT_EQ(run.frames[size_t(k)].text, "12") << "frame " << k;
        EXPECT_EQ(run.frames[size_t(k)].count, 2) << "frame " << k;
    }
    EXPECT_EQ(run.frames[size_t(removal + 50)].text, "1");
    EXPECT_EQ(run.number, 13);
    EXPECT_EQ(run.frames.back().text, "13");
}

TEST_F(EntryScreen, EnterDuringARemovalSubmitsTheCharacter)
{
    EntryRun run = runEntry({hold(DIK_5), none(), hold(DIK_6), none(60), hold(DIK_BACK), none(5),
                             hold(DIK_RETURN), none(60)});
    const int slide = firstFrameWith(run, 0, SLOT_SUBMIT);
    ASSERT_GT(slide, 0);
    EXPECT_EQ(run.frames[size_t(slide)].state[1], SLOT_SUBMIT) << "the removal was not cancelled";
    EXPECT_EQ(run.number, 56);
    EXPECT_EQ(run.frames.size(), size_t(slide + 51));
}

TEST_F(EntryScreen, EnterAgainDuringTheSlideRestartsIt)
{
    EntryRun run = runEntry({hold(DIK_8), none(60), hold(DIK_RETURN), none(20), hold(DIK_RETURN), none(80)});
    const int slide = firstFrameWith(run, 0, SLOT_SUBMIT);
    ASSERT_GT(slide, 0);
    // The second Enter comes 22 frames after the first and restarts every
    // slot at t = 0; the screen ends 51 frames after it.
    EXPECT_EQ(run.frames[size_t(slide + 22)].t[0], 0.02f);
    EXPECT_EQ(run.frames.size(), size_t(slide + 22 + 51));
    EXPECT_EQ(run.number, 8);
}

TEST_F(EntryScreen, CharactersTypedDuringTheSlideAreSubmitted)
{
    EntryRun run = runEntry({hold(DIK_4), none(60), hold(DIK_RETURN), none(), hold(DIK_2), none(80)});
    const int slide = firstFrameWith(run, 0, SLOT_SUBMIT);
    ASSERT_GT(slide, 0);
    EXPECT_EQ(run.frames[size_t(slide + 3)].state[1], SLOT_APPEAR);
    EXPECT_EQ(run.frames.size(), size_t(slide + 51)) << "the other slots' slide ends the screen";
    EXPECT_EQ(run.number, 42);
}

TEST_F(EntryScreen, BackspaceDuringTheSlideDoesNotStopIt)
{
    EntryRun run = runEntry({hold(DIK_5), none(), hold(DIK_6), none(60), hold(DIK_RETURN), none(), hold(DIK_BACK),
                             none(80)});
    const int slide = firstFrameWith(run, 0, SLOT_SUBMIT);
    ASSERT_GT(slide, 0);
    EXPECT_EQ(run.frames[size_t(slide + 3)].state[1], SLOT_REMOVE);
    EXPECT_EQ(run.frames.size(), size_t(slide + 51));
    EXPECT_EQ(run.number, 56) << "the slide ends before the removal";
}

TEST_F(EntryScreen, OneCharacterSlideStillEndsWhenKeysFollow)
{
    // With one character, a Backspace on it during the slide and digits
    // after would take every slot out of the slide if the digits were
    // appended behind the removal; they are used up, so the slide ends.
    std::vector<KeyStep> keys = {hold(DIK_5), none(60), hold(DIK_RETURN), none(), hold(DIK_BACK), none()};
    for (int dik : {DIK_1, DIK_2, DIK_3, DIK_4, DIK_5, DIK_6, DIK_7, DIK_8})
        keys.push_back(hold(dik, 1)), keys.push_back(none());
    keys.push_back(none(100));
    EntryRun run = runEntry(keys);
    const int slide = firstFrameWith(run, 0, SLOT_SUBMIT);
    ASSERT_GT(slide, 0);
    EXPECT_EQ(run.frames.size(), size_t(slide + 51));
    EXPECT_EQ(run.number, 5);
    for (const Frame& frame : run.frames)
        EXPECT_LE(frame.count, 1);
}

TEST_F(EntryScreen, QuitQueuedAtTheStartIsIgnored)
{
    scriptPostQuit();
    EntryRun run = runEntry({hold(DIK_3), none(), hold(DIK_1), none(), hold(DIK_RETURN), none(60)});
    EXPECT_EQ(run.number, 31);
    EXPECT_EQ(run.frames.back().state[0], SLOT_IDLE);
}

TEST_F(EntryScreen, LaterQuitSubmitsTheTextSoFar)
{
    EntryRun run = runEntry({hold(DIK_3), none(), hold(DIK_1), none(10)}, [](int poll) {
        if (poll == 8)
            scriptPostQuit();
    });
    EXPECT_EQ(run.number, 31);
    // The quit is seen by the poll of the ninth frame, which is not drawn.
    EXPECT_EQ(run.frames.size(), 8u);
}

TEST_F(EntryScreen, EscapeHasNoEffect)
{
    EntryRun run = runEntry({hold(DIK_ESCAPE), none(), hold(DIK_6), none(), hold(DIK_ESCAPE), none(),
                             hold(DIK_RETURN), none(60)});
    EXPECT_EQ(run.number, 6);
}

// Keys as window-system events, some pressed and released within one frame,
// as remote desktops and fast typists send them.
TEST_F(EntryScreen, PressesOverWithinOneFrameAreTyped)
{
    struct Event {
        int poll; // the poll that the event comes before
        int dik;
        bool down;
    };
    auto tap = [](int poll, int dik) { return std::vector<Event>{{poll, dik, true}, {poll, dik, false}}; };
    auto join = [](std::initializer_list<std::vector<Event>> parts) {
        std::vector<Event> events;
        for (const std::vector<Event>& part : parts)
            events.insert(events.end(), part.begin(), part.end());
        return events;
    };
    struct Case {
        const char* what;
        std::vector<Event> events;
        int32_t number;
    };
    const std::vector<Case> cases = {
        {"one tap a frame", join({tap(3, DIK_2), tap(6, DIK_6), tap(9, DIK_RETURN)}), 26},
        {"two digits within one frame, in their order", join({tap(3, DIK_6), tap(3, DIK_2), tap(9, DIK_RETURN)}), 62},
        {"one digit twice within one frame", join({tap(3, DIK_7), tap(3, DIK_7), tap(9, DIK_RETURN)}), 77},
        {"a tap in the frame after the same digit's tap", join({tap(3, DIK_4), tap(4, DIK_4), tap(9, DIK_RETURN)}), 44},
        {"a held key, repeating, still acts once",
         join({{{3, DIK_5, true}, {10, DIK_5, true}, {20, DIK_5, true}, {40, DIK_5, false}}, tap(45, DIK_RETURN)}),
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetProgramState();
        openProgramWindow();
        int poll = 0;
        scriptOnCall(keyboardReadCall, [&poll, &c]() {
            for (const Event& event : c.events)
                if (event.poll == poll)
                    scriptKeyEvent(event.dik, event.down);
            if (++poll == 1000) {
                ADD_FAILURE() << "the entry screen ran past 1000 frames";
                scriptPostQuit();
            }
        });
        EXPECT_EQ(enterNumber(), c.number);
    }
}

} // namespace
