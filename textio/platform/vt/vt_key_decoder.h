// Key bytes from a VT terminal become the key event records a Windows console
// delivers.
//
// The decoder follows the ECMA-48 grammar for control sequences (CSI and SS3,
// parameters and a final byte) and knows the key encodings of xterm, VTE,
// tmux/screen, rxvt and the Linux console. It does no I/O and reads no clock: a
// lone Esc cannot be told from the start of a sequence by its bytes alone, so the
// owner calls input_idle() when no byte has come for the Esc timeout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "console_ops.h"

namespace textio {

class VtKeyDecoder {
  public:
    // A terminal that is not UTF-8 delivers bytes above 127 in a code page the
    // decoder does not know; they are dropped.
    explicit VtKeyDecoder(bool utf8_terminal = true) : utf8_(utf8_terminal) {}

    void set_utf8(bool utf8_terminal) { utf8_ = utf8_terminal; }

    void feed(const uint8_t* bytes, size_t count);
    // No byte has come for the Esc timeout: a held Esc is the Esc key, a held
    // ESC [ or ESC O is Alt with that key, and a broken sequence is dropped.
    void input_idle();
    // Whether bytes are held that a later byte may complete.
    bool holding() const { return state_ != State::ground; }

    // The next CSI row ; column R is the answer to a cursor position query, not
    // a key (xterm sends Shift+F3 as CSI 1 ; 2 R).
    void expect_cursor_report() { ++reports_due_; }
    // Answers that have come, as zero-based cells (x column, y row).
    std::optional<Coord> take_cursor_report();
    int cursor_reports_due() const { return reports_due_; }

    // Decoded keys, a key-down and then a key-up record for each.
    std::deque<InputRecord>& records() { return records_; }

  private:
    enum class State { ground, escape, escape_escape, csi, linux_function_key, ss3, utf8 };

    void step(uint8_t b);
    void byte_key(uint8_t b, uint32_t modifiers);
    void utf8_start(uint8_t b, uint32_t modifiers);
    void csi_final(uint8_t final_byte);
    void ss3_final(uint8_t final_byte);
    void special_key(uint16_t virtual_key, uint32_t modifiers, bool enhanced);
    void push(KeyEventRecord key);

    bool utf8_;
    State state_ = State::ground;
    uint32_t modifiers_ = 0;  // Alt given by a leading Esc
    std::string parameters_;
    bool malformed_ = false;  // the sequence held an intermediate or was too long
    char32_t code_point_ = 0;
    int continuation_left_ = 0;
    char32_t code_point_min_ = 0;
    int reports_due_ = 0;
    std::deque<Coord> reports_;
    std::deque<InputRecord> records_;
};

}  // namespace textio
