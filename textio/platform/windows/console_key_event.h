// The key records of the Windows console as the key source is handed them.
// Pure and portable, so that the rule is tested on every platform.
#pragma once

#include "console_ops.h"

namespace textio {

// Wine's console reports a press of Esc with no character, where a real console
// reports 27; every other record passes unchanged.
constexpr KeyEventRecord console_key_event(KeyEventRecord key) {
    constexpr uint32_t modifiers = left_alt_pressed | right_alt_pressed | left_ctrl_pressed |
                                   right_ctrl_pressed | shift_pressed;
    if (key.key_down && key.virtual_key == vk_escape && key.ch == 0 &&
        (key.control_state & modifiers) == 0) {
        key.ch = 27;
    }
    return key;
}

}  // namespace textio
