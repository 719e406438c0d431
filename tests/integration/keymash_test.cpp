// The entry screen under a long run of random keyboard states: whatever is
// held, pressed or released, every presented frame keeps the text and the
// slots consistent, and each run of the screen returns the number its text
// reads as. The key sequence comes from a fixed seed, so a failure repeats.
#include "app/entry.h"

#include "host/script/script.h"
#include "platform/glwindow.h"
#include "testkit/scripted_keys.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int FRAMES = 100000;

// The keys the screen reads, by what they do, and a few it must ignore (the
// minus key proper, Escape, a letter).
const int digitKeys[] = {DIK_0,       DIK_1,       DIK_2,       DIK_3,       DIK_4,       DIK_5,       DIK_6,
                         DIK_7,       DIK_8,       DIK_9,       DIK_NUMPAD0, DIK_NUMPAD1, DIK_NUMPAD2, DIK_NUMPAD3,
                         DIK_NUMPAD4, DIK_NUMPAD5, DIK_NUMPAD6, DIK_NUMPAD7, DIK_NUMPAD8, DIK_NUMPAD9};
const int enterKeys[] = {DIK_RETURN, DIK_NUMPADENTER};
const int minusKeys[] = {DIK_A, DIK_SUBTRACT};
const int ignoredKeys[] = {DIK_MINUS, DIK_ESCAPE, 0x10 /* Q */};

// Random keyboard states, one per poll. Each state lasts a random number of
// polls, mostly a few (so that keys land while animations run), sometimes
// long enough for every animation to end. A state is no key, one key, or
// several at once (the first in the screen's table order wins).
class KeyMasher {
public:
    explicit KeyMasher(unsigned seed) : random(seed) {}

    void nextPoll()
    {
        if (hold > 0) {
            --hold;
        } else if (!burst.empty()) {
            held = {burst.back()};
            burst.pop_back();
            hold = pick(2);
        } else if (pauseAfterBurst) {
            // About as long as an animation: the overlapping removals end
            // one after another around here.
            held.clear();
            pauseAfterBurst = false;
            hold = 40 + pick(20);
        } else {
            held.clear();
            const int kind = pick(100);
            if (kind < 20) {
                // Backspace and digits in turn, a poll or two each, so that
                // removals and appends overlap.
                for (int n = 2 + pick(6); n > 0; --n)
                    burst.push_back(n % 2 ? DIK_BACK : from(digitKeys));
                pauseAfterBurst = pick(2) == 0;
            } else {
                if (kind >= 40)
                    held.push_back(oneKey());
                if (kind >= 80)
                    held.push_back(oneKey());
                if (kind >= 95)
                    held.push_back(oneKey());
            }
            hold = pick(10) == 0 ? 20 + pick(50) : pick(8);
        }
        scriptReleaseAllKeys();
        for (int key : held)
            scriptSetKey(key, true);
    }

    // True once in about `n` calls.
    bool oneIn(int n) { return pick(n) == 0; }

private:
    int pick(int n) { return int(random() % unsigned(n)); }

    template <size_t N>
    int from(const int (&keys)[N])
    {
        return keys[pick(int(N))];
    }

    int oneKey()
    {
        const int kind = pick(100);
        if (kind < 45)
            return from(digitKeys);
        if (kind < 75)
            return DIK_BACK;
        if (kind < 83)
            return from(enterKeys);
        if (kind < 93)
            return from(minusKeys);
        return from(ignoredKeys);
    }

    std::mt19937 random;
    std::vector<int> held;
    std::vector<int> burst;
    bool pauseAfterBurst = false;
    int hold = 0;
};

bool isStateName(uint8_t state)
{
    return state == SLOT_IDLE || state == SLOT_APPEAR || state == SLOT_REMOVE || state == SLOT_SUBMIT;
}

// What must hold of every presented frame; empty when it does. `before` is
// the text of the previous frame of the same run of the screen.
std::string frameFault(const std::string& before)
{
    if (entry.count < 0 || entry.count > ENTRY_SLOTS)
        return "count " + std::to_string(entry.count);
    const size_t length = strnlen(entry.text, sizeof entry.text);
    if (length != size_t(entry.count))
        return "text of " + std::to_string(length) + " characters for count " + std::to_string(entry.count);
    for (int i = 0; i < entry.count; ++i) {
        const char c = entry.text[i];
        if (!((c >= '0' && c <= '9') || c == '-' || c == '.'))
            return "character " + std::to_string(int(c)) + " at " + std::to_string(i);
    }
    // A frame appends at most one character at the end, or cuts the end off.
    const std::string now(entry.text, length);
    if (now.size() > before.size() + 1 || now.compare(0, std::min(now.size(), before.size()), before, 0,
                                                      std::min(now.size(), before.size())) != 0)
        return "text went from \"" + before + "\" to \"" + now + "\"";
    for (int slot = 0; slot < ENTRY_SLOTS; ++slot) {
        const uint8_t state = entrySlots.state[slot];
        const float t = entrySlots.t[slot];
        const Vec3& p = entrySlots.pos[slot];
        if (!isStateName(state))
            return "slot " + std::to_string(slot) + " in state " + std::to_string(int(state));
        // A step that runs past the end of an animation puts t back to 0.
        if (!(t >= 0.0f && t <= 1.0f) || (state == SLOT_IDLE && t != 0.0f))
            return "slot " + std::to_string(slot) + " has t " + std::to_string(t);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return "slot " + std::to_string(slot) + " has no finite position";
    }
    return {};
}

TEST(KeyMash, EntryScreenStaysConsistentUnderRandomKeys)
{
    const unsigned seed = 20240517;
    SCOPED_TRACE("seed " + std::to_string(seed));
    // A small window: the frames are drawn as in the program, but nothing
    // here looks at their pixels, and a full-size frame on a software
    // renderer would cost most of the run.
    resetProgramState();
    ASSERT_EQ(createGLWindow("keymash", GLW_DOUBLEBUFFER | GLW_DEPTH, 100, 100, 16, 16), 0);
    loadTextureSetAndScene();

    KeyMasher masher(seed);
    int frames = 0;
    int runs = 0;
    int quits = 0;
    int longest = 0;
    std::string shown;
    std::string fault;
    scriptOnCall(keyboardReadCall, [&] {
        masher.nextPoll();
        // Now and then the screen is ended by a quit message instead.
        if (masher.oneIn(3000)) {
            scriptPostQuit();
            ++quits;
        }
    });
    scriptOnCall("SwapBuffers", [&] {
        ++frames;
        if (fault.empty()) {
            fault = frameFault(shown);
            if (!fault.empty())
                fault = "frame " + std::to_string(frames) + " (run " + std::to_string(runs) + "): " + fault;
        }
        shown.assign(entry.text, strnlen(entry.text, sizeof entry.text));
        longest = std::max(longest, entry.count);
    });

    while (frames < FRAMES && fault.empty()) {
        // A fresh screen, as a new process would start it.
        entrySlots = {};
        lastKey = 0;
        shown.clear();
        const int32_t number = enterNumber();
        ++runs;
        ASSERT_EQ(number, int32_t(std::atol(shown.c_str()))) << "run " << runs << ", text \"" << shown << "\"";
        ASSERT_STREQ(entry.text, shown.c_str()) << "the text changed after the last frame";
    }
    ASSERT_EQ(fault, "");
    // The mashing did reach the corners it is meant to.
    EXPECT_EQ(longest, ENTRY_SLOTS);
    EXPECT_GT(runs, 100);
    EXPECT_GT(quits, 0);
}

} // namespace
