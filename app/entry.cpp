#include "app/entry.h"

#include "gfx/texture.h"
#include "platform/clock.h"
#include "platform/glwindow.h"
#include "platform/input.h"

#include <cstdlib>

EntrySlotArrays entrySlots;
EntryText entry;
int lastKey = 0;

namespace {

struct KeyRow {
    int code;
    int keys[2]; // DirectInput key numbers; 0 where the row has only one
};

// Tested in this order; the first row with a key down decides.
const KeyRow keyRows[] = {
    {0, {DIK_0, DIK_NUMPAD0}},
    {1, {DIK_1, DIK_NUMPAD1}},
    {2, {DIK_2, DIK_NUMPAD2}},
    {3, {DIK_3, DIK_NUMPAD3}},
    {4, {DIK_4, DIK_NUMPAD4}},
    {5, {DIK_5, DIK_NUMPAD5}},
    {6, {DIK_6, DIK_NUMPAD6}},
    {7, {DIK_7, DIK_NUMPAD7}},
    {8, {DIK_8, DIK_NUMPAD8}},
    {9, {DIK_9, DIK_NUMPAD9}},
    {KEY_BACK, {DIK_BACK, 0}},
    {KEY_ENTER, {DIK_RETURN, DIK_NUMPADENTER}},
    // The minus sign sits on the A key, not on the minus key.
    {KEY_MINUS, {DIK_A, DIK_SUBTRACT}},
};

constexpr float SLOT_STEP = 0.02f;

void startSlot(int slot, uint8_t state, float t)
{
    entrySlots.state[slot] = state;
    entrySlots.t[slot] = t;
}

void appendCharacter(char c)
{
    entry.text[entry.count] = c;
    startSlot(entry.count, SLOT_APPEAR, 0.0f);
    ++entry.count;
}

// A key is acted on only when its code differs from the previous frame's.
void actOnKey(int key)
{
    if (key == lastKey)
        return;
    if (entry.count < ENTRY_SLOTS && entrySlots.state[entry.count] == SLOT_REMOVE)
        return;
    // While the last character flies out, a new one would take its place in
    // the text only to be cut off when the removal ends: appends wait.
    const bool removing = entry.count > 0 && entrySlots.state[entry.count - 1] == SLOT_REMOVE;

    if (key == KEY_BACK) {
        if (entry.count > 0 && !removing)
            startSlot(entry.count - 1, SLOT_REMOVE, 1.0f);
    } else if (key == KEY_MINUS && entry.count == 0) {
        appendCharacter('-');
    } else if (key == KEY_ENTER && entry.count > 0) {
        for (int slot = 0; slot < ENTRY_SLOTS; ++slot)
            startSlot(slot, SLOT_SUBMIT, 0.0f);
    } else if (key != KEY_NONE && entry.count < ENTRY_SLOTS && !removing) {
        // Also takes the minus key on a non-empty text ('-') and Enter on
        // an empty one ('.').
        appendCharacter(char('0' + key));
    }
}

void animateSlots()
{
    for (int slot = 0; slot < ENTRY_SLOTS; ++slot) {
        const float f = 0.21f * float(slot);
        float& t = entrySlots.t[slot];
        Vec3& pos = entrySlots.pos[slot];
        const float e = easeOut(t);
        switch (entrySlots.state[slot]) {
        case SLOT_APPEAR:
            pos = {e * f, e * 1.0f - 0.25f, -t};
            t += SLOT_STEP;
            if (t > 1.0f)
                startSlot(slot, SLOT_IDLE, 0.0f);
            break;
        case SLOT_REMOVE:
            pos = {e * f, e * 1.0f - 0.25f, -t};
            t -= SLOT_STEP;
            if (t < 0.0f) {
                startSlot(slot, SLOT_IDLE, 0.0f);
                if (entry.count > 0)
                    --entry.count;
                entry.text[entry.count] = '\0';
            }
            break;
        case SLOT_SUBMIT:
            pos.x = (f - 1.0f) * (1.0f - t) + 1.0f;
            t += SLOT_STEP;
            if (t > 1.0f) {
                startSlot(slot, SLOT_IDLE, 0.0f);
                entry.done = true;
            }
            break;
        default:
            break;
        }
    }
}

void drawEntryFrame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawBackground(TEX_MAIN);
    for (int i = 0; entry.text[i] != '\0'; ++i)
        drawEntryDigit(entry.text[i] - '0', entrySlots.pos[i]);
    swapGLBuffers();
    waitFrame(20);
}

} // namespace

float easeOut(float t)
{
    const float d = t - 1.0f;
    return 1.0f - d * d;
}

int readKeyCode()
{
    for (const KeyRow& row : keyRows) {
        for (int key : row.keys) {
            if (key != 0 && (inputState.keyState[key] & 0x80))
                return row.code;
        }
    }
    return KEY_NONE;
}

int32_t enterNumber()
{
    entry = {};
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // A quit already queued belongs to no frame of this screen.
    pollLL(1);

    while (!entry.done) {
        if (pollLL(1) == POLL_QUIT)
            break;
        const int key = readKeyCode();
        actOnKey(key);
        lastKey = key;
        animateSlots();
        drawEntryFrame();
    }
    return int32_t(std::atol(entry.text));
}
