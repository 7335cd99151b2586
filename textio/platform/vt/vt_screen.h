// The screen renderer of the VT backends (a POSIX terminal, a web page's
// terminal widget): console cells in, the bytes that make a VT terminal show
// them out.
//
// It keeps two pictures of the screen: what the console holds (wanted), as the
// console operations have set it, and what the terminal shows (shown), as far
// as the bytes sent make it known; rows where they may differ are dirty.
// Rendering sends only the cells where the two differ, so nothing is drawn
// twice and rows the terminal has already blanked by scrolling cost nothing to
// blank again. The terminal's cursor and colours are followed through every
// byte, so a cell is addressed only when the cursor is not already on it, by
// the shortest of the moves that get there.
//
// It does no I/O and reads no clock: bytes collect in a string that the owner
// writes out and clears. Every sequence it sends:
//   ESC [ ? 7 l / h      autowrap off for the run, and back on at the end
//   ESC [ ? 2004 h / l   pastes marked for the run (when the keys come from
//                        the same terminal), and no longer at the end
//   ESC [ ? 25 l / h     cursor hidden and shown
//   ESC [ row ; col H    cursor address (ESC [ H, ESC [ row H when shorter)
//   ESC [ n A/B/C/D      cursor up, down, right, left; ESC [ col G, column
//   CR, LF, BS           column 0, a row down (or a scroll at the bottom), left
//   ESC [ K, ESC [ J     erase to the end of the row, of the screen
//   ESC [ top ; bot r    scrolling region, and ESC [ r to reset it
//   ESC [ m, ESC [ 0;...m  plain colours, a console attribute's colours
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console_ops.h"

namespace textio {

class VtScreen {
  public:
    static constexpr uint16_t plain_attr = 7;

    struct Cell {
        uint8_t ch = ' ';
        bool known = false;  // false: whatever the terminal shows there
        uint16_t attr = plain_attr;
        bool operator==(const Cell&) const = default;
    };

    // An 80 x 25 screen whose every cell shows what the terminal shows.
    VtScreen() : VtScreen(80, 25) {}
    // A screen of that size; 0 x 0 holds no cells until it is resized.
    VtScreen(int width, int height) { resize(width, height); }

    // A new size: every cell unknown again, the terminal's cursor unknown.
    // False, and nothing changed, when the size is the same.
    bool resize(int width, int height);
    // The terminal was resized: the console's cells keep their place from the
    // top left but for the first `rows_up` rows, which go as the rest move up;
    // new cells and any not known become blanks. Nothing of what the terminal
    // shows is known any more, so the next present draws the whole screen.
    // Ends a hold.
    void resize_and_redraw(int width, int height, int rows_up);
    // The terminal cannot show the screen for now (a window of one row or one
    // column): the cells and the size stay as they are and take the console's
    // operations as ever, but nothing is drawn and no byte is made for the
    // terminal but a present's tail, so its modes, colours and cursor stay as
    // the bytes sent so far left them. resize_and_redraw ends the hold.
    void hold() { held_ = true; }
    bool held() const { return held_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool inside(Coord at) const {
        return at.x >= 0 && at.y >= 0 && at.x < width_ && at.y < height_;
    }
    // Cells go out as UTF-8 glyphs, or as printable ASCII and "?".
    void set_utf8(bool utf8) { utf8_ = utf8; }
    // The terminal is asked to mark pastes along with the run's other modes:
    // its keys are read, and an Esc in a paste is then text, not a key.
    void set_paste_marks(bool marks) { paste_marks_ = marks; }

    // The console's side: cells as the console operations set them.
    const Cell& wanted(int x, int y) const { return wanted_[index(x, y)]; }
    const Cell& shown(int x, int y) const { return shown_[index(x, y)]; }
    void write_row(const CharCell* cells, int count, Coord at);
    // `count` cells from `at`, row after row; how many there were.
    uint32_t fill_attribute(uint16_t attr, uint32_t count, Coord at);
    uint32_t fill_character(uint8_t ch, uint32_t count, Coord at);
    // The console's scroll of `source` onto `dest`; whole rows moving up are
    // scrolled on the terminal itself. `line_feed_keeps_column`: the terminal's
    // output settings do not add a carriage return to a line feed.
    bool scroll(SmallRect source, Coord dest, CharCell fill, bool line_feed_keeps_column);

    // Nothing on the screen is known any more, and nothing is drawn again for
    // it: the console now holds whatever the terminal shows.
    void forget();
    // The terminal was given back for a while (a stop) and may show anything
    // now: its modes and colours are its own again, its cursor shows and
    // stands nobody knows where, and the next present draws the whole screen
    // as after a resize (cells not known as blanks).
    void terminal_reset();
    // Where the terminal says its cursor is, or that nobody knows.
    void set_terminal_cursor(Coord at);
    void forget_terminal_cursor() { tx_known_ = ty_known_ = false; }

    // Sends what differs, then puts the terminal's cursor on `cursor` (if
    // known) and shows or hides it, then `tail`.
    void present(std::optional<Coord> cursor, bool visible, std::string_view tail = {});
    // The last present of the run: autowrap back on and pastes no longer
    // marked if they were changed, the cursor shown, and no mode set after it.
    void finish(std::optional<Coord> cursor);
    // Whether the terminal has been sent modes that the restore undoes.
    bool modes_sent() const { return modes_sent_; }

    // The bytes to send, in order; the owner writes them out and clears them.
    const std::string& bytes() const { return out_; }
    void clear_bytes() { out_.clear(); }

  private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }
    Cell& wanted_cell(int x, int y) { return wanted_[index(x, y)]; }
    Cell& shown_cell(int x, int y) { return shown_[index(x, y)]; }
    template <typename Change>
    uint32_t for_run(uint32_t count, Coord at, Change change);

    std::string& out();
    void render();
    void render_row(int y);
    void erase_below();
    void move_to(int x, int y);
    void put_cell(int x, int y);
    void set_sgr(uint16_t attr);
    void scroll_rows_up(int top, int bottom, int n, bool line_feed_keeps_column);

    int width_ = 0;
    int height_ = 0;
    bool utf8_ = false;
    bool paste_marks_ = false;
    std::vector<Cell> wanted_;  // what the console holds
    std::vector<Cell> shown_;   // what the terminal shows
    std::vector<bool> dirty_;   // a row where wanted and shown may differ

    // The terminal's state as the bytes sent have left it.
    int tx_ = 0;
    int ty_ = 0;
    bool tx_known_ = false;
    bool ty_known_ = false;
    uint16_t sgr_ = plain_attr;  // plain: the colours the terminal had
    bool visible_ = true;
    bool modes_sent_ = false;  // autowrap off, pastes marked
    bool held_ = false;        // nothing is drawn: the terminal cannot show the screen
    bool finished_ = false;
    std::string out_;
};

}  // namespace textio
