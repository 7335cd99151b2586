// The codes named once: the control bytes the console writer interprets and
// the line editor acts on, and the bell's beep.
#pragma once

#include <cstdint>

namespace textio {

inline constexpr uint8_t bell_byte = 7;
inline constexpr uint8_t backspace_byte = 8;
inline constexpr uint8_t tab_byte = 9;
inline constexpr uint8_t line_feed_byte = 10;
inline constexpr uint8_t carriage_return_byte = 13;
inline constexpr uint8_t escape_byte = 27;

// What the bell sounds like: Beep's frequency in hertz and its length.
inline constexpr uint32_t bell_frequency = 1000;
inline constexpr uint32_t bell_duration_ms = 250;

}  // namespace textio
