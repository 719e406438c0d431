// The input layer's keyboard against the scripted host: the state a poll
// reads, and every press kept in order, a frame each, through taps, bursts
// past the bound and random typing.
#include "platform/input.h"
#include "platform/glwindow.h"

#include "host/script/script.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

class Keyboard : public testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openProgramWindow()); }
    void TearDown() override { resetProgramState(); }
};

TEST_F(Keyboard, KeyStateIsWhatIsDownAtThePoll)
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

TEST_F(Keyboard, EveryPressReachesAPollEvenWhenReleasedBeforeIt)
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
TEST_F(Keyboard, BurstsKeepTheirOrderAndPastTheBoundOnlyOtherKeysGo)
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
TEST_F(Keyboard, RandomTypingArrivesPressForPressInOrder)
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

TEST_F(Keyboard, FocusLossDropsTheTapsNotYetRead)
{
    scriptKeyEvent(DIK_2, true);
    scriptKeyEvent(DIK_2, false);
    scriptSetFocus(false);
    pollLL(1);
    EXPECT_EQ(inputState.keyState[DIK_2], 0);
}

} // namespace
