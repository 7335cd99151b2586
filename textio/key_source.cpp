// Map of this file: the key code tables, the translation of one key press, the
// ring of queued codes, then the key source's polling, the Alt + keypad code
// and the console control handler with its process-wide state.
#include "key_source.h"

#include <array>
#include <memory>

namespace textio {

// The console control handler's view of the key source. The handler is a plain
// function called on the console's own thread, so what it serves is reached
// through one process-wide pointer, guarded so that a key source cannot go
// away while the handler pushes into its queue.
struct detail::CtrlInstallation {
    ConsoleOps* ops = nullptr;
    KeySource* source = nullptr;  // null once the key source is gone
    bool registered = true;       // the handler is still registered with ops
    KeyEventRecord close_record;
};

namespace {

// Columns of a table row: the key alone, with Shift, with Ctrl, with Alt. A
// value of 256 or more holds an extended scan code in its high byte.
using KeyRow = std::array<uint16_t, 4>;

constexpr uint16_t ext(uint8_t scan) {
    return static_cast<uint16_t>(scan << 8);
}

// PC BIOS enhanced-keyboard codes by scan code.
constexpr std::array<KeyRow, 89> key_code_table{{
    {0, 0, 0, 0},                              // 0
    {27, 27, 27, ext(1)},                      // 1 Esc
    {'1', '!', 0, ext(120)},                   // 2
    {'2', '@', ext(3), ext(121)},              // 3
    {'3', '#', 0, ext(122)},                   // 4
    {'4', '$', 0, ext(123)},                   // 5
    {'5', '%', 0, ext(124)},                   // 6
    {'6', '^', 30, ext(125)},                  // 7
    {'7', '&', 0, ext(126)},                   // 8
    {'8', '*', 0, ext(127)},                   // 9
    {'9', '(', 0, ext(128)},                   // 10
    {'0', ')', 0, ext(129)},                   // 11
    {'-', '_', 31, ext(130)},                  // 12
    {'=', '+', 0, ext(131)},                   // 13
    {8, 8, 127, ext(224)},                     // 14 Backspace
    {9, ext(15), ext(148), ext(15)},           // 15 Tab
    {'q', 'Q', 17, ext(16)},                   // 16
    {'w', 'W', 23, ext(17)},                   // 17
    {'e', 'E', 5, ext(18)},                    // 18
    {'r', 'R', 18, ext(19)},                   // 19
    {'t', 'T', 20, ext(20)},                   // 20
    {'y', 'Y', 25, ext(21)},                   // 21
    {'u', 'U', 21, ext(22)},                   // 22
    {'i', 'I', 9, ext(23)},                    // 23
    {'o', 'O', 15, ext(24)},                   // 24
    {'p', 'P', 16, ext(25)},                   // 25
    {'[', '{', 27, ext(26)},                   // 26
    {']', '}', 29, ext(27)},                   // 27
    {13, 13, 10, ext(28)},                     // 28 Enter
    {0, 0, 0, 0},                              // 29 Ctrl
    {'a', 'A', 1, ext(30)},                    // 30
    {'s', 'S', 19, ext(31)},                   // 31
    {'d', 'D', 4, ext(32)},                    // 32
    {'f', 'F', 6, ext(33)},                    // 33
    {'g', 'G', 7, ext(34)},                    // 34
    {'h', 'H', 8, ext(35)},                    // 35
    {'j', 'J', 10, ext(36)},                   // 36
    {'k', 'K', 11, ext(37)},                   // 37
    {'l', 'L', 12, ext(38)},                   // 38
    {';', ':', 0, ext(39)},                    // 39
    {'\'', '"', 0, ext(40)},                   // 40
    {'`', '~', 0, ext(41)},                    // 41
    {0, 0, 0, 0},                              // 42 left Shift
    {'\\', '|', 28, ext(43)},                  // 43
    {'z', 'Z', 26, ext(44)},                   // 44
    {'x', 'X', 24, ext(45)},                   // 45
    {'c', 'C', 3, ext(46)},                    // 46
    {'v', 'V', 22, ext(47)},                   // 47
    {'b', 'B', 2, ext(48)},                    // 48
    {'n', 'N', 14, ext(49)},                   // 49
    {'m', 'M', 13, ext(50)},                   // 50
    {',', '<', 0, ext(51)},                    // 51
    {'.', '>', 0, ext(52)},                    // 52
    {'/', '?', 0, ext(53)},                    // 53
    {0, 0, 0, 0},                              // 54 right Shift
    {'*', '*', ext(150), ext(55)},             // 55 keypad *
    {0, 0, 0, 0},                              // 56 Alt
    {32, 32, 32, 32},                          // 57 Space
    {0, 0, 0, 0},                              // 58 Caps Lock
    {ext(59), ext(84), ext(94), ext(104)},     // 59 F1
    {ext(60), ext(85), ext(95), ext(105)},     // 60 F2
    {ext(61), ext(86), ext(96), ext(106)},     // 61 F3
    {ext(62), ext(87), ext(97), ext(107)},     // 62 F4
    {ext(63), ext(88), ext(98), ext(108)},     // 63 F5
    {ext(64), ext(89), ext(99), ext(109)},     // 64 F6
    {ext(65), ext(90), ext(100), ext(110)},    // 65 F7
    {ext(66), ext(91), ext(101), ext(111)},    // 66 F8
    {ext(67), ext(92), ext(102), ext(112)},    // 67 F9
    {ext(68), ext(93), ext(103), ext(113)},    // 68 F10
    {0, 0, 0, 0},                              // 69 Num Lock
    {0, 0, 0, 0},                              // 70 Scroll Lock
    {ext(71), '7', ext(119), 0},               // 71 keypad 7
    {ext(72), '8', ext(141), 0},               // 72 keypad 8
    {ext(73), '9', ext(132), 0},               // 73 keypad 9
    {'-', '-', ext(142), ext(74)},             // 74 keypad -
    {ext(75), '4', ext(115), 0},               // 75 keypad 4
    {ext(76), '5', ext(143), 0},               // 76 keypad 5
    {ext(77), '6', ext(116), 0},               // 77 keypad 6
    {'+', '+', ext(144), ext(78)},             // 78 keypad +
    {ext(79), '1', ext(117), 0},               // 79 keypad 1
    {ext(80), '2', ext(145), 0},               // 80 keypad 2
    {ext(81), '3', ext(118), 0},               // 81 keypad 3
    {ext(82), '0', ext(146), 0},               // 82 keypad 0
    {ext(83), '.', ext(147), 0},               // 83 keypad .
    {0, 0, 0, 0},                              // 84
    {0, 0, 0, 0},                              // 85
    {0, 0, 0, 0},                              // 86
    {ext(133), ext(135), ext(137), ext(139)},  // 87 F11
    {ext(134), ext(136), ext(138), ext(140)},  // 88 F12
}};

struct EnhancedRow {
    uint8_t scan;
    KeyRow codes;
};

constexpr std::array<EnhancedRow, 12> enhanced_key_table{{
    {28, {13, 13, 10, ext(166)}},                  // keypad Enter
    {53, {'/', '?', ext(149), ext(164)}},          // keypad /
    {71, {ext(71), ext(71), ext(119), ext(151)}},  // Home
    {72, {ext(72), ext(72), ext(141), ext(152)}},  // Up
    {73, {ext(73), ext(73), ext(132), ext(153)}},  // Page Up
    {75, {ext(75), ext(75), ext(115), ext(155)}},  // Left
    {77, {ext(77), ext(77), ext(116), ext(157)}},  // Right
    {79, {ext(79), ext(79), ext(117), ext(159)}},  // End
    {80, {ext(80), ext(80), ext(145), ext(160)}},  // Down
    {81, {ext(81), ext(81), ext(118), ext(161)}},  // Page Down
    {82, {ext(82), ext(82), ext(146), ext(162)}},  // Insert
    {83, {ext(83), ext(83), ext(147), ext(163)}},  // Delete
}};

constexpr bool alt_held(uint32_t state) {
    return (state & (left_alt_pressed | right_alt_pressed)) != 0;
}
constexpr bool ctrl_held(uint32_t state) {
    return (state & (left_ctrl_pressed | right_ctrl_pressed)) != 0;
}
constexpr bool shift_held(uint32_t state) {
    return (state & shift_pressed) != 0;
}

int column_for(uint32_t state) {
    if (alt_held(state)) return 3;
    if (ctrl_held(state)) return 2;
    if (shift_held(state)) return 1;
    return 0;
}

std::optional<KeyCode> code_of_value(uint16_t value) {
    if (value == 0) return std::nullopt;
    if (value < 256) return KeyCode{value};
    return extended_code(static_cast<uint8_t>(value >> 8));
}

uint8_t swap_case(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + 'a');
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
    return c;
}

using detail::CtrlInstallation;

std::mutex ctrl_mutex;
CtrlInstallation* ctrl_current = nullptr;

bool on_console_control(uint32_t event) {
    if (event != ctrl_close_event && event != ctrl_logoff_event && event != ctrl_shutdown_event) {
        return false;  // Ctrl+C, Ctrl+Break: the console's default ends the process
    }
    std::lock_guard lock(ctrl_mutex);
    if (ctrl_current == nullptr || ctrl_current->source == nullptr) return false;
    ctrl_current->source->push_key(extended_code(scan_close_request), ctrl_current->close_record);
    return true;
}

// Unregisters the handler at program end. The context owns a reference to the
// installation, so the step stays safe when the key source has gone first.
void remove_ctrl_handler(void* context) {
    const std::unique_ptr<std::shared_ptr<CtrlInstallation>> holder(
        static_cast<std::shared_ptr<CtrlInstallation>*>(context));
    CtrlInstallation& inst = **holder;
    ConsoleOps* ops = nullptr;
    {
        std::lock_guard lock(ctrl_mutex);
        if (ctrl_current == &inst) ctrl_current = nullptr;
        if (inst.registered) ops = inst.ops;
        inst.registered = false;
    }
    if (ops != nullptr) ops->set_ctrl_handler(on_console_control, false);
}

}  // namespace

std::optional<KeyCode> translate_key_event(ConsoleOps& ops, const KeyEventRecord& key) {
    const uint8_t ch = key.ch;
    const uint16_t s = key.scan_code;
    const uint32_t state = key.control_state;
    const int column = column_for(state);

    if ((state & enhanced_key) != 0 && ch == 0) {
        for (const EnhancedRow& row : enhanced_key_table) {
            if (row.scan == s) return code_of_value(row.codes[static_cast<std::size_t>(column)]);
        }
        return std::nullopt;
    }
    if (s > 88) {
        if (ch == 0) return std::nullopt;
        return KeyCode{ch};
    }
    const auto k = static_cast<uint8_t>(ops.map_virtual_key(key.virtual_key, mapvk_vk_to_char));
    uint16_t value = key_code_table[s][static_cast<std::size_t>(column)];
    if (column == 0 && ch != 0) value = k;
    if (value >= 256 && (ch == k || ch == swap_case(k))) {
        return extended_code(static_cast<uint8_t>(value >> 8));
    }
    if (ch == 0) return std::nullopt;
    return KeyCode{ch};
}

void KeyQueue::push_key(KeyCode code, const KeyEventRecord& record) {
    std::lock_guard lock(mutex_);
    if (!ring_) ring_ = std::make_unique<Slot[]>(slots);
    ring_[static_cast<std::size_t>(write_)] = Slot{code, record};
    write_ = (write_ + 1) % slots;
    if (write_ == read_) read_ = (read_ + 1) % slots;  // full: the oldest code goes
}

std::optional<KeyCode> KeyQueue::pop_key() {
    std::lock_guard lock(mutex_);
    if (read_ == write_) return std::nullopt;
    const KeyCode code = ring_[static_cast<std::size_t>(read_)].code;
    read_ = (read_ + 1) % slots;
    return code;
}

int KeyQueue::size() const {
    std::lock_guard lock(mutex_);
    return (write_ - read_ + slots) % slots;
}

KeySource::~KeySource() {
    if (!ctrl_) return;
    CtrlInstallation& inst = *ctrl_;
    bool unregister = false;
    {
        std::lock_guard lock(ctrl_mutex);
        if (ctrl_current == &inst) ctrl_current = nullptr;
        inst.source = nullptr;
        unregister = inst.registered;
        inst.registered = false;
    }
    if (unregister) ops_.set_ctrl_handler(on_console_control, false);
}

void KeySource::install_ctrl_handler() {
    auto inst = std::make_shared<CtrlInstallation>();
    inst->ops = &ops_;
    inst->source = this;
    // The close request looks like the release of Alt+F4.
    KeyEventRecord& close = inst->close_record;
    close.key_down = false;
    close.repeat_count = 0;
    close.virtual_key = vk_f4;
    close.scan_code = static_cast<uint16_t>(ops_.map_virtual_key(vk_f4, mapvk_vk_to_vsc));
    close.ch = 0;
    close.control_state = left_alt_pressed;
    ctrl_ = inst;
    {
        std::lock_guard lock(ctrl_mutex);
        ctrl_current = inst.get();
    }
    ops_.set_ctrl_handler(on_console_control, true);
    exit_steps_.add(remove_ctrl_handler, new std::shared_ptr<CtrlInstallation>(inst));
}

void KeySource::poll_key_events() {
    if (!ctrl_) install_ctrl_handler();
    // An event gives one code at most: the rest stay in the console until
    // codes are taken.
    while (queue_.room_for_key()) {
        InputRecord record;
        uint32_t count = 0;
        if (!ops_.peek_input(input_, &record, 1, count) || count == 0) return;
        if (!ops_.read_input(input_, &record, 1, count) || count == 0) return;
        handle_event(record);
    }
}

void KeySource::handle_event(const InputRecord& record) {
    if (record.event_type != key_event) return;
    const KeyEventRecord& key = record.key;
    if (key.key_down && key.repeat_count == 0) return;

    const uint32_t state = key.control_state;
    const bool alt_only = alt_held(state) && !ctrl_held(state) && !shift_held(state);
    if (alt_only && key.key_down && key.virtual_key >= vk_numpad0 &&
        key.virtual_key <= vk_numpad9) {
        alt_code_ = alt_code_ * 10 + (key.virtual_key - vk_numpad0);
        if (const std::optional<KeyCode> code = translate_key_event(ops_, key)) {
            queue_.push_key(*code, key);
        }
        return;
    }
    if (key.key_down) {
        if (const std::optional<KeyCode> code = translate_key_event(ops_, key)) {
            alt_code_ = 0;
            queue_.push_key(*code, key);
            return;
        }
    }
    if (alt_only || alt_code_ == 0) return;

    // The release that ends an Alt + keypad number, normally that of Alt.
    const auto ch = static_cast<uint8_t>(alt_code_ % 256);
    alt_code_ = 0;
    KeyEventRecord made{true, 1, 0, 0, ch, 0};
    const int16_t scan = ops_.vk_key_scan(ch);
    if (scan != -1) {
        made.virtual_key = static_cast<uint16_t>(scan & 0xFF);
        made.scan_code =
            static_cast<uint16_t>(ops_.map_virtual_key(made.virtual_key, mapvk_vk_to_vsc));
        const int shifts = (scan >> 8) & 0xFF;
        if ((shifts & 1) != 0) made.control_state |= shift_pressed;
        if ((shifts & 2) != 0) made.control_state |= left_ctrl_pressed;
        if ((shifts & 4) != 0) made.control_state |= left_alt_pressed;
    }
    queue_.push_key(KeyCode{ch}, made);
}

KeyCode KeySource::take_key(const std::function<void()>& waiting) {
    poll_key_events();
    for (;;) {
        // One locked step takes the code, so a close request pushed by the
        // console's thread between a check and the take cannot be lost.
        if (const std::optional<KeyCode> code = queue_.pop_key()) {
            poll_key_events();
            return *code;
        }
        ops_.sleep(25);
        poll_key_events();
        if (waiting && queue_.size() == 0) waiting();
    }
}

}  // namespace textio
