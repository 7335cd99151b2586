// Key bytes from a VT terminal become the key event records a Windows console
// delivers.
//
// The decoder follows the ECMA-48 grammar for control sequences (CSI and SS3,
// parameters, intermediates and a final byte) and knows the key encodings of
// xterm, VTE, tmux/screen, rxvt and the Linux console. What a terminal sends
// that is no key is taken whole and dropped, so none of it becomes typed text:
//   ESC ] (OSC), ESC P (DCS), ESC _ (APC), ESC ^ (PM), ESC X (SOS) strings, up
//     to BEL or ESC \ (no byte of a string is kept); no terminal sends a line
//     end in one, so a string still open at a carriage return or line feed
//     was an Esc in a paste, and ends there: the line end is a key, and the
//     next line is typed from its start
//   CSI and SS3 sequences that name no key, intermediates included
//   X10 mouse reports (CSI M and three bytes, none a line end); SGR and urxvt
//     mouse reports are CSI sequences
//   ESC ( ESC ) ESC * ESC + with their final byte, ESC # with its digit
// A paste that the terminal marks (CSI 200 ~ to CSI 201 ~, once the console
// has asked for the marks) is text: an Esc in it is dropped and the bytes
// after it are typed, so the keys it gives are its characters and line ends.
// It does no I/O and reads no clock: a lone Esc cannot be told from the start of
// a sequence by its bytes alone, so the owner calls input_idle() when no byte
// has come for the Esc timeout. Held bytes then are dropped, except an
// introducer alone, which is the Alt key it looks like (Alt+], Alt+Shift+P);
// a marked paste whose end mark has not come by then ends there.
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
    // introducer (ESC [, ESC O, ESC ], ESC P, ESC ( ...) with nothing after it
    // is Alt with that key, and a sequence or string begun is dropped.
    void input_idle();
    // Whether bytes are held that a later byte may complete, or a marked paste
    // is still open.
    bool holding() const { return state_ != State::ground || in_paste_; }

    // The next CSI row ; column R is the answer to a cursor position query, not
    // a key (xterm sends Shift+F3 as CSI 1 ; 2 R).
    void expect_cursor_report() { ++reports_due_; }
    // Answers that have come, as zero-based cells (x column, y row).
    std::optional<Coord> take_cursor_report();
    int cursor_reports_due() const { return reports_due_; }

    // Decoded keys, a key-down and then a key-up record for each.
    std::deque<InputRecord>& records() { return records_; }

  private:
    enum class State {
        ground,
        escape,
        escape_escape,
        csi,
        linux_function_key,
        ss3,
        x10_mouse,       // CSI M: three bytes of button and cell follow
        text_string,     // OSC, DCS, APC, PM or SOS, up to BEL or ST
        string_escape,   // an Esc in a string: ST when a backslash follows
        charset,         // ESC ( ) * +: intermediates, then a final byte
        line_attribute,  // ESC #: a digit follows
        utf8,
        paste_escape  // an Esc in a marked paste: the end mark, or a byte dropped
    };

    // One byte, by the state it finds: each state has a step of its own.
    void step(uint8_t b);
    void ground_step(uint8_t b);
    void escape_step(uint8_t b);
    static State after_escape(uint8_t b);
    void parameter_byte(uint8_t b);
    void csi_step(uint8_t b);
    void linux_function_key_step(uint8_t b);
    void ss3_step(uint8_t b);
    void string_step(uint8_t b);
    void charset_step(uint8_t b);
    void line_attribute_step(uint8_t b);
    void utf8_step(uint8_t b);
    void paste_escape_step(uint8_t b);
    void utf8_character();
    void introducer_alone(uint8_t b);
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
    uint8_t introducer_ = 0;  // the byte after Esc that began a string or designation
    size_t body_bytes_ = 0;   // of the string or designation so far, or of the paste's end mark
    bool in_paste_ = false;   // between a paste's start and end marks
    char32_t code_point_ = 0;
    int continuation_left_ = 0;
    char32_t code_point_min_ = 0;
    int reports_due_ = 0;
    std::deque<Coord> reports_;
    std::deque<InputRecord> records_;
};

}  // namespace textio
