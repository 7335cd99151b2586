// The renderer of the POSIX backend without a terminal: cells go in, and the
// bytes that come out are read by a VT screen model.
#include "vt_screen.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cp850_glyphs.h"
#include "vt_screen_model.h"

namespace textio {
namespace {

using testing_support::VtScreenModel;

// A renderer and the terminal it draws on, of the same size.
struct Rendering {
    explicit Rendering(int width = 80, int height = 25) : term(width, height) {
        screen.resize(width, height);
        screen.set_utf8(true);
    }

    void put(std::string_view text, int x, int y, uint16_t attr = VtScreen::plain_attr) {
        std::vector<CharCell> cells;
        for (char c : text)
            cells.push_back({static_cast<uint8_t>(c), attr});
        screen.write_row(cells.data(), static_cast<int>(cells.size()),
                         {static_cast<int16_t>(x), static_cast<int16_t>(y)});
    }
    // Every cell a known blank, drawn: the screen as the console's first clear leaves it.
    void clear() {
        screen.fill_character(' ', static_cast<uint32_t>(screen.width() * screen.height()), {});
        screen.fill_attribute(VtScreen::plain_attr,
                              static_cast<uint32_t>(screen.width() * screen.height()), {});
        present({0, 0});
    }
    // What presenting sends, fed to the terminal.
    std::string present(Coord cursor, bool visible = true) {
        screen.present(cursor, visible);
        return take();
    }
    std::string take() {
        std::string bytes = screen.bytes();
        screen.clear_bytes();
        term.feed(bytes);
        return bytes;
    }
    // The console's picture of a row as the terminal would show it.
    std::string wanted_row(int y) const {
        std::string row;
        for (int x = 0; x < screen.width(); ++x)
            row += cp850_cell_text(screen.wanted(x, y).ch, true);
        return row.substr(0, row.find_last_not_of(' ') + 1);
    }

    VtScreen screen;
    VtScreenModel term;
};

// A resize draws the whole screen again over whatever the terminal shows: the
// console's rows (those above the kept ones gone), the new rows blank.
TEST(VtScreen, AResizeDrawsEveryRowAgain) {
    struct ResizeCase {
        int height;
        int rows_up;
        std::vector<std::string> rows;  // the terminal's rows afterwards
    };
    const ResizeCase cases[] = {
        {6, 0, {"top", "middle", "", "bottom", "", ""}},
        {3, 1, {"middle", "", "bottom"}},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(c.height);
        Rendering r(20, 4);
        r.clear();
        r.put("top", 0, 0);
        r.put("middle", 0, 1);
        r.put("bottom", 0, 3);
        r.present({6, 3});
        // The terminal's own idea of the new size: stale text everywhere.
        VtScreenModel term(20, c.height);
        for (int y = 0; y < c.height; ++y)
            term.feed("\x1b[" + std::to_string(y + 1) + "Hstale stale stale");
        r.term = term;
        r.screen.resize_and_redraw(20, c.height, c.rows_up);
        r.present({6, static_cast<int16_t>(3 - c.rows_up)});
        EXPECT_EQ(r.term.rows_text(), c.rows);
        EXPECT_EQ(r.term.cursor_y(), 3 - c.rows_up);
        EXPECT_EQ(r.term.cursor_x(), 6);
    }
}

TEST(VtScreen, FirstOutputTurnsAutowrapOffAndAddressesTheCell) {
    Rendering r;
    r.put("hello", 0, 0);
    EXPECT_EQ(r.present({5, 0}), "\x1b[?7l\x1b[Hhello");
    EXPECT_FALSE(r.term.autowrap());
    EXPECT_EQ(r.term.row_text(0), "hello");
    EXPECT_EQ(r.term.cursor_x(), 5);
}

TEST(VtScreen, OnlyCellsThatDifferAreSentAndAKnownCursorIsNotMoved) {
    Rendering r;
    r.clear();
    r.put("hello", 0, 0);
    r.present({5, 0});
    r.put("help!", 0, 0);
    EXPECT_EQ(r.present({5, 0}), "\b\bp!");
    EXPECT_EQ(r.present({5, 0}), "");
    EXPECT_EQ(r.term.row_text(0), "help!");
}

// The cheapest way from one cell to another, on a screen of blanks the
// terminal is known to show.
struct MoveCase {
    const char* what;
    Coord from;
    bool from_known;
    Coord to;
    std::string bytes;
};

TEST(VtScreen, CursorTakesTheShortestMove) {
    const std::vector<MoveCase> cases{
        {"nowhere", {7, 3}, true, {7, 3}, ""},
        {"unknown to home", {}, false, {0, 0}, "\x1b[H"},
        {"unknown to a column of row 0", {}, false, {9, 0}, "\x1b[1;10H"},
        {"unknown to column 0", {}, false, {0, 12}, "\x1b[13H"},
        {"next row, column 0", {0, 3}, true, {0, 4}, "\r\n"},
        {"row below, same column", {20, 3}, true, {20, 4}, "\x1b[B"},
        {"rows above", {3, 9}, true, {3, 7}, "\x1b[2A"},
        {"two left", {10, 3}, true, {8, 3}, "\b\b"},
        {"far left: blanks resent from column 0", {40, 3}, true, {2, 3}, "\r  "},
        {"to column 0", {40, 3}, true, {0, 3}, "\r"},
        {"right over shown blanks", {10, 3}, true, {12, 3}, "  "},
        {"far right: a column ties with a move right", {10, 3}, true, {60, 3}, "\x1b[61G"},
        {"far away", {0, 0}, true, {40, 12}, "\x1b[13;41H"},
    };
    for (const MoveCase& c : cases) {
        Rendering r;
        r.clear();
        if (c.from_known) {
            r.screen.set_terminal_cursor(c.from);
            r.term.feed("\x1b[" + std::to_string(c.from.y + 1) + ";" +
                        std::to_string(c.from.x + 1) + "H");
        } else {
            r.screen.forget_terminal_cursor();
        }
        EXPECT_EQ(r.present(c.to), c.bytes) << c.what;
        EXPECT_EQ(r.term.cursor_x(), c.to.x) << c.what;
        EXPECT_EQ(r.term.cursor_y(), c.to.y) << c.what;
    }
}

TEST(VtScreen, BlankRestOfARowIsOneErase) {
    Rendering r;
    r.clear();
    r.put("abcdefghij", 0, 2);
    r.present({0, 0});
    r.put("ab        ", 0, 2);
    const std::string bytes = r.present({2, 2});
    EXPECT_NE(bytes.find("\x1b[K"), std::string::npos) << bytes;
    EXPECT_EQ(r.term.row_text(2), "ab");
}

TEST(VtScreen, RowsBlankFromSomeRowDownAreOneEraseOfTheScreen) {
    Rendering r;
    r.clear();
    r.put("stays", 0, 2);
    for (int y = 5; y < 10; ++y)
        r.put("text on a row", 0, y);
    r.present({0, 0});
    r.screen.fill_character(' ', 80 * 20, {0, 5});
    // From the first of the blank rows at the bottom, row 3, down.
    EXPECT_EQ(r.present({0, 5}), "\x1b[4H\x1b[J\x1b[6H");
    for (int y = 0; y < 25; ++y)
        EXPECT_EQ(r.term.row_text(y), y == 2 ? "stays" : "") << y;
}

TEST(VtScreen, AttributesBecomeColoursAndPlainIsTheTerminalsOwn) {
    Rendering r;
    r.clear();
    r.put("A", 0, 0, 0x1F);
    r.put("B", 1, 0);
    EXPECT_EQ(r.present({2, 0}), "\x1b[0;97;44mA\x1b[mB");
}

TEST(VtScreen, WholeScreenScrollIsLineFeedsThatFillTheScrollback) {
    Rendering r(20, 5);
    r.clear();
    for (int y = 0; y < 5; ++y)
        r.put("row " + std::to_string(y), 0, y);
    r.present({0, 4});
    ASSERT_TRUE(r.screen.scroll({0, 2, 19, 4}, {0, 0}, {' ', 7}, true));
    const std::string bytes = r.take();
    EXPECT_EQ(bytes, "\n\n");
    r.present({0, 4});
    EXPECT_EQ(r.term.scrollback(), (std::vector<std::string>{"row 0", "row 1"}));
    EXPECT_EQ(r.term.rows_text(), (std::vector<std::string>{"row 2", "row 3", "row 4", "", ""}));
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(r.term.row_text(y), r.wanted_row(y)) << y;
}

TEST(VtScreen, LineFeedThatMayReturnTheCarriageLeavesTheColumnUnknown) {
    Rendering r(20, 5);
    r.clear();
    r.present({5, 4});
    ASSERT_TRUE(r.screen.scroll({0, 1, 19, 4}, {0, 0}, {' ', 7}, false));
    r.take();
    // The column is addressed again instead of assumed.
    EXPECT_EQ(r.present({5, 4}), "\x1b[6G");
}

TEST(VtScreen, BandOfRowsScrollsInARegionThatIsThenReset) {
    Rendering r(20, 6);
    r.clear();
    for (int y = 0; y < 6; ++y)
        r.put("row " + std::to_string(y), 0, y);
    r.present({0, 0});
    ASSERT_TRUE(r.screen.scroll({0, 2, 19, 4}, {0, 1}, {' ', 7}, true));
    const std::string bytes = r.take();
    EXPECT_EQ(bytes.substr(0, 6), "\x1b[2;5r") << bytes;
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "\x1b[r") << bytes;
    r.present({0, 0});
    EXPECT_TRUE(r.term.scrollback().empty());
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(r.term.row_text(y), r.wanted_row(y)) << y;
}

TEST(VtScreen, BottomRightCellLeavesTheCursorUnknownAndScrollsNothing) {
    Rendering r(20, 5);
    r.clear();
    r.put("top", 0, 0);
    r.put("Z", 19, 4);
    r.present({19, 4});
    EXPECT_EQ(r.term.row_text(0), "top");
    EXPECT_EQ(r.term.row_text(4), std::string(19, ' ') + "Z");
    // The terminal may or may not have moved past the last column.
    EXPECT_EQ(r.present({0, 0}), "\x1b[H");
}

TEST(VtScreen, ForgottenScreenIsNotDrawnAgain) {
    Rendering r;
    r.clear();
    r.put("shown", 0, 0);
    r.present({0, 1});
    r.screen.forget();
    EXPECT_EQ(r.present({0, 1}), "\x1b[2H");
    r.put("x", 0, 0);
    EXPECT_EQ(r.present({1, 0}), "\x1b[Hx");
}

// A stop gives the terminal to the shell, which writes on it and scrolls it;
// after it every cell is drawn again, the modes first, and the cursor goes back.
TEST(VtScreen, AfterTheTerminalIsGivenBackItsModesAreSetAgainAndEveryCellDrawn) {
    Rendering r(40, 10);
    r.clear();
    r.put("Banner", 0, 0);
    r.put("Volume? 2", 0, 8);
    r.present({9, 8}, false);
    const std::vector<std::string> held = r.term.rows_text();
    r.term.feed("\x1b[?7h\x1b[?25h\r\n[1]+  Stopped\r\n$ fg\r\nprogram\r\n");
    r.screen.terminal_reset();
    EXPECT_FALSE(r.screen.modes_sent());
    const std::string bytes = r.present({9, 8}, false);
    EXPECT_EQ(bytes.rfind("\x1b[?7l", 0), 0u) << bytes;
    EXPECT_EQ(r.term.rows_text(), held);
    EXPECT_EQ(r.term.cursor_x(), 9);
    EXPECT_EQ(r.term.cursor_y(), 8);
    EXPECT_FALSE(r.term.cursor_visible());
    EXPECT_FALSE(r.term.autowrap());
}

// A terminal too small to show the screen gets nothing but a present's tail
// (a query, the bell) while the console goes on writing, scrolling and hiding
// its cursor; once it can show the screen again every cell is drawn, and the
// cursor is hidden as the console has it. A run that ends while held gives
// the modes back and draws nothing.
TEST(VtScreen, AHeldScreenSendsNothingUntilItIsDrawnWholeAgain) {
    Rendering r(40, 10);
    r.clear();
    r.put("Volume? 1.5", 0, 8);
    r.present({11, 8});
    r.screen.hold();
    r.put("7", 11, 8);
    EXPECT_TRUE(r.screen.scroll({0, 1, 39, 9}, {0, 0}, {' ', VtScreen::plain_attr}, true));
    r.screen.present(Coord{12, 7}, false, "\a");
    EXPECT_EQ(r.take(), "\a");
    r.screen.resize_and_redraw(40, 10, 0);
    r.present({12, 7}, false);
    EXPECT_EQ(r.term.row_text(7), "Volume? 1.57");
    EXPECT_EQ(r.term.cursor_x(), 12);
    EXPECT_EQ(r.term.cursor_y(), 7);
    EXPECT_FALSE(r.term.cursor_visible());

    r.screen.hold();
    r.put("8", 12, 7);
    r.screen.finish(Coord{13, 7});
    EXPECT_EQ(r.take(), "\x1b[?25h\x1b[?7h");
    EXPECT_EQ(r.term.row_text(7), "Volume? 1.57");
}

TEST(VtScreen, FinishGivesAutowrapAndTheCursorBack) {
    Rendering r;
    r.put("a", 0, 0);
    r.present({1, 0}, false);
    r.screen.finish(Coord{0, 1});
    EXPECT_EQ(r.take(), "\r\n\x1b[?25h\x1b[?7h");
    EXPECT_TRUE(r.term.autowrap());
    EXPECT_TRUE(r.term.cursor_visible());
    EXPECT_FALSE(r.screen.modes_sent());
}

TEST(VtScreen, FinishWithNothingSentSendsNoModes) {
    Rendering r;
    r.screen.finish(std::nullopt);
    EXPECT_EQ(r.take(), "");
}

// Random rows, fills and scrolls, each followed by a present: the terminal
// always shows what the console holds, and is never sent a byte it does not
// understand.
TEST(VtScreen, TerminalAlwaysShowsWhatTheConsoleHolds) {
    std::mt19937 random(20261225);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    Rendering r(30, 8);
    r.clear();
    for (int round = 0; round < 2000; ++round) {
        const int kind = pick(4);
        const auto x = static_cast<int16_t>(pick(30));
        const auto y = static_cast<int16_t>(pick(8));
        if (kind == 0) {
            std::string text;
            for (int n = pick(12); n >= 0; --n)
                text += static_cast<char>(pick(4) == 0 ? ' ' : pick(256));
            r.put(text, x, y, static_cast<uint16_t>(pick(3) == 0 ? 0x1F : 7));
        } else if (kind == 1) {
            r.screen.fill_character(static_cast<uint8_t>(pick(2) ? ' ' : 'f'),
                                    static_cast<uint32_t>(pick(100)), {x, y});
            r.screen.fill_attribute(7, 240, {0, 0});
        } else if (kind == 2) {
            const auto top = static_cast<int16_t>(pick(8));
            const auto bottom = static_cast<int16_t>(top + pick(8 - top));
            const auto to = static_cast<int16_t>(pick(top + 1));
            const bool whole_rows = pick(3) != 0;
            const SmallRect source{static_cast<int16_t>(whole_rows ? 0 : x), top,
                                   static_cast<int16_t>(whole_rows ? 29 : std::min(29, x + 5)),
                                   bottom};
            r.screen.scroll(source, {source.left, to}, {' ', 7}, true);
            r.take();
        }
        r.present({x, y}, pick(5) != 0);
        for (int row = 0; row < 8; ++row)
            ASSERT_EQ(r.term.row_text(row), r.wanted_row(row)) << "round " << round;
        ASSERT_EQ(r.term.cursor_x(), x) << "round " << round;
        ASSERT_EQ(r.term.cursor_y(), y) << "round " << round;
    }
    for (const std::string& name : r.term.controls_seen()) {
        EXPECT_TRUE(name == "C0 13" || name == "C0 10" || name == "C0 8" ||
                    name.rfind("CSI ", 0) == 0)
            << name;
    }
}

}  // namespace
}  // namespace textio
