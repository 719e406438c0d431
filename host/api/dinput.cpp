// DirectInput 5 of our Windows API: the DirectInput object, the keyboard and
// mouse devices it makes, and the key and mouse state the backends feed in
// (host/backend.h), kept the way the system keeps them.
#include "host/api/state.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

// System values the host returns but the program never names.
#define DI_NOEFFECT ((HRESULT)1)
#define DIERR_INVALIDPARAM ((HRESULT)0x80070057u)
#define DIERR_UNSUPPORTED ((HRESULT)0x80004001u)
#define DIERR_DEVICENOTREG ((HRESULT)0x80040154u)
#define DIERR_NOAGGREGATION ((HRESULT)0x80040110u)
#define DIERR_ACQUIRED ((HRESULT)0x800700AAu)
#define DIERR_NOTBUFFERED ((HRESULT)0x80040207u)
#define DIDF_RELAXIS 0x00000002u

const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID hostPropBufferSize = {0x00000001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Only their identity matters to the host; the sizes are the system's.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 16, DIDF_RELAXIS, 256, 256, nullptr};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), 16, DIDF_RELAXIS, 16, 7, nullptr};

// Room for a pasted text of a thousand characters. The polls play one press
// a frame, so this is 20 seconds of typing behind; a longer backlog would
// only keep the program busy with keys pressed long before. Each press takes
// two places, for it and its release.
constexpr size_t MAX_PENDING_PRESSES = 1024;

enum class DeviceKind { keyboard, mouse };

// A device made by CreateDevice. Its methods are the free functions below,
// one each, which the interface's entries only forward to.
struct HostDevice final : IDirectInputDeviceA {
    DeviceKind kind;
    ULONG references = 1;
    const DIDATAFORMAT* format = nullptr;
    HWND window = nullptr;
    DWORD cooperation = 0;
    bool acquired = false;
    bool lost = false;
    DWORD bufferSize = 0;
    bool overflow = false;
    std::deque<DIDEVICEOBJECTDATA> buffer;

    explicit HostDevice(DeviceKind deviceKind) : kind(deviceKind) {}
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE SetProperty(REFGUID property, LPCDIPROPHEADER header) override;
    HRESULT STDMETHODCALLTYPE Acquire() override;
    HRESULT STDMETHODCALLTYPE Unacquire() override;
    HRESULT STDMETHODCALLTYPE GetDeviceState(DWORD size, LPVOID data) override;
    HRESULT STDMETHODCALLTYPE GetDeviceData(DWORD recordSize, LPDIDEVICEOBJECTDATA records, LPDWORD inOut,
                                            DWORD flags) override;
    HRESULT STDMETHODCALLTYPE SetDataFormat(LPCDIDATAFORMAT dataFormat) override;
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND target, DWORD levels) override;
};

// The DirectInput object made by DirectInputCreateA.
struct HostDirectInput final : IDirectInputA {
    ULONG references = 1;

    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateDevice(REFGUID guid, LPDIRECTINPUTDEVICEA* device, LPUNKNOWN outer) override;
};

namespace {

// The start of a device method's host call, logged under the device's name
// (host/script/script.h): "keyboard.Acquire" or "mouse.Acquire".
HostCallVerdict enterDeviceCall(const HostDevice& device, const char* keyboardName, const char* mouseName)
{
    return backendEnterCall(device.kind == DeviceKind::keyboard ? keyboardName : mouseName);
}

// COM's reference counting: the last Release deletes the object.
template <typename Object>
ULONG releaseReference(Object* object, std::vector<Object*>& live, HostCallVerdict verdict)
{
    if (verdict.fail)
        return object->references;
    if (--object->references > 0)
        return object->references;
    live.erase(std::find(live.begin(), live.end(), object));
    delete object;
    return 0;
}

// The keyboard state of one poll: the queued changes played in the order
// they came, as far as one new press, so that the program, which acts on a
// key only when the frame before did not show it, sees each press in a frame
// of its own. A key pressed in this poll reads as down in it even when it is
// up again already, and a key the last poll read as down reads as up in this
// one before it goes down again; the changes after such a one wait for the
// next poll. With nothing queued a poll reads what is down now.
void readKeys(uint8_t* state)
{
    bool pressed = false;
    while (!host.keyChanges.empty()) {
        const KeyChange change = host.keyChanges.front();
        const bool waits = change.down ? pressed || host.reported[change.dik]
                                       : host.played[change.dik] && !host.reported[change.dik];
        if (waits)
            break;
        pressed = pressed || change.down;
        host.played[change.dik] = change.down ? 0x80 : 0;
        host.keyChanges.pop_front();
    }
    std::memcpy(state, host.played, sizeof(host.played));
    std::memcpy(host.reported, host.played, sizeof(host.reported));
}

// The keys whose presses a full queue keeps: those that end, correct or
// leave what was typed.
bool keptWhenFull(uint8_t dik)
{
    return dik == DIK_RETURN || dik == DIK_NUMPADENTER || dik == DIK_BACK || dik == DIK_ESCAPE;
}

// Whether a press of `dik` can join the queue. When it is full, a press of
// a key that keptWhenFull names takes the place of the latest queued press
// of any other key, and of its release.
bool roomForPress(uint8_t dik)
{
    std::deque<KeyChange>& changes = host.keyChanges;
    if (changes.size() < 2 * MAX_PENDING_PRESSES)
        return true;
    if (!keptWhenFull(dik))
        return false;
    size_t press = changes.size();
    while (press > 0 && !(changes[press - 1].down && !keptWhenFull(changes[press - 1].dik)))
        --press;
    if (press == 0)
        return false;
    const uint8_t dropped = changes[--press].dik;
    size_t release = press + 1;
    while (release < changes.size() && changes[release].dik != dropped)
        ++release;
    if (release < changes.size())
        changes.erase(changes.begin() + std::ptrdiff_t(release));
    else
        host.keys[dropped] = 0; // still held: its release is no change any more
    changes.erase(changes.begin() + std::ptrdiff_t(press));
    return true;
}

HRESULT deviceReadable(const HostDevice& device)
{
    if (device.lost)
        return DIERR_INPUTLOST;
    if (!device.acquired)
        return DIERR_NOTACQUIRED;
    return DI_OK;
}

// The device loses its input until it is acquired again.
void loseDevice(HostDevice& device)
{
    device.acquired = false;
    device.lost = true;
}

// A mouse record for an acquired mouse device.
void deviceRecord(HostDevice& device, DWORD offset, DWORD data, DWORD timeStamp)
{
    if (!device.acquired || device.kind != DeviceKind::mouse)
        return;
    // A full buffer keeps its oldest records and tells the next read.
    if (device.buffer.size() >= device.bufferSize) {
        device.overflow = true;
        return;
    }
    DIDEVICEOBJECTDATA entry = {offset, data, timeStamp, ++host.sequence};
    device.buffer.push_back(entry);
}

// ---- The device's methods ----------------------------------------------------

ULONG deviceRelease(HostDevice& device)
{
    return releaseReference(&device, host.devices, enterDeviceCall(device, "keyboard.Release", "mouse.Release"));
}

HRESULT deviceSetProperty(HostDevice& device, REFGUID property, LPCDIPROPHEADER header)
{
    HostCallVerdict verdict = enterDeviceCall(device, "keyboard.SetProperty", "mouse.SetProperty");
    if (verdict.fail)
        return verdict.result;
    if (&property != &DIPROP_BUFFERSIZE)
        return DIERR_UNSUPPORTED;
    if (!header || header->dwSize != sizeof(DIPROPDWORD) || header->dwHeaderSize != sizeof(DIPROPHEADER) ||
        header->dwHow != DIPH_DEVICE || header->dwObj != 0)
        return DIERR_INVALIDPARAM;
    if (device.acquired)
        return DIERR_ACQUIRED;
    device.bufferSize = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
    return DI_OK;
}

HRESULT deviceAcquire(HostDevice& device)
{
    HostCallVerdict verdict = enterDeviceCall(device, "keyboard.Acquire", "mouse.Acquire");
    if (verdict.fail)
        return verdict.result;
    if (!device.format || !device.window)
        return DIERR_INVALIDPARAM;
    if (device.acquired)
        return DI_NOEFFECT;
    device.acquired = true;
    device.lost = false;
    device.overflow = false;
    device.buffer.clear();
    return DI_OK;
}

HRESULT deviceUnacquire(HostDevice& device)
{
    HostCallVerdict verdict = enterDeviceCall(device, "keyboard.Unacquire", "mouse.Unacquire");
    if (verdict.fail)
        return verdict.result;
    if (!device.acquired && !device.lost)
        return DI_NOEFFECT;
    device.acquired = false;
    device.lost = false;
    return DI_OK;
}

HRESULT deviceGetDeviceState(HostDevice& device, DWORD size, LPVOID data)
{
    HostCallVerdict verdict = enterDeviceCall(device, "keyboard.GetDeviceState", "mouse.GetDeviceState");
    if (verdict.fail)
        return verdict.result;
    if (device.kind != DeviceKind::keyboard)
        return DIERR_UNSUPPORTED;
    if (!data || size != sizeof(host.keys))
        return DIERR_INVALIDPARAM;
    backendPumpEvents();
    if (HRESULT state = deviceReadable(device); state != DI_OK)
        return state;
    readKeys(static_cast<uint8_t*>(data));
    return DI_OK;
}

HRESULT deviceGetDeviceData(HostDevice& device, DWORD recordSize, LPDIDEVICEOBJECTDATA records, LPDWORD inOut,
                            DWORD flags)
{
    HostCallVerdict verdict = enterDeviceCall(device, "keyboard.GetDeviceData", "mouse.GetDeviceData");
    if (verdict.fail) {
        if (inOut)
            *inOut = 0;
        return verdict.result;
    }
    if (!inOut || recordSize != sizeof(DIDEVICEOBJECTDATA) || flags != 0)
        return DIERR_INVALIDPARAM;
    if (device.bufferSize == 0) {
        *inOut = 0;
        return DIERR_NOTBUFFERED;
    }
    // Events come in only when the buffered ones are used up, so that a
    // moving mouse cannot keep a reading loop going for ever.
    if (device.buffer.empty())
        backendPumpEvents();
    if (HRESULT state = deviceReadable(device); state != DI_OK) {
        *inOut = 0;
        return state;
    }
    DWORD count = std::min<DWORD>(*inOut, DWORD(device.buffer.size()));
    for (DWORD i = 0; i < count; ++i) {
        if (records)
            records[i] = device.buffer.front();
        device.buffer.pop_front();
    }
    *inOut = count;
    HRESULT result = device.overflow ? DI_BUFFEROVERFLOW : DI_OK;
    device.overflow = false;
    return result;
}

HRESULT deviceSetDataFormat(HostDevice& device, LPCDIDATAFORMAT dataFormat)
{
    HostCallVerdict verdict = enterDeviceCall(device, "keyboard.SetDataFormat", "mouse.SetDataFormat");
    if (verdict.fail)
        return verdict.result;
    if (device.acquired)
        return DIERR_ACQUIRED;
    const DIDATAFORMAT* expected = device.kind == DeviceKind::keyboard ? &c_dfDIKeyboard : &c_dfDIMouse;
    if (dataFormat != expected)
        return DIERR_INVALIDPARAM;
    device.format = dataFormat;
    return DI_OK;
}

HRESULT deviceSetCooperativeLevel(HostDevice& device, HWND target, DWORD levels)
{
    HostCallVerdict verdict =
        enterDeviceCall(device, "keyboard.SetCooperativeLevel", "mouse.SetCooperativeLevel");
    if (verdict.fail)
        return verdict.result;
    bool oneExclusivity = bool(levels & DISCL_EXCLUSIVE) != bool(levels & DISCL_NONEXCLUSIVE);
    bool oneGround = bool(levels & DISCL_FOREGROUND) != bool(levels & DISCL_BACKGROUND);
    if (!findWindow(target) || !oneExclusivity || !oneGround)
        return DIERR_INVALIDPARAM;
    if (device.acquired)
        return DIERR_ACQUIRED;
    device.window = target;
    device.cooperation = levels;
    return DI_OK;
}

// ---- The DirectInput object's methods ------------------------------------------

ULONG directInputRelease(HostDirectInput& directInput)
{
    return releaseReference(&directInput, host.directInputs, backendEnterCall("directInput.Release"));
}

HRESULT directInputCreateDevice(REFGUID guid, LPDIRECTINPUTDEVICEA* device, LPUNKNOWN outer)
{
    bool keyboard = std::memcmp(&guid, &GUID_SysKeyboard, sizeof(GUID)) == 0;
    bool mouse = std::memcmp(&guid, &GUID_SysMouse, sizeof(GUID)) == 0;
    const char* name = keyboard ? "directInput.CreateDevice(keyboard)"
                       : mouse  ? "directInput.CreateDevice(mouse)"
                                : "directInput.CreateDevice(other)";
    HostCallVerdict verdict = backendEnterCall(name);
    if (device)
        *device = nullptr;
    if (verdict.fail)
        return verdict.result;
    if (!device)
        return DIERR_INVALIDPARAM;
    if (outer)
        return DIERR_NOAGGREGATION;
    if (!keyboard && !mouse)
        return DIERR_DEVICENOTREG;
    HostDevice* made = new HostDevice(keyboard ? DeviceKind::keyboard : DeviceKind::mouse);
    host.devices.push_back(made);
    *device = made;
    return DI_OK;
}

} // namespace

// ---- The interfaces' entries ---------------------------------------------------

ULONG HostDevice::Release()
{
    return deviceRelease(*this);
}

HRESULT HostDevice::SetProperty(REFGUID property, LPCDIPROPHEADER header)
{
    return deviceSetProperty(*this, property, header);
}

HRESULT HostDevice::Acquire()
{
    return deviceAcquire(*this);
}

HRESULT HostDevice::Unacquire()
{
    return deviceUnacquire(*this);
}

HRESULT HostDevice::GetDeviceState(DWORD size, LPVOID data)
{
    return deviceGetDeviceState(*this, size, data);
}

HRESULT HostDevice::GetDeviceData(DWORD recordSize, LPDIDEVICEOBJECTDATA records, LPDWORD inOut, DWORD flags)
{
    return deviceGetDeviceData(*this, recordSize, records, inOut, flags);
}

HRESULT HostDevice::SetDataFormat(LPCDIDATAFORMAT dataFormat)
{
    return deviceSetDataFormat(*this, dataFormat);
}

HRESULT HostDevice::SetCooperativeLevel(HWND target, DWORD levels)
{
    return deviceSetCooperativeLevel(*this, target, levels);
}

ULONG HostDirectInput::Release()
{
    return directInputRelease(*this);
}

HRESULT HostDirectInput::CreateDevice(REFGUID guid, LPDIRECTINPUTDEVICEA* device, LPUNKNOWN outer)
{
    return directInputCreateDevice(guid, device, outer);
}

// ---- DirectInput -------------------------------------------------------------

HRESULT WINAPI DirectInputCreateA(HINSTANCE instance, DWORD version, LPDIRECTINPUTA* directInput, LPUNKNOWN outer)
{
    HostCallVerdict verdict = backendEnterCall("DirectInputCreateA");
    if (directInput)
        *directInput = nullptr;
    if (verdict.fail)
        return verdict.result;
    if (!directInput || !instance || version < 0x0300)
        return DIERR_INVALIDPARAM;
    if (outer)
        return DIERR_NOAGGREGATION;
    HostDirectInput* made = new HostDirectInput();
    host.directInputs.push_back(made);
    *directInput = made;
    return DI_OK;
}

// ---- For the rest of the host ------------------------------------------------

void deleteDirectInputObjects()
{
    for (HostDevice* device : host.devices)
        delete device;
    for (HostDirectInput* directInput : host.directInputs)
        delete directInput;
}

// ---- For the backends ------------------------------------------------------

void hostKeyEvent(int dik, bool down)
{
    if (dik <= 0 || dik >= 256)
        return;
    // A repeat of a key that is down already is no new press, and the
    // release of a press the full queue dropped is no change.
    if (bool(host.keys[dik]) == down || (down && !roomForPress(uint8_t(dik))))
        return;
    host.keys[dik] = down ? 0x80 : 0;
    host.keyChanges.push_back({uint8_t(dik), down});
}

void hostSetKey(int dik, bool down)
{
    if (dik <= 0 || dik >= 256)
        return;
    std::erase_if(host.keyChanges, [dik](const KeyChange& change) { return change.dik == dik; });
    host.keys[dik] = host.played[dik] = down ? 0x80 : 0;
}

void hostReleaseKeys()
{
    std::memset(host.keys, 0, sizeof(host.keys));
    std::memset(host.played, 0, sizeof(host.played));
    host.keyChanges.clear();
}

void hostMouseEvent(DWORD offset, DWORD data, DWORD timeStamp)
{
    for (HostDevice* device : host.devices)
        deviceRecord(*device, offset, data, timeStamp);
}

void hostFocusChanged(int window, bool focused)
{
    if (focused) {
        host.focusWindow = window;
        return;
    }
    if (host.focusWindow == window)
        host.focusWindow = 0;
    hostReleaseKeys();
    for (HostDevice* device : host.devices)
        if (device->acquired && (device->cooperation & DISCL_FOREGROUND))
            loseDevice(*device);
}

void hostLoseMouse()
{
    for (HostDevice* device : host.devices)
        if (device->kind == DeviceKind::mouse && device->acquired)
            loseDevice(*device);
}
