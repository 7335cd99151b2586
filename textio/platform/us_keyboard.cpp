#include "us_keyboard.h"

#include "console_ops.h"

#include <array>

namespace textio {

namespace {

struct KeyRow {
    uint16_t scan;
    uint16_t virtual_key;
    uint8_t plain;    // character typed alone, 0 for none
    uint8_t shifted;  // character typed with Shift
};

// Keys in scan-code order (85 has no key on this layout). A virtual key with
// two rows (Shift) maps to its first, the left-hand key, as MapVirtualKeyA does.
constexpr std::array<KeyRow, 87> key_rows{{
    {1, 0x1B, 27, 27},     {2, '1', '1', '!'},   {3, '2', '2', '@'},    {4, '3', '3', '#'},
    {5, '4', '4', '$'},    {6, '5', '5', '%'},   {7, '6', '6', '^'},    {8, '7', '7', '&'},
    {9, '8', '8', '*'},    {10, '9', '9', '('},  {11, '0', '0', ')'},   {12, 0xBD, '-', '_'},
    {13, 0xBB, '=', '+'},  {14, 0x08, 8, 8},     {15, 0x09, 9, 9},      {16, 'Q', 'q', 'Q'},
    {17, 'W', 'w', 'W'},   {18, 'E', 'e', 'E'},  {19, 'R', 'r', 'R'},   {20, 'T', 't', 'T'},
    {21, 'Y', 'y', 'Y'},   {22, 'U', 'u', 'U'},  {23, 'I', 'i', 'I'},   {24, 'O', 'o', 'O'},
    {25, 'P', 'p', 'P'},   {26, 0xDB, '[', '{'}, {27, 0xDD, ']', '}'},  {28, 0x0D, 13, 13},
    {29, 0x11, 0, 0},      {30, 'A', 'a', 'A'},  {31, 'S', 's', 'S'},   {32, 'D', 'd', 'D'},
    {33, 'F', 'f', 'F'},   {34, 'G', 'g', 'G'},  {35, 'H', 'h', 'H'},   {36, 'J', 'j', 'J'},
    {37, 'K', 'k', 'K'},   {38, 'L', 'l', 'L'},  {39, 0xBA, ';', ':'},  {40, 0xDE, '\'', '"'},
    {41, 0xC0, '`', '~'},  {42, 0x10, 0, 0},     {43, 0xDC, '\\', '|'}, {44, 'Z', 'z', 'Z'},
    {45, 'X', 'x', 'X'},   {46, 'C', 'c', 'C'},  {47, 'V', 'v', 'V'},   {48, 'B', 'b', 'B'},
    {49, 'N', 'n', 'N'},   {50, 'M', 'm', 'M'},  {51, 0xBC, ',', '<'},  {52, 0xBE, '.', '>'},
    {53, 0xBF, '/', '?'},  {54, 0x10, 0, 0},     {55, 0x6A, '*', '*'},  {56, 0x12, 0, 0},
    {57, 0x20, ' ', ' '},  {58, 0x14, 0, 0},     {59, 0x70, 0, 0},      {60, 0x71, 0, 0},
    {61, 0x72, 0, 0},      {62, 0x73, 0, 0},     {63, 0x74, 0, 0},      {64, 0x75, 0, 0},
    {65, 0x76, 0, 0},      {66, 0x77, 0, 0},     {67, 0x78, 0, 0},      {68, 0x79, 0, 0},
    {69, 0x90, 0, 0},      {70, 0x91, 0, 0},     {71, 0x24, 0, 0},      {72, 0x26, 0, 0},
    {73, 0x21, 0, 0},      {74, 0x6D, '-', '-'}, {75, 0x25, 0, 0},      {76, 0x0C, 0, 0},
    {77, 0x27, 0, 0},      {78, 0x6B, '+', '+'}, {79, 0x23, 0, 0},      {80, 0x28, 0, 0},
    {81, 0x22, 0, 0},      {82, 0x2D, 0, 0},     {83, 0x2E, 0, 0},      {84, 0x2C, 0, 0},
    {86, 0xE2, '\\', '|'}, {87, 0x7A, 0, 0},     {88, 0x7B, 0, 0},
}};

// Virtual keys with no row of their own: the keypad with NumLock on and the
// left/right variants of the modifiers.
struct ExtraKey {
    uint16_t virtual_key;
    uint16_t scan;
    uint8_t plain;
};

constexpr std::array<ExtraKey, 18> extra_keys{{
    {0x60, 82, '0'},
    {0x61, 79, '1'},
    {0x62, 80, '2'},
    {0x63, 81, '3'},
    {0x64, 75, '4'},
    {0x65, 76, '5'},
    {0x66, 77, '6'},
    {0x67, 71, '7'},
    {0x68, 72, '8'},
    {0x69, 73, '9'},
    {0x6E, 83, '.'},  // keypad . with NumLock on
    {0x6F, 53, '/'},  // keypad /, an enhanced key sharing the scan code of /
    {0xA0, 42, 0},
    {0xA1, 54, 0},
    {0xA2, 29, 0},
    {0xA3, 29, 0},
    {0xA4, 56, 0},
    {0xA5, 56, 0},
}};

const KeyRow* row_for_vk(uint16_t virtual_key) {
    for (const KeyRow& r : key_rows) {
        if (r.virtual_key == virtual_key) return &r;
    }
    return nullptr;
}

const KeyRow* row_for_scan(uint16_t scan) {
    for (const KeyRow& r : key_rows) {
        if (r.scan == scan) return &r;
    }
    return nullptr;
}

const ExtraKey* extra_for_vk(uint16_t virtual_key) {
    for (const ExtraKey& e : extra_keys) {
        if (e.virtual_key == virtual_key) return &e;
    }
    return nullptr;
}

KeyStroke stroke_of(const KeyRow& r, bool shift, bool ctrl) {
    return KeyStroke{r.virtual_key, r.scan, shift, ctrl, false};
}

// The keypad's * - + and the second backslash key type characters that the
// main block types too; VkKeyScanA finds the main block's key first.
bool is_main_block(const KeyRow& r) {
    return r.scan != 55 && r.scan != 74 && r.scan != 78 && r.scan != 86;
}

}  // namespace

std::optional<KeyStroke> us_key_for_char(uint8_t ch) {
    switch (ch) {
        case 10:  // Ctrl+Enter
            return stroke_of(*row_for_scan(28), false, true);
        case 28:
            return stroke_of(*row_for_scan(43), false, true);
        case 29:
            return stroke_of(*row_for_scan(27), false, true);
        case 30:
            return stroke_of(*row_for_scan(7), true, true);
        case 31:
            return stroke_of(*row_for_scan(12), true, true);
        case 127:  // Ctrl+Backspace
            return stroke_of(*row_for_scan(14), false, true);
        default:
            break;
    }
    for (const KeyRow& r : key_rows) {
        if (!is_main_block(r)) continue;
        if (r.plain == ch && ch != 0) return stroke_of(r, false, false);
        if (r.shifted == ch && ch != 0) return stroke_of(r, true, false);
    }
    if (ch >= 1 && ch <= 26) return stroke_of(*row_for_vk(uint16_t{'A'} + ch - 1), false, true);
    return std::nullopt;
}

uint16_t us_scan_for_vk(uint16_t virtual_key) {
    if (const KeyRow* r = row_for_vk(virtual_key)) return r->scan;
    if (const ExtraKey* e = extra_for_vk(virtual_key)) return e->scan;
    return 0;
}

uint16_t us_vk_for_scan(uint16_t scan_code) {
    const KeyRow* r = row_for_scan(scan_code);
    return r != nullptr ? r->virtual_key : 0;
}

uint8_t us_unshifted_char(uint16_t virtual_key) {
    if (const KeyRow* r = row_for_vk(virtual_key)) {
        const uint8_t c = r->plain;
        return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
    }
    if (const ExtraKey* e = extra_for_vk(virtual_key)) return e->plain;
    return 0;
}

int16_t us_vk_key_scan(uint8_t ch) {
    const std::optional<KeyStroke> k = us_key_for_char(ch);
    if (!k) return -1;
    const int state = (k->shift ? 1 : 0) | (k->ctrl ? 2 : 0);
    return static_cast<int16_t>(state << 8 | (k->virtual_key & 0xFF));
}

uint32_t us_map_virtual_key(uint32_t code, uint32_t map_type) {
    if (code > 0xFFFF) return 0;
    const auto c = static_cast<uint16_t>(code);
    switch (map_type) {
        case mapvk_vk_to_vsc:
            return us_scan_for_vk(c);
        case mapvk_vsc_to_vk:
            return us_vk_for_scan(c);
        case mapvk_vk_to_char:
            return us_unshifted_char(c);
        default:
            return 0;
    }
}

}  // namespace textio
