// The keys the backends know, by their place on the keyboard: the PC set-1
// code that DirectInput numbers them by (extended keys as 0x80 | code), the
// SDL scancode (its name after SDL_SCANCODE_) and the page's
// KeyboardEvent.code. One row a key; HOST_KEYS(ROW) calls ROW(dik, scancode,
// code) for each, and each backend expands it for its own column only, so
// the SDL build needs no page names and the web build no SDL header. Program
// code never includes this file.
#pragma once

// A row with no page name: SDL gives the key a second scancode that the page
// folds into the row named before it.
#define HOST_KEY_NO_CODE nullptr

#define HOST_KEYS(ROW)                                                \
    ROW(0x01, ESCAPE, "Escape")                                       \
    ROW(0x02, 1, "Digit1")                                            \
    ROW(0x03, 2, "Digit2")                                            \
    ROW(0x04, 3, "Digit3")                                            \
    ROW(0x05, 4, "Digit4")                                            \
    ROW(0x06, 5, "Digit5")                                            \
    ROW(0x07, 6, "Digit6")                                            \
    ROW(0x08, 7, "Digit7")                                            \
    ROW(0x09, 8, "Digit8")                                            \
    ROW(0x0A, 9, "Digit9")                                            \
    ROW(0x0B, 0, "Digit0")                                            \
    ROW(0x0C, MINUS, "Minus")                                         \
    ROW(0x0D, EQUALS, "Equal")                                        \
    ROW(0x0E, BACKSPACE, "Backspace")                                 \
    ROW(0x0F, TAB, "Tab")                                             \
    ROW(0x10, Q, "KeyQ")                                              \
    ROW(0x11, W, "KeyW")                                              \
    ROW(0x12, E, "KeyE")                                              \
    ROW(0x13, R, "KeyR")                                              \
    ROW(0x14, T, "KeyT")                                              \
    ROW(0x15, Y, "KeyY")                                              \
    ROW(0x16, U, "KeyU")                                              \
    ROW(0x17, I, "KeyI")                                              \
    ROW(0x18, O, "KeyO")                                              \
    ROW(0x19, P, "KeyP")                                              \
    ROW(0x1A, LEFTBRACKET, "BracketLeft")                             \
    ROW(0x1B, RIGHTBRACKET, "BracketRight")                           \
    ROW(0x1C, RETURN, "Enter")                                        \
    ROW(0x1D, LCTRL, "ControlLeft")                                   \
    ROW(0x1E, A, "KeyA")                                              \
    ROW(0x1F, S, "KeyS")                                              \
    ROW(0x20, D, "KeyD")                                              \
    ROW(0x21, F, "KeyF")                                              \
    ROW(0x22, G, "KeyG")                                              \
    ROW(0x23, H, "KeyH")                                              \
    ROW(0x24, J, "KeyJ")                                              \
    ROW(0x25, K, "KeyK")                                              \
    ROW(0x26, L, "KeyL")                                              \
    ROW(0x27, SEMICOLON, "Semicolon")                                 \
    ROW(0x28, APOSTROPHE, "Quote")                                    \
    ROW(0x29, GRAVE, "Backquote")                                     \
    ROW(0x2A, LSHIFT, "ShiftLeft")                                    \
    ROW(0x2B, BACKSLASH, "Backslash")                                 \
    ROW(0x2B, NONUSHASH, HOST_KEY_NO_CODE) /* the ISO key by Enter */ \
    ROW(0x2C, Z, "KeyZ")                                              \
    ROW(0x2D, X, "KeyX")                                              \
    ROW(0x2E, C, "KeyC")                                              \
    ROW(0x2F, V, "KeyV")                                              \
    ROW(0x30, B, "KeyB")                                              \
    ROW(0x31, N, "KeyN")                                              \
    ROW(0x32, M, "KeyM")                                              \
    ROW(0x33, COMMA, "Comma")                                         \
    ROW(0x34, PERIOD, "Period")                                       \
    ROW(0x35, SLASH, "Slash")                                         \
    ROW(0x36, RSHIFT, "ShiftRight")                                   \
    ROW(0x37, KP_MULTIPLY, "NumpadMultiply")                          \
    ROW(0x38, LALT, "AltLeft")                                        \
    ROW(0x39, SPACE, "Space")                                         \
    ROW(0x3A, CAPSLOCK, "CapsLock")                                   \
    ROW(0x3B, F1, "F1")                                               \
    ROW(0x3C, F2, "F2")                                               \
    ROW(0x3D, F3, "F3")                                               \
    ROW(0x3E, F4, "F4")                                               \
    ROW(0x3F, F5, "F5")                                               \
    ROW(0x40, F6, "F6")                                               \
    ROW(0x41, F7, "F7")                                               \
    ROW(0x42, F8, "F8")                                               \
    ROW(0x43, F9, "F9")                                               \
    ROW(0x44, F10, "F10")                                             \
    ROW(0x45, NUMLOCKCLEAR, "NumLock")                                \
    ROW(0x46, SCROLLLOCK, "ScrollLock")                               \
    ROW(0x47, KP_7, "Numpad7")                                        \
    ROW(0x48, KP_8, "Numpad8")                                        \
    ROW(0x49, KP_9, "Numpad9")                                        \
    ROW(0x4A, KP_MINUS, "NumpadSubtract")                             \
    ROW(0x4B, KP_4, "Numpad4")                                        \
    ROW(0x4C, KP_5, "Numpad5")                                        \
    ROW(0x4D, KP_6, "Numpad6")                                        \
    ROW(0x4E, KP_PLUS, "NumpadAdd")                                   \
    ROW(0x4F, KP_1, "Numpad1")                                        \
    ROW(0x50, KP_2, "Numpad2")                                        \
    ROW(0x51, KP_3, "Numpad3")                                        \
    ROW(0x52, KP_0, "Numpad0")                                        \
    ROW(0x53, KP_PERIOD, "NumpadDecimal")                             \
    ROW(0x56, NONUSBACKSLASH, "IntlBackslash")                        \
    ROW(0x57, F11, "F11")                                             \
    ROW(0x58, F12, "F12")                                             \
    ROW(0x64, F13, "F13")                                             \
    ROW(0x65, F14, "F14")                                             \
    ROW(0x66, F15, "F15")                                             \
    ROW(0x70, INTERNATIONAL2, "KanaMode")                             \
    ROW(0x73, INTERNATIONAL1, "IntlRo")                               \
    ROW(0x79, INTERNATIONAL4, "Convert")                              \
    ROW(0x7B, INTERNATIONAL5, "NonConvert")                           \
    ROW(0x7D, INTERNATIONAL3, "IntlYen")                              \
    ROW(0x8D, KP_EQUALS, "NumpadEqual")                               \
    ROW(0x90, AUDIOPREV, "MediaTrackPrevious")                        \
    ROW(0x99, AUDIONEXT, "MediaTrackNext")                            \
    ROW(0x9C, KP_ENTER, "NumpadEnter")                                \
    ROW(0x9D, RCTRL, "ControlRight")                                  \
    ROW(0xA0, MUTE, "AudioVolumeMute")                                \
    ROW(0xA0, AUDIOMUTE, HOST_KEY_NO_CODE) /* SDL's second mute */    \
    ROW(0xA2, AUDIOPLAY, "MediaPlayPause")                            \
    ROW(0xA4, AUDIOSTOP, "MediaStop")                                 \
    ROW(0xAE, VOLUMEDOWN, "AudioVolumeDown")                          \
    ROW(0xB0, VOLUMEUP, "AudioVolumeUp")                              \
    ROW(0xB3, KP_COMMA, "NumpadComma")                                \
    ROW(0xB5, KP_DIVIDE, "NumpadDivide")                              \
    ROW(0xB7, PRINTSCREEN, "PrintScreen")                             \
    ROW(0xB8, RALT, "AltRight")                                       \
    ROW(0xC5, PAUSE, "Pause")                                         \
    ROW(0xC7, HOME, "Home")                                           \
    ROW(0xC8, UP, "ArrowUp")                                          \
    ROW(0xC9, PAGEUP, "PageUp")                                       \
    ROW(0xCB, LEFT, "ArrowLeft")                                      \
    ROW(0xCD, RIGHT, "ArrowRight")                                    \
    ROW(0xCF, END, "End")                                             \
    ROW(0xD0, DOWN, "ArrowDown")                                      \
    ROW(0xD1, PAGEDOWN, "PageDown")                                   \
    ROW(0xD2, INSERT, "Insert")                                       \
    ROW(0xD3, DELETE, "Delete")                                       \
    ROW(0xDB, LGUI, "MetaLeft")                                       \
    ROW(0xDC, RGUI, "MetaRight")                                      \
    ROW(0xDD, APPLICATION, "ContextMenu")                             \
    ROW(0xDE, POWER, "Power")                                         \
    ROW(0xDF, SLEEP, "Sleep")
