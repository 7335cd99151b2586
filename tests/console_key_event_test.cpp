#include "console_key_event.h"

#include <gtest/gtest.h>

namespace textio {
namespace {

struct RecordCase {
    const char* what;
    KeyEventRecord given;
    uint8_t ch;  // the character the key source is handed
};

constexpr uint16_t esc_scan = 1;

TEST(ConsoleKeyEvent, EscWithoutACharacterBecomes27AndNothingElseChanges) {
    const RecordCase cases[] = {
        {"Esc as Wine reports it", {true, 1, vk_escape, esc_scan, 0, 0}, 27},
        {"Esc with NumLock on", {true, 1, vk_escape, esc_scan, 0, numlock_on}, 27},
        {"Esc as a real console reports it", {true, 1, vk_escape, esc_scan, 27, 0}, 27},
        {"the release of Esc", {false, 1, vk_escape, esc_scan, 0, 0}, 0},
        {"Alt+Esc", {true, 1, vk_escape, esc_scan, 0, left_alt_pressed}, 0},
        {"Ctrl+Esc", {true, 1, vk_escape, esc_scan, 0, right_ctrl_pressed}, 0},
        {"Shift+Esc", {true, 1, vk_escape, esc_scan, 0, shift_pressed}, 0},
        {"F1", {true, 1, vk_f1, 59, 0, 0}, 0},
        {"Ctrl+[", {true, 1, 0xDB, 26, 27, left_ctrl_pressed}, 27},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.what);
        KeyEventRecord wanted = c.given;
        wanted.ch = c.ch;
        EXPECT_EQ(console_key_event(c.given), wanted);
    }
}

}  // namespace
}  // namespace textio
