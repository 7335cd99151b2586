// The US keyboard layout: virtual keys, scan codes and the characters they type.
//
// The in-memory console and the VT backends make key event records as a
// Windows console with this layout delivers them, and answer the key mapping
// calls from the same table (UsLayoutConsole).
#pragma once

#include <cstdint>
#include <optional>

#include "console_ops.h"

namespace textio {

struct KeyStroke {
    uint16_t virtual_key = 0;
    uint16_t scan_code = 0;
    bool shift = false;     // Shift is held to type the character
    bool ctrl = false;      // Ctrl is held (control characters 1 to 26, 27 to 31)
    bool enhanced = false;  // grey navigation keys, keypad Enter and keypad /
};

// The key that types an ASCII byte (printable characters, and 8, 9, 13, 27 and
// the Ctrl+letter control characters); none for other bytes.
std::optional<KeyStroke> us_key_for_char(uint8_t ch);

// MapVirtualKeyA with MAPVK_VK_TO_VSC, MAPVK_VSC_TO_VK and MAPVK_VK_TO_CHAR
// (letters map to their capitals); 0 when there is none.
uint16_t us_scan_for_vk(uint16_t virtual_key);
uint16_t us_vk_for_scan(uint16_t scan_code);
uint8_t us_unshifted_char(uint16_t virtual_key);

// MapVirtualKeyA with one of the mapvk_ map types; 0 for any other type.
uint32_t us_map_virtual_key(uint32_t code, uint32_t map_type);

// VkKeyScanA: virtual key in the low byte, shift state (1 Shift, 2 Ctrl, 4 Alt)
// in the high byte; -1 for a character that no key types.
int16_t us_vk_key_scan(uint8_t ch);

// The key mapping calls of a console with this layout: the one answer of the
// backends that emulate a Windows console.
class UsLayoutConsole : public ConsoleOps {
  public:
    uint32_t map_virtual_key(uint32_t code, uint32_t map_type) final {
        return us_map_virtual_key(code, map_type);
    }
    int16_t vk_key_scan(uint8_t ch) final { return us_vk_key_scan(ch); }
};

}  // namespace textio
