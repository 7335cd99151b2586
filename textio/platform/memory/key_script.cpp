// Map of this file: the key table, the parsing of a key name, the characters a
// console reports, then the records of a key press, of typed text and of an
// Alt+keypad code.
#include "key_script.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <string>

#include "us_keyboard.h"

namespace textio {

namespace {

struct KeyInfo {
    uint16_t virtual_key = 0;
    uint16_t scan = 0;
    bool enhanced = false;
    uint8_t plain = 0;  // character alone and with Shift; 0 for keys without one
    uint8_t shifted = 0;
    uint32_t lock_state = 0;
};

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

struct KeyPress {
    Modifiers mods;
    std::optional<KeyInfo> key;  // none: the modifiers alone
};

struct NamedKey {
    std::string_view name;
    KeyInfo info;
};

constexpr std::array<NamedKey, 47> named_keys{{
    {"Esc", {0x1B, 1, false, 27, 27, 0}},
    {"Escape", {0x1B, 1, false, 27, 27, 0}},
    {"Backspace", {0x08, 14, false, 8, 8, 0}},
    {"Tab", {0x09, 15, false, 9, 9, 0}},
    {"Enter", {0x0D, 28, false, 13, 13, 0}},
    {"Return", {0x0D, 28, false, 13, 13, 0}},
    {"Space", {0x20, 57, false, ' ', ' ', 0}},
    {"Insert", {0x2D, 82, true, 0, 0, 0}},
    {"Delete", {0x2E, 83, true, 0, 0, 0}},
    {"Home", {0x24, 71, true, 0, 0, 0}},
    {"End", {0x23, 79, true, 0, 0, 0}},
    {"PageUp", {0x21, 73, true, 0, 0, 0}},
    {"PageDown", {0x22, 81, true, 0, 0, 0}},
    {"Up", {0x26, 72, true, 0, 0, 0}},
    {"Down", {0x28, 80, true, 0, 0, 0}},
    {"Left", {0x25, 75, true, 0, 0, 0}},
    {"Right", {0x27, 77, true, 0, 0, 0}},
    {"KeypadEnter", {0x0D, 28, true, 13, 13, 0}},
    {"KeypadSlash", {0x6F, 53, true, '/', '/', 0}},
    {"KeypadStar", {0x6A, 55, false, '*', '*', 0}},
    {"KeypadMinus", {0x6D, 74, false, '-', '-', 0}},
    {"KeypadPlus", {0x6B, 78, false, '+', '+', 0}},
    {"Keypad0", {0x2D, 82, false, 0, 0, 0}},
    {"Keypad1", {0x23, 79, false, 0, 0, 0}},
    {"Keypad2", {0x28, 80, false, 0, 0, 0}},
    {"Keypad3", {0x22, 81, false, 0, 0, 0}},
    {"Keypad4", {0x25, 75, false, 0, 0, 0}},
    {"Keypad5", {0x0C, 76, false, 0, 0, 0}},
    {"Keypad6", {0x27, 77, false, 0, 0, 0}},
    {"Keypad7", {0x24, 71, false, 0, 0, 0}},
    {"Keypad8", {0x26, 72, false, 0, 0, 0}},
    {"Keypad9", {0x21, 73, false, 0, 0, 0}},
    {"KeypadPeriod", {0x2E, 83, false, 0, 0, 0}},
    {"Numpad0", {0x60, 82, false, '0', '0', numlock_on}},
    {"Numpad1", {0x61, 79, false, '1', '1', numlock_on}},
    {"Numpad2", {0x62, 80, false, '2', '2', numlock_on}},
    {"Numpad3", {0x63, 81, false, '3', '3', numlock_on}},
    {"Numpad4", {0x64, 75, false, '4', '4', numlock_on}},
    {"Numpad5", {0x65, 76, false, '5', '5', numlock_on}},
    {"Numpad6", {0x66, 77, false, '6', '6', numlock_on}},
    {"Numpad7", {0x67, 71, false, '7', '7', numlock_on}},
    {"Numpad8", {0x68, 72, false, '8', '8', numlock_on}},
    {"Numpad9", {0x69, 73, false, '9', '9', numlock_on}},
    {"NumpadPeriod", {vk_decimal, 83, false, '.', '.', numlock_on}},
    {"Break", {vk_pause, 69, false, 0, 0, 0}},
    {"F11", {0x7A, 87, false, 0, 0, 0}},
    {"F12", {0x7B, 88, false, 0, 0, 0}},
}};

bool take_prefix(std::string_view& name, std::string_view prefix) {
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
    name.remove_prefix(prefix.size());
    return true;
}

// The key that types a character alone, with both characters it types.
std::optional<KeyInfo> char_key(uint8_t c) {
    const std::optional<KeyStroke> stroke = us_key_for_char(c);
    if (!stroke || stroke->ctrl) return std::nullopt;
    KeyInfo info{stroke->virtual_key, stroke->scan_code, false, 0, 0, 0};
    for (int other = 32; other < 127; ++other) {
        const std::optional<KeyStroke> s = us_key_for_char(static_cast<uint8_t>(other));
        if (!s || s->ctrl || s->virtual_key != info.virtual_key) continue;
        (s->shift ? info.shifted : info.plain) = static_cast<uint8_t>(other);
    }
    return info;
}

KeyPress parse_key_name(std::string_view name) {
    KeyPress press;
    for (;;) {
        if (take_prefix(name, "Shift+")) {
            press.mods.shift = true;
        } else if (take_prefix(name, "Ctrl+")) {
            press.mods.ctrl = true;
        } else if (take_prefix(name, "Alt+")) {
            press.mods.alt = true;
        } else {
            break;
        }
    }
    if (name == "Shift" || name == "Ctrl" || name == "Alt") {
        press.mods.shift |= name == "Shift";
        press.mods.ctrl |= name == "Ctrl";
        press.mods.alt |= name == "Alt";
        return press;
    }
    for (const NamedKey& k : named_keys) {
        if (k.name == name) {
            press.key = k.info;
            return press;
        }
    }
    for (int n = 1; n <= 10; ++n) {
        if (name == std::string("F") + std::to_string(n)) {
            press.key = KeyInfo{static_cast<uint16_t>(vk_f1 + n - 1),
                                static_cast<uint16_t>(59 + n - 1),
                                false,
                                0,
                                0,
                                0};
            return press;
        }
    }
    if (name.size() == 1 && name[0] > ' ' && name[0] < 127) {
        char c = name[0];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');  // letters name keys
        const auto byte = static_cast<uint8_t>(c);
        if (const std::optional<KeyInfo> info = char_key(byte)) {
            if (info->shifted == byte && info->plain != byte) press.mods.shift = true;
            press.key = info;
            return press;
        }
    }
    throw std::invalid_argument("key_records: no key named '" + std::string(name) + "'");
}

// The character a console reports for a key with the modifiers held.
uint8_t char_for(const KeyInfo& key, Modifiers mods) {
    if (key.virtual_key == vk_cancel) return 3;
    if (key.plain == 0) return 0;
    if (mods.ctrl && mods.alt) return 0;
    if (!mods.ctrl) return mods.shift ? key.shifted : key.plain;
    const uint16_t v = key.virtual_key;
    if (v >= 'A' && v <= 'Z') return static_cast<uint8_t>(v - 'A' + 1);
    switch (v) {
        case 0xDB:  // [
        case vk_escape:
            return 27;
        case 0xDC:  // backslash
            return 28;
        case 0xDD:  // ]
            return 29;
        case vk_return:
            return 10;
        case vk_back:
            return 127;
        case vk_space:
            return ' ';
        case '6':
            return mods.shift ? 30 : 0;
        case 0xBD:  // -
            return mods.shift ? 31 : 0;
        default:
            return 0;
    }
}

InputRecord key_record(bool down, uint16_t repeat, uint16_t vk, uint16_t scan, uint8_t ch,
                       uint32_t state) {
    InputRecord r;
    r.event_type = key_event;
    r.key = KeyEventRecord{down, repeat, vk, scan, ch, state};
    return r;
}

// Modifiers go down Ctrl, Alt, Shift and come up in the reverse order; each
// record's state is the state after its own change.
std::vector<InputRecord> press_records(const std::optional<KeyInfo>& key, Modifiers mods,
                                       uint16_t repeat, uint8_t ch) {
    std::vector<InputRecord> out;
    uint32_t state = key ? key->lock_state : 0;
    if (mods.ctrl) {
        state |= left_ctrl_pressed;
        out.push_back(key_record(true, 1, vk_control, 29, 0, state));
    }
    if (mods.alt) {
        state |= left_alt_pressed;
        out.push_back(key_record(true, 1, vk_menu, 56, 0, state));
    }
    if (mods.shift) {
        state |= shift_pressed;
        out.push_back(key_record(true, 1, vk_shift, 42, 0, state));
    }
    if (key) {
        const uint32_t s = state | (key->enhanced ? enhanced_key : 0);
        out.push_back(key_record(true, repeat, key->virtual_key, key->scan, ch, s));
        out.push_back(key_record(false, 1, key->virtual_key, key->scan, ch, s));
    }
    if (mods.shift) {
        state &= ~shift_pressed;
        out.push_back(key_record(false, 1, vk_shift, 42, 0, state));
    }
    if (mods.alt) {
        state &= ~left_alt_pressed;
        out.push_back(key_record(false, 1, vk_menu, 56, 0, state));
    }
    if (mods.ctrl) {
        state &= ~left_ctrl_pressed;
        out.push_back(key_record(false, 1, vk_control, 29, 0, state));
    }
    return out;
}

constexpr std::array<uint16_t, 10> keypad_digit_scans{82, 79, 80, 81, 75, 76, 77, 71, 72, 73};

}  // namespace

std::vector<InputRecord> key_records(std::string_view name, uint16_t repeat) {
    KeyPress press = parse_key_name(name);
    if (press.key && press.mods.ctrl && press.key->virtual_key == vk_pause) {
        press.key = KeyInfo{vk_cancel, 70, true, 0, 0, 0};
    }
    const uint8_t ch = press.key ? char_for(*press.key, press.mods) : 0;
    return press_records(press.key, press.mods, repeat, ch);
}

std::vector<InputRecord> text_records(std::string_view text) {
    std::vector<InputRecord> out;
    for (const char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        const std::optional<KeyStroke> stroke = us_key_for_char(byte);
        if (!stroke) {
            out.push_back(key_record(true, 1, 0, 0, byte, 0));
            out.push_back(key_record(false, 1, 0, 0, byte, 0));
            continue;
        }
        const KeyInfo key{stroke->virtual_key, stroke->scan_code, stroke->enhanced, 0, 0, 0};
        const Modifiers mods{stroke->shift, stroke->ctrl, false};
        const std::vector<InputRecord> records = press_records(key, mods, 1, byte);
        out.insert(out.end(), records.begin(), records.end());
    }
    return out;
}

std::vector<InputRecord> alt_numpad_records(std::string_view digits) {
    constexpr uint32_t held = left_alt_pressed | numlock_on;
    std::vector<InputRecord> out;
    out.push_back(key_record(true, 1, vk_menu, 56, 0, held));
    uint32_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            throw std::invalid_argument("alt_numpad_records: digits only");
        }
        const int d = c - '0';
        value = value * 10 + static_cast<uint32_t>(d);
        const auto vk = static_cast<uint16_t>(vk_numpad0 + d);
        const uint16_t scan = keypad_digit_scans[static_cast<std::size_t>(d)];
        out.push_back(key_record(true, 1, vk, scan, 0, held));
        out.push_back(key_record(false, 1, vk, scan, 0, held));
    }
    // The console reports the composed character with the release of Alt.
    out.push_back(key_record(false, 1, vk_menu, 56, static_cast<uint8_t>(value % 256), 0));
    return out;
}

}  // namespace textio
