/*
 * Keeps the state of DirectInput's keyboard and mouse in one shared record, inputState, which the
 * query functions read between polls. setupLL needs the window's handle and size in windowState,
 * and must succeed before pollLL, which uses both devices without testing them. Each poll
 * dispatches messages, takes a snapshot of the keys, then replays the buffered mouse records over
 * the position and buttons.
 */
#include "platform/input.h"

#include "platform/glwindow.h"

#include <cstdlib>

InputState inputState;

namespace {

constexpr DWORD KEY_STATE_SIZE = 256;
constexpr DWORD MOUSE_BUFFER_RECORDS = 16;

void setButton(uint8_t button, DWORD data)
{
    // DirectInput sets the high bit of the data for a press and clears it for a release. Releasing
    // 0x01 with 0x03 held leaves 0x02.
    if (data & 0x80)
        inputState.buttons |= button;
    else
        inputState.buttons &= uint8_t(~button);
}

} // namespace

int setupLL()
{
    inputState.keyState = nullptr;

    if (DirectInputCreateA(windowState.instance, DIRECTINPUT_VERSION, &inputState.directInput, nullptr) != DI_OK)
        return 1;

    // Background and non-exclusive: keys count whichever window has the focus.
    if (inputState.directInput->CreateDevice(GUID_SysKeyboard, &inputState.keyboard, nullptr) != DI_OK)
        return 1;
    if (inputState.keyboard->SetDataFormat(&c_dfDIKeyboard) != DI_OK)
        return 1;
    if (inputState.keyboard->SetCooperativeLevel(windowState.window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND) != DI_OK)
        return 1;
    if (inputState.keyboard->Acquire() != DI_OK)
        return 1;

    inputState.keyState = static_cast<uint8_t*>(std::malloc(KEY_STATE_SIZE));
    if (!inputState.keyState)
        return 1;

    if (inputState.directInput->CreateDevice(GUID_SysMouse, &inputState.mouse, nullptr) != DI_OK)
        return 1;
    if (inputState.mouse->SetDataFormat(&c_dfDIMouse) != DI_OK)
        return 1;
    if (inputState.mouse->SetCooperativeLevel(windowState.window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND) != DI_OK)
        return 1;
    // Buffered reading needs a buffer, whose default size is zero, and the size can be set only
    // while the device is not acquired, hence before Acquire.
    DIPROPDWORD bufferSize = {};
    bufferSize.diph.dwSize = sizeof(DIPROPDWORD);
    bufferSize.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    bufferSize.diph.dwObj = 0;
    bufferSize.diph.dwHow = DIPH_DEVICE;
    bufferSize.dwData = MOUSE_BUFFER_RECORDS;
    if (inputState.mouse->SetProperty(DIPROP_BUFFERSIZE, &bufferSize.diph) != DI_OK)
        return 1;
    if (inputState.mouse->Acquire() != DI_OK)
        return 1;

    inputState.targetX = -1;
    inputState.targetY = -1;
    // Until the first movement, a width of 640 gives 321 here, so mouseX() answers 1, while
    // mouseY() answers 0.
    inputState.mouseX = int16_t((windowState.width >> 1) + 1);
    inputState.mouseY = int16_t(windowState.height >> 1);
    inputState.buttons = 0;
    inputState.prevButtons = 0;
    return 0;
}

void shutdownLL()
{
    // A setup that failed partway leaves the later pointers null, so each is tested. They are not
    // cleared afterwards, so this may run only once.
    if (inputState.keyboard) {
        inputState.keyboard->Unacquire();
        inputState.keyboard->Release();
    }
    if (inputState.mouse) {
        inputState.mouse->Unacquire();
        inputState.mouse->Release();
    }
    if (inputState.directInput)
        inputState.directInput->Release();
    if (inputState.keyState)
        std::free(inputState.keyState);
}

int pollLL(int nowait)
{
    int result = POLL_OK;
    MSG msg = {};
    if (nowait) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                result = POLL_QUIT;
            else
                DispatchMessageA(&msg);
        }
    } else {
        // -1 is an error with no message in msg: nothing to dispatch.
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0)
            result = POLL_QUIT;
        else if (got > 0)
            DispatchMessageA(&msg);
    }

    inputState.keyboard->GetDeviceState(KEY_STATE_SIZE, inputState.keyState);

    // A held pointer starts each poll at its target, so a difference at the end means that a
    // record of this poll moved it.
    if (inputState.targetX != -1) {
        inputState.mouseX = inputState.targetX;
        inputState.mouseY = inputState.targetY;
    }

    inputState.prevButtons = inputState.buttons;

    HRESULT read;
    for (;;) {
        DIDEVICEOBJECTDATA record = {};
        // On input the room for records, on output the number read; zero with DI_OK means that the
        // buffer is empty.
        DWORD count = 1;
        read = inputState.mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), &record, &count, 0);
        // A buffer overflow ends the reading too, and its record goes unread.
        if (read != DI_OK || count == 0)
            break;
        switch (record.dwOfs) {
        case DIMOFS_X:
        case DIMOFS_Y: {
            POINT cursor = {};
            GetCursorPos(&cursor);
            inputState.mouseX = int16_t(cursor.x);
            inputState.mouseY = int16_t(cursor.y);
            break;
        }
        case DIMOFS_BUTTON0:
            setButton(BTN_PRIMARY, record.dwData);
            break;
        case DIMOFS_BUTTON1:
            setButton(BTN_SECONDARY, record.dwData);
            break;
        default:
            break;
        }
    }
    // The mouse is acquired for the foreground only, so it is lost when the window loses the
    // focus, and must be acquired again before it delivers records.
    if (read == DIERR_INPUTLOST)
        inputState.mouse->Acquire();

    if (inputState.targetX != -1 &&
        (inputState.mouseX != inputState.targetX || inputState.mouseY != inputState.targetY))
        warpPointer(int16_t(inputState.targetX - (windowState.width >> 1)),
                    int16_t(inputState.targetY - (windowState.height >> 1)));

    return result;
}

int mouseX()
{
    return inputState.mouseX - (windowState.width >> 1);
}

int mouseY()
{
    return inputState.mouseY - (windowState.height >> 1);
}

int buttonDown(uint8_t mask)
{
    return inputState.buttons & mask;
}

uint8_t buttonReleased(uint8_t mask)
{
    // Compares the two ends of the latest poll: a press and release inside one poll does not
    // count, and with a mask of two buttons the answer is 1 only when both are up.
    return ((inputState.prevButtons & mask) && !(inputState.buttons & mask)) ? 1 : 0;
}

void setPointerTarget(int16_t dx, int16_t dy)
{
    inputState.targetX = int16_t(dx + (windowState.width >> 1));
    inputState.targetY = int16_t(dy + (windowState.height >> 1));
    // The edges count as inside: with a width of 640, an offset of 320 gives 640 and is held,
    // while 321 drops the hold. Negative places are refused, so -1 stays free to mean none.
    if (inputState.targetX < 0 || inputState.targetX > windowState.width || inputState.targetY < 0 ||
        inputState.targetY > windowState.height) {
        inputState.targetX = -1;
        inputState.targetY = -1;
    }
}

void warpPointer(int16_t dx, int16_t dy)
{
    SetCursorPos(dx + windowState.x + (windowState.width >> 1), dy + windowState.y + (windowState.height >> 1));
}
