// The number entry screen, frame by frame on the scripted backend.
#include "app/entry.h"

#include "host/script/script.h"
#include "platform/input.h"
#include "testkit/scripted_keys.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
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

// Each press as a key held for two polls, then one without, then time for
// the slide.
std::vector<KeyStep> typed(std::initializer_list<int> presses)
{
    std::vector<KeyStep> keys;
    for (int dik : presses)
        keys.push_back(hold(dik)), keys.push_back(none());
    keys.push_back(none(60));
    return keys;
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
    std::vector<KeyStep> keys = typed({DIK_1, DIK_2, DIK_3, DIK_4, DIK_5, DIK_6, DIK_7, DIK_8, DIK_9, DIK_0});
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

// Keys, and a quit message, and what the screen ends with. Unless a quit
// ends it first, the screen ends when the slide after Enter runs out.
TEST_F(EntryScreen, TextsAndTheNumbersTheyGive)
{
    // When a quit message comes: not at all, queued before the screen starts,
    // or (0 and up) posted by that poll's keyboard read.
    constexpr int NO_QUIT = -2, QUIT_QUEUED = -1;
    // One frame's text and character count, looked at on its own.
    struct Peek {
        size_t frame;
        const char* text;
        int count;
    };
    struct Case {
        const char* name;
        std::vector<KeyStep> keys;
        int quit;
        std::optional<Peek> peek;
        const char* text; // the last frame's
        int32_t number;
    };
    const Case cases[] = {
        {"enter on an empty text appends a point", typed({DIK_RETURN, DIK_RETURN}), NO_QUIT, {}, ".", 0},
        {"minus first", typed({DIK_A, DIK_4, DIK_2, DIK_RETURN}), NO_QUIT, {}, "-42", -42},
        {"keypad minus first", typed({DIK_SUBTRACT, DIK_9, DIK_RETURN}), NO_QUIT, {}, "-9", -9},
        {"minus later stops the number", typed({DIK_1, DIK_2, DIK_A, DIK_3, DIK_RETURN}), NO_QUIT, {}, "12-3", 12},
        {"minus after minus", typed({DIK_A, DIK_A, DIK_5, DIK_RETURN}), NO_QUIT, {}, "--5", 0},
        {"the largest number", typed({DIK_9, DIK_9, DIK_9, DIK_9, DIK_9, DIK_9, DIK_9, DIK_9, DIK_9, DIK_RETURN}),
         NO_QUIT, {}, "999999999", 999999999},
        {"the smallest number", typed({DIK_A, DIK_9, DIK_9, DIK_9, DIK_9, DIK_9, DIK_9, DIK_9, DIK_9, DIK_RETURN}),
         NO_QUIT, {}, "-99999999", -99999999},
        {"a full text ignores more",
         typed({DIK_1, DIK_1, DIK_1, DIK_1, DIK_1, DIK_1, DIK_1, DIK_1, DIK_1, DIK_2, DIK_A, DIK_RETURN}), NO_QUIT, {},
         "111111111", 111111111},
        {"Escape has no effect", typed({DIK_ESCAPE, DIK_6, DIK_ESCAPE, DIK_RETURN}), NO_QUIT, {}, "6", 6},
        // The previous frame's key starts as the 0: a 0 held from the start
        // reads as still held, any other key as a press.
        {"a 0 held from the start is not taken until pressed again",
         {hold(DIK_0, 5), none(), hold(DIK_0), none(), hold(DIK_7), none(), hold(DIK_RETURN), none(60)}, NO_QUIT,
         Peek{3, "", 0}, "07", 7},
        {"a digit held from the start is taken", {hold(DIK_NUMPAD4, 5), none(), hold(DIK_RETURN), none(60)}, NO_QUIT,
         Peek{0, "4", 1}, "4", 4},
        {"a quit queued at the start is ignored", typed({DIK_3, DIK_1, DIK_RETURN}), QUIT_QUEUED, {}, "31", 31},
        {"a later quit submits the text so far", {hold(DIK_3), none(), hold(DIK_1), none(10)}, 8, {}, "31", 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openProgramWindow();
        if (c.quit == QUIT_QUEUED)
            scriptPostQuit();
        EntryRun run = runEntry(c.keys, [&c](int poll) {
            if (poll == c.quit)
                scriptPostQuit();
        });
        if (run.frames.empty()) {
            ADD_FAILURE() << "no frame was drawn";
            continue;
        }
        const Frame& last = run.frames.back();
        EXPECT_EQ(last.text, c.text);
        EXPECT_EQ(run.number, c.number);
        if (c.peek && c.peek->frame >= run.frames.size()) {
            ADD_FAILURE() << "frame " << c.peek->frame << " was not drawn";
        } else if (c.peek) {
            EXPECT_EQ(run.frames[c.peek->frame].text, c.peek->text) << "frame " << c.peek->frame;
            EXPECT_EQ(run.frames[c.peek->frame].count, c.peek->count) << "frame " << c.peek->frame;
        }
        if (c.quit >= 0) {
            // The poll after the one that posts the quit sees it, and its
            // frame is not drawn.
            EXPECT_EQ(run.frames.size(), size_t(c.quit));
        } else {
            // The slide ran out: every slot is at rest.
            for (int slot = 0; slot < ENTRY_SLOTS; ++slot)
                EXPECT_EQ(last.state[slot], SLOT_IDLE) << "slot " << slot;
        }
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

// Keys that come during the slide after Enter, or an Enter that cuts a
// removal short: the slide ends the screen 51 frames after the last Enter.
TEST_F(EntryScreen, SlideEndsTheScreenFiftyOneFramesAfterTheLastEnter)
{
    // A slot's state, and its t where given, a number of frames after the
    // slide's first.
    struct Probe {
        int after;
        int slot;
        uint8_t state;
        std::optional<float> t;
    };
    struct Case {
        const char* name;
        std::vector<KeyStep> keys;
        std::optional<Probe> probe;
        int frames;  // from the slide's first frame to the screen's last
        int longest; // the most characters a frame holds
        int32_t number;
    };
    // With one character, a Backspace on it during the slide and digits
    // after would take every slot out of the slide if the digits were
    // appended behind the removal; they are used up, so the slide ends.
    std::vector<KeyStep> backspaceThenDigits = {hold(DIK_5), none(60), hold(DIK_RETURN), none(), hold(DIK_BACK),
                                                none()};
    for (int dik : {DIK_1, DIK_2, DIK_3, DIK_4, DIK_5, DIK_6, DIK_7, DIK_8})
        backspaceThenDigits.push_back(hold(dik, 1)), backspaceThenDigits.push_back(none());
    backspaceThenDigits.push_back(none(100));
    const Case cases[] = {
        {"Enter during a removal cancels it and submits the character",
         {hold(DIK_5), none(), hold(DIK_6), none(60), hold(DIK_BACK), none(5), hold(DIK_RETURN), none(60)},
         Probe{0, 1, SLOT_SUBMIT, {}}, 51, 2, 56},
        // The second Enter comes 22 frames after the first and restarts
        // every slot at t = 0.
        {"Enter again during the slide restarts it",
         {hold(DIK_8), none(60), hold(DIK_RETURN), none(20), hold(DIK_RETURN), none(80)},
         Probe{22, 0, SLOT_SUBMIT, 0.02f}, 22 + 51, 1, 8},
        {"a character typed during the slide flies in, is submitted, and the other slots' slide ends the screen",
         {hold(DIK_4), none(60), hold(DIK_RETURN), none(), hold(DIK_2), none(80)}, Probe{3, 1, SLOT_APPEAR, {}}, 51,
         2, 42},
        {"Backspace during the slide does not stop it, and the slide ends before the removal",
         {hold(DIK_5), none(), hold(DIK_6), none(60), hold(DIK_RETURN), none(), hold(DIK_BACK), none(80)},
         Probe{3, 1, SLOT_REMOVE, {}}, 51, 2, 56},
        {"one character's slide still ends when a Backspace and digits follow", backspaceThenDigits, {}, 51, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openProgramWindow();
        EntryRun run = runEntry(c.keys);
        const int slide = firstFrameWith(run, 0, SLOT_SUBMIT);
        if (slide <= 0) {
            ADD_FAILURE() << "no frame after the first began the slide";
            continue;
        }
        const size_t at = c.probe ? size_t(slide + c.probe->after) : 0;
        if (c.probe && at >= run.frames.size()) {
            ADD_FAILURE() << "frame " << at << " was not drawn";
        } else if (c.probe) {
            EXPECT_EQ(run.frames[at].state[c.probe->slot], c.probe->state) << "slot " << c.probe->slot;
            if (c.probe->t) {
                EXPECT_EQ(run.frames[at].t[c.probe->slot], *c.probe->t) << "slot " << c.probe->slot;
            }
        }
        EXPECT_EQ(run.frames.size(), size_t(slide + c.frames));
        int longest = 0;
        for (const Frame& frame : run.frames)
            longest = std::max(longest, frame.count);
        EXPECT_EQ(longest, c.longest);
        EXPECT_EQ(run.number, c.number);
    }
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
    // Digits from 1 on (1 to 9, then 0) tapped before one poll, and Enter.
    auto burst = [&tap, &join](int poll, int digits) {
        std::vector<Event> events;
        for (int i = 0; i < digits; ++i)
            events = join({events, tap(poll, DIK_1 + i % 10)});
        return join({events, tap(poll, DIK_RETURN)});
    };
    // Each digit from 1 to 9 goes down in the frame where the one before it
    // comes up, as keys typed a little slower than the frames come.
    std::vector<Event> overlapping;
    for (int i = 0; i < 9; ++i)
        overlapping = join({overlapping, {{3 + i, DIK_1 + i, true}, {4 + i, DIK_1 + i, false}}});
    overlapping = join({overlapping, tap(14, DIK_RETURN)});
    struct Case {
        const char* what;
        std::vector<Event> events;
        int32_t number;
    };
    const std::vector<Case> cases = {
        {"each digit down in the frame its predecessor comes up", overlapping, 123456789},
        {"nine digits and Enter within one frame", burst(3, 9), 123456789},
        {"300 digits and Enter within one frame give the first nine", burst(3, 300), 123456789},
        {"a down-down-up-up overlap",
         join({{{3, DIK_1, true}, {3, DIK_2, true}, {3, DIK_1, false}, {3, DIK_2, false}}, tap(9, DIK_RETURN)}), 12},
        {"one digit twice and another within one frame", join({tap(3, DIK_1), tap(3, DIK_1), tap(3, DIK_2), tap(9, DIK_RETURN)}),
         112},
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
