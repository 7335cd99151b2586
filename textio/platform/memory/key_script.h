// Key names to the input records a Windows console with the US layout
// delivers, for scripting the in-memory console.
//
// Key names: a character ("a", "7", "/", "!"; letters name their key, so "A"
// is the unshifted a), Esc, Backspace, Tab, Enter, Space, Insert, Delete, Home,
// End, PageUp, PageDown, Up, Down, Left, Right, F1 to F12, KeypadEnter,
// KeypadSlash, KeypadStar, KeypadMinus, KeypadPlus, Keypad0 to Keypad9 and
// KeypadPeriod with NumLock off (Keypad7 is Home's twin), Numpad0 to Numpad9
// and NumpadPeriod with NumLock on, Break, and Shift, Ctrl, Alt alone; each may
// follow "Shift+", "Ctrl+", "Alt+" in any number. Unknown names throw
// std::invalid_argument.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console_ops.h"

namespace textio {

// The records of one key pressed `repeat` times, modifiers down and up around it.
std::vector<InputRecord> key_records(std::string_view name, uint16_t repeat = 1);
// Each byte as typed: the key with Shift or Ctrl around it as needed; a byte
// that no key types (128 to 255) comes with virtual key and scan 0.
std::vector<InputRecord> text_records(std::string_view text);
// Alt held while the digits are typed on the keypad with NumLock on.
std::vector<InputRecord> alt_numpad_records(std::string_view digits);

}  // namespace textio
