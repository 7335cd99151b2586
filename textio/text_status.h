// Status values and channel numbers shared by every text service.
#pragma once

#include <cstdint>

namespace textio {

// 0 is the console; 1 to 255 are file channels; every other number names none.
using TextChannel = int32_t;
inline constexpr TextChannel console_channel = 0;
inline constexpr TextChannel first_file_channel = 1;
inline constexpr TextChannel last_file_channel = 255;

enum TextStatus : int32_t {
    status_ok = 0,
    status_bad_call = 1,     // no such channel, not open, already open, bad mode
    status_open_failed = 2,  // the platform refused the file
    status_io_failed = 3,    // short write, failed close, or a full put-back area
    status_no_line = 4,      // no keyboard line was delivered
};

}  // namespace textio
