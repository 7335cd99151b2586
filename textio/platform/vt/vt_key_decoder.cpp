// Map of this file: the tables of the sequences the decoder knows, then one
// step for each state of the grammar (ground, Esc, CSI, the Linux console's
// CSI [, SS3, strings, designations, UTF-8), then the final bytes of CSI and
// SS3 and the records they give.
//
//   ESC [ code ~ ^ $ @       tilde_keys, with rxvt's Ctrl and Shift finals
//   ESC [ params A-D H F P-S letter_keys; ESC [ a-d rxvt_arrows (Shift)
//   ESC O params A-D H F P-S letter_keys; ESC O a-d rxvt_arrows (Ctrl)
//   ESC O p-y j-o X M        the application keypad
//   ESC [ Z                  Shift+Tab
//   ESC [ [ A-E              the Linux console's F1 to F5
//   ESC ] P _ ^ X ... BEL/ST string_introducers: dropped, up to a line end
//   ESC [ 200 ~ ... ESC [ 201 ~  a marked paste: text, its Esc bytes dropped
//   ESC ( ) * + ... final    charset_introducers: dropped; ESC # digit too
//   ESC [ M b x y            X10 mouse report: dropped
#include "vt_key_decoder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "cp850_glyphs.h"
#include "us_keyboard.h"

namespace textio {
namespace {

constexpr uint8_t esc = 0x1B;
constexpr size_t max_parameter_bytes = 32;

// The marks a terminal puts around a paste (CSI 200 ~ and CSI 201 ~), and what
// follows the Esc of the end mark.
constexpr int paste_start_code = 200;
constexpr int paste_end_code = 201;
constexpr std::string_view paste_end_rest = "[201~";

bool line_end(uint8_t b) {
    return b == '\r' || b == '\n';
}

struct TildeKey {
    int code;
    uint16_t virtual_key;
    bool enhanced;
    bool shifted;  // rxvt sends Shift+F3 to Shift+F10 as codes of their own
};

// Keys sent as CSI code ~ (VT220, xterm, tmux/screen, rxvt, Linux console).
constexpr std::array<TildeKey, 28> tilde_keys = {{
    {1, vk_home, true, false},      {2, vk_insert, true, false},    {3, vk_delete, true, false},
    {4, vk_end, true, false},       {5, vk_prior, true, false},     {6, vk_next, true, false},
    {7, vk_home, true, false},      {8, vk_end, true, false},       {11, vk_f1, false, false},
    {12, vk_f1 + 1, false, false},  {13, vk_f1 + 2, false, false},  {14, vk_f1 + 3, false, false},
    {15, vk_f1 + 4, false, false},  {17, vk_f1 + 5, false, false},  {18, vk_f1 + 6, false, false},
    {19, vk_f1 + 7, false, false},  {20, vk_f1 + 8, false, false},  {21, vk_f1 + 9, false, false},
    {23, vk_f1 + 10, false, false}, {24, vk_f1 + 11, false, false}, {25, vk_f1 + 2, false, true},
    {26, vk_f1 + 3, false, true},   {28, vk_f1 + 4, false, true},   {29, vk_f1 + 5, false, true},
    {31, vk_f1 + 6, false, true},   {32, vk_f1 + 7, false, true},   {33, vk_f1 + 8, false, true},
    {34, vk_f1 + 9, false, true},
}};

struct FinalKey {
    uint8_t final_byte;
    uint16_t virtual_key;
    bool enhanced;
};

// Final bytes shared by CSI and SS3 forms: cursor keys, Home, End and F1 to F4.
constexpr std::array<FinalKey, 10> letter_keys = {{
    {'A', vk_up, true},
    {'B', vk_down, true},
    {'C', vk_right, true},
    {'D', vk_left, true},
    {'H', vk_home, true},
    {'F', vk_end, true},
    {'P', vk_f1, false},
    {'Q', vk_f1 + 1, false},
    {'R', vk_f1 + 2, false},
    {'S', vk_f1 + 3, false},
}};

// rxvt sends Shift+arrow as CSI a to d and Ctrl+arrow as SS3 a to d.
constexpr std::array<FinalKey, 4> rxvt_arrows = {{
    {'a', vk_up, true},
    {'b', vk_down, true},
    {'c', vk_right, true},
    {'d', vk_left, true},
}};

// The application keypad's keys with a character, sent as SS3 and a final byte
// (SS3 M, the keypad's Enter, is a key of its own).
constexpr std::string_view keypad_finals = "pqrstuvwxyjklmnoX";
constexpr std::string_view keypad_chars = "0123456789*+,-./=";

// The byte after Esc that begins a string (OSC, DCS, APC, PM, SOS), and one
// that begins a character set designation.
constexpr std::string_view string_introducers = "]P_^X";
constexpr std::string_view charset_introducers = "()*+";

// The parameters of a sequence as numbers; empty when they are not plain
// decimal numbers separated by ';' (private forms such as "?1;2" or "1:2").
std::optional<std::vector<int>> numbers(const std::string& parameters) {
    std::vector<int> values{0};
    for (char c : parameters) {
        if (c == ';') {
            values.push_back(0);
        } else if (c >= '0' && c <= '9') {
            if (values.back() < 100000) values.back() = values.back() * 10 + (c - '0');
        } else {
            return std::nullopt;
        }
    }
    return values;
}

// xterm's modifier parameter: 1 plus a bit mask of Shift 1, Alt 2, Ctrl 4, Meta 8.
uint32_t modifier_state(int parameter) {
    if (parameter < 2) return 0;
    const int bits = parameter - 1;
    uint32_t state = 0;
    if (bits & 1) state |= shift_pressed;
    if (bits & (2 | 8)) state |= left_alt_pressed;
    if (bits & 4) state |= left_ctrl_pressed;
    return state;
}

template <size_t N>
std::optional<FinalKey> find_final(const std::array<FinalKey, N>& keys, uint8_t final_byte) {
    for (const FinalKey& k : keys) {
        if (k.final_byte == final_byte) return k;
    }
    return std::nullopt;
}

// rxvt's Shift forms end in '$' after the plain code of a key sent as CSI code ~.
bool rxvt_shifted_key(const std::string& parameters) {
    if (parameters.empty() || parameters.size() > 2) return false;
    int code = 0;
    for (char c : parameters) {
        if (c < '0' || c > '9') return false;
        code = code * 10 + (c - '0');
    }
    return std::any_of(tilde_keys.begin(), tilde_keys.end(),
                       [&](const TildeKey& k) { return k.code == code; });
}

}  // namespace

void VtKeyDecoder::feed(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        step(bytes[i]);
}

void VtKeyDecoder::input_idle() {
    const State held = state_;
    const bool empty = parameters_.empty() && !malformed_;
    const bool body_empty = body_bytes_ == 0;
    state_ = State::ground;
    in_paste_ = false;
    switch (held) {
        case State::escape:
            byte_key(esc, 0);
            break;
        case State::escape_escape:
            byte_key(esc, 0);
            byte_key(esc, 0);
            break;
        case State::csi:
            if (empty) byte_key('[', left_alt_pressed);
            break;
        case State::ss3:
            if (empty) byte_key('O', left_alt_pressed);
            break;
        case State::text_string:
        case State::charset:
        case State::line_attribute:
            if (body_empty) introducer_alone(introducer_);
            break;
        default:
            break;  // a broken sequence, string or character is dropped
    }
}

std::optional<Coord> VtKeyDecoder::take_cursor_report() {
    if (reports_.empty()) return std::nullopt;
    const Coord c = reports_.front();
    reports_.pop_front();
    return c;
}

void VtKeyDecoder::step(uint8_t b) {
    switch (state_) {
        case State::ground:
            ground_step(b);
            return;
        case State::escape:
        case State::escape_escape:
            escape_step(b);
            return;
        case State::csi:
            csi_step(b);
            return;
        case State::linux_function_key:
            linux_function_key_step(b);
            return;
        case State::ss3:
            ss3_step(b);
            return;
        case State::x10_mouse:
            // Button, column and row, each a byte of any value but a line
            // end, which is a paste's (they are 32 and up for a terminal).
            if (line_end(b)) {
                state_ = State::ground;
                step(b);
            } else if (++body_bytes_ == 3) {
                state_ = State::ground;
            }
            return;
        case State::text_string:
        case State::string_escape:
            string_step(b);
            return;
        case State::charset:
            charset_step(b);
            return;
        case State::line_attribute:
            line_attribute_step(b);
            return;
        case State::utf8:
            utf8_step(b);
            return;
        case State::paste_escape:
            paste_escape_step(b);
            return;
    }
}

void VtKeyDecoder::ground_step(uint8_t b) {
    if (b == esc && in_paste_) {
        state_ = State::paste_escape;
        body_bytes_ = 0;
    } else if (b == esc) {
        state_ = State::escape;
        modifiers_ = 0;
    } else {
        byte_key(b, 0);
    }
}

void VtKeyDecoder::escape_step(uint8_t b) {
    if (b == '[' || b == 'O') {
        // ESC ESC [ is how rxvt sends Alt with a cursor or function key.
        modifiers_ = state_ == State::escape_escape ? left_alt_pressed : 0;
        state_ = b == '[' ? State::csi : State::ss3;
        parameters_.clear();
        malformed_ = false;
    } else if (state_ == State::escape_escape) {
        // Two Esc presses; the second may still start Alt with a key.
        byte_key(esc, 0);
        state_ = State::escape;
        step(b);
    } else if (b == esc) {
        state_ = State::escape_escape;
    } else {
        introducer_ = b;
        body_bytes_ = 0;
        state_ = after_escape(b);
        if (state_ == State::ground) byte_key(b, left_alt_pressed);
    }
}

// What an Esc and the byte after it begin; ground for Alt with that byte.
VtKeyDecoder::State VtKeyDecoder::after_escape(uint8_t b) {
    if (string_introducers.find(static_cast<char>(b)) != std::string_view::npos) {
        return State::text_string;
    }
    if (charset_introducers.find(static_cast<char>(b)) != std::string_view::npos) {
        return State::charset;
    }
    return b == '#' ? State::line_attribute : State::ground;
}

// A parameter byte of a CSI or SS3 sequence; past the limit the sequence is
// broken and will be dropped.
void VtKeyDecoder::parameter_byte(uint8_t b) {
    if (parameters_.size() < max_parameter_bytes) {
        parameters_.push_back(static_cast<char>(b));
    } else {
        malformed_ = true;
    }
}

void VtKeyDecoder::csi_step(uint8_t b) {
    const bool bare = parameters_.empty() && !malformed_;
    if (b == '[' && bare) {
        state_ = State::linux_function_key;
    } else if (b >= 0x30 && b <= 0x3F) {
        parameter_byte(b);
    } else if (b == '$' && !malformed_ && rxvt_shifted_key(parameters_)) {
        // '$' is an intermediate byte by the grammar, but rxvt ends its Shift
        // forms of the keys sent as CSI code ~ with it.
        state_ = State::ground;
        csi_final(b);
    } else if (b == 'M' && bare) {
        state_ = State::x10_mouse;
        body_bytes_ = 0;
    } else if (b >= 0x40 && b <= 0x7E) {
        state_ = State::ground;
        if (!malformed_) csi_final(b);
    } else if (b >= 0x20 && b <= 0x2F) {
        malformed_ = true;
    } else {
        state_ = State::ground;
        step(b);
    }
}

void VtKeyDecoder::linux_function_key_step(uint8_t b) {
    state_ = State::ground;
    if (b >= 'A' && b <= 'E') {
        special_key(static_cast<uint16_t>(vk_f1 + (b - 'A')), modifiers_, false);
    } else if (b < 0x20 || b > 0x7E) {
        step(b);
    }
}

void VtKeyDecoder::ss3_step(uint8_t b) {
    if (b >= 0x30 && b <= 0x3F) {
        parameter_byte(b);
    } else if (b >= 0x20 && b <= 0x2F) {
        malformed_ = true;
    } else if (b >= 0x40 && b <= 0x7E) {
        state_ = State::ground;
        if (!malformed_) ss3_final(b);
    } else {
        state_ = State::ground;
        step(b);
    }
}

void VtKeyDecoder::string_step(uint8_t b) {
    if (line_end(b)) {
        // No terminal sends a line end in a string: this one began with an Esc
        // in a paste, and the line end is the paste's.
        state_ = State::ground;
        step(b);
        return;
    }
    if (state_ == State::string_escape) {
        if (b == '\\') {
            state_ = State::ground;  // ST
            return;
        }
        // An Esc that is no ST ends the string and begins what comes next.
        state_ = State::escape;
        modifiers_ = 0;
        step(b);
        return;
    }
    if (b == 0x07) {
        state_ = State::ground;
    } else if (b == esc) {
        state_ = State::string_escape;
    } else {
        ++body_bytes_;
    }
}

void VtKeyDecoder::charset_step(uint8_t b) {
    if (b >= 0x20 && b <= 0x2F) {
        ++body_bytes_;
        return;
    }
    state_ = State::ground;
    if (b >= 0x30 && b <= 0x7E) return;  // the final byte
    if (body_bytes_ == 0) introducer_alone(introducer_);
    step(b);
}

void VtKeyDecoder::line_attribute_step(uint8_t b) {
    state_ = State::ground;
    if (b < '0' || b > '9') {
        introducer_alone('#');
        step(b);
    }
}

void VtKeyDecoder::utf8_step(uint8_t b) {
    if ((b & 0xC0) != 0x80) {
        state_ = State::ground;  // the character is broken: drop it
        step(b);
        return;
    }
    code_point_ = (code_point_ << 6) | (b & 0x3F);
    if (--continuation_left_ > 0) return;
    state_ = State::ground;
    utf8_character();
}

// In a marked paste an Esc is no key: the end mark, or a byte dropped, and the
// bytes after it, those that looked like the end mark included, are typed.
void VtKeyDecoder::paste_escape_step(uint8_t b) {
    const std::size_t matched = body_bytes_;
    if (b == static_cast<uint8_t>(paste_end_rest[matched])) {
        if (++body_bytes_ == paste_end_rest.size()) {
            state_ = State::ground;
            in_paste_ = false;
        }
        return;
    }
    state_ = State::ground;
    for (std::size_t k = 0; k < matched; ++k)
        byte_key(static_cast<uint8_t>(paste_end_rest[k]), 0);
    step(b);
}

// A whole UTF-8 character: its code page 850 byte, or nothing when it is
// overlong, a surrogate or has no byte there.
void VtKeyDecoder::utf8_character() {
    if (code_point_ < code_point_min_ || code_point_ > 0x10FFFF ||
        (code_point_ >= 0xD800 && code_point_ <= 0xDFFF)) {
        return;
    }
    const std::optional<uint8_t> byte = cp850_byte_for(code_point_);
    if (!byte) return;
    if (*byte < 0x80) {
        byte_key(*byte, modifiers_);
    } else {
        push({true, 1, 0, 0, *byte, modifiers_});
    }
}

// An introducer that came alone is the Alt key it looks like.
void VtKeyDecoder::introducer_alone(uint8_t b) {
    byte_key(b, left_alt_pressed);
}

void VtKeyDecoder::byte_key(uint8_t b, uint32_t modifiers) {
    if (b >= 0x80) {
        utf8_start(b, modifiers);
        return;
    }
    if (b == 0x7F || b == 0x08) {
        // Terminals send Backspace as DEL or BS; the console's Backspace is 8.
        push({true, 1, vk_back, us_scan_for_vk(vk_back), 8, modifiers});
        return;
    }
    std::optional<KeyStroke> stroke = us_key_for_char(b);
    if (!stroke && b == '\n') {
        stroke = KeyStroke{vk_return, us_scan_for_vk(vk_return), false, true, false};
    }
    if (!stroke) return;
    uint32_t state = modifiers;
    if (stroke->shift) state |= shift_pressed;
    if (stroke->ctrl) state |= left_ctrl_pressed;
    if (stroke->enhanced) state |= enhanced_key;
    push({true, 1, stroke->virtual_key, stroke->scan_code, b, state});
}

void VtKeyDecoder::utf8_start(uint8_t b, uint32_t modifiers) {
    if (!utf8_) return;
    if (b >= 0xC2 && b <= 0xDF) {
        continuation_left_ = 1;
        code_point_ = b & 0x1F;
        code_point_min_ = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        continuation_left_ = 2;
        code_point_ = b & 0x0F;
        code_point_min_ = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        continuation_left_ = 3;
        code_point_ = b & 0x07;
        code_point_min_ = 0x10000;
    } else {
        return;  // a stray continuation byte or an impossible lead byte
    }
    modifiers_ = modifiers;
    state_ = State::utf8;
}

void VtKeyDecoder::csi_final(uint8_t final_byte) {
    const std::optional<std::vector<int>> values = numbers(parameters_);
    if (!values) return;
    const std::vector<int>& p = *values;
    if (final_byte == 'R' && reports_due_ > 0 && p.size() == 2) {
        --reports_due_;
        const auto cell = [](int v) {
            return static_cast<int16_t>(v > 1 ? std::min(v, 32767) - 1 : 0);
        };
        reports_.push_back({cell(p[1]), cell(p[0])});
        return;
    }
    // A late answer to a query given up on; only row 1 can be xterm's Shift+F3.
    if (final_byte == 'R' && p.size() == 2 && p[0] != 1) return;
    const uint32_t extra = p.size() >= 2 ? modifier_state(p[1]) : 0;
    const uint32_t modifiers = modifiers_ | extra;
    if (final_byte == '~' && p.size() == 1 &&
        (p[0] == paste_start_code || p[0] == paste_end_code)) {
        in_paste_ = p[0] == paste_start_code;
        return;
    }
    switch (final_byte) {
        case '~':
        case '^':
        case '$':
        case '@': {
            uint32_t state = modifiers;
            if (final_byte == '^' || final_byte == '@') state |= left_ctrl_pressed;
            if (final_byte == '$' || final_byte == '@') state |= shift_pressed;
            for (const TildeKey& k : tilde_keys) {
                if (k.code != p[0]) continue;
                special_key(k.virtual_key, state | (k.shifted ? shift_pressed : 0), k.enhanced);
                return;
            }
            return;
        }
        case 'Z':
            push({true, 1, vk_tab, us_scan_for_vk(vk_tab), 9, modifiers | shift_pressed});
            return;
        default:
            break;
    }
    if (const auto letter = find_final(letter_keys, final_byte)) {
        special_key(letter->virtual_key, modifiers, letter->enhanced);
    } else if (const auto arrow = find_final(rxvt_arrows, final_byte)) {
        special_key(arrow->virtual_key, modifiers | shift_pressed, true);
    }
}

void VtKeyDecoder::ss3_final(uint8_t final_byte) {
    // Old xterms put the modifier between ESC O and the final byte.
    const std::optional<std::vector<int>> values = numbers(parameters_);
    if (!values) return;
    const uint32_t modifiers = modifiers_ | modifier_state(values->back());
    if (const auto letter = find_final(letter_keys, final_byte)) {
        special_key(letter->virtual_key, modifiers, letter->enhanced);
    } else if (const auto arrow = find_final(rxvt_arrows, final_byte)) {
        special_key(arrow->virtual_key, modifiers | left_ctrl_pressed, true);
    } else if (final_byte == 'M') {
        push({true, 1, vk_return, us_scan_for_vk(vk_return), 13, modifiers | enhanced_key});
    } else if (const size_t at = keypad_finals.find(static_cast<char>(final_byte));
               at != std::string_view::npos) {
        byte_key(static_cast<uint8_t>(keypad_chars[at]), modifiers);
    }
}

void VtKeyDecoder::special_key(uint16_t virtual_key, uint32_t modifiers, bool enhanced) {
    push({true, 1, virtual_key, us_scan_for_vk(virtual_key), 0,
          modifiers | (enhanced ? enhanced_key : 0)});
}

void VtKeyDecoder::push(KeyEventRecord key) {
    key.key_down = true;
    key.repeat_count = 1;
    records_.push_back({key_event, key});
    key.key_down = false;
    records_.push_back({key_event, key});
}

}  // namespace textio
