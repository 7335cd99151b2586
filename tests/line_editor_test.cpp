#include "line_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "console_session.h"
#include "prompted_input.h"
#include "text_output.h"

namespace textio {
namespace {

using testing_support::ConsoleSession;
using testing_support::padded;

struct Edited {
    std::string line;
    std::vector<std::string> rows;  // the visible rows while the editor waited
    Coord cursor;
};

// Runs the editor on the keys queued by `type`; when it waits for more, the
// screen is taken and Enter pressed.
Edited edit(ConsoleSession& c, const std::function<void()>& type) {
    set_up_console(c.s);
    type();
    Edited e;
    bool looked = false;
    c.console.set_idle_hook([&] {
        if (looked) return;
        looked = true;
        e.rows = c.console.visible_rows();
        e.cursor = c.console.cursor();
        c.console.press_key("Enter");
    });
    e.line = edit_line(c.s);
    c.console.set_idle_hook(nullptr);
    return e;
}

void prompt(ConsoleSession& c, std::string_view text) {
    print_text(c.s, console_channel, text, 0);
}

// Types the pieces in order: a key name in braces ("{Left}") is pressed, any
// other piece typed as text.
void type_pieces(ConsoleSession& c, const std::vector<std::string>& pieces) {
    for (const std::string& piece : pieces) {
        if (piece.size() > 2 && piece.front() == '{' && piece.back() == '}') {
            c.console.press_key(piece.substr(1, piece.size() - 2));
        } else {
            c.console.type_text(piece);
        }
    }
}

// Editing keys after a prompt: the line returned, the first row and the cursor
// while the editor waited, and the bells.
TEST(LineEditor, EditingKeysChangeTheLineAndItsCells) {
    struct Case {
        const char* what;
        const char* prompt;
        std::vector<std::string> pieces;
        std::string line;
        std::string first_row;
        std::optional<Coord> cursor;        // while the editor waited
        std::optional<Coord> cursor_after;  // once Enter is taken
        std::size_t beeps;
    };
    const Case cases[] = {
        {"inserts at the index and rewrites the rest",
         "P? ",
         {"12", "{Left}", "3"},
         "132",
         "P? 132",
         Coord{5, 0},  // on the "2"
         Coord{6, 0},  // after the text
         0},
        {"backspace at the start is silent, delete at the end beeps",
         "",
         {"{Backspace}", "ab", "{Delete}", "{Left}", "{Backspace}"},
         "b",
         "b",
         std::nullopt,
         std::nullopt,
         1},
        {"delete and backspace in the middle close the gap",
         "",
         {"abcdef", "{Home}", "{Right}", "{Delete}", "{End}", "{Backspace}"},
         "acde",
         "acde",
         Coord{4, 0},
         std::nullopt,
         0},
        {"esc clears the line and its cells",
         "P>",
         {"abc", "{Left}", "{Esc}"},
         "",
         "P>",
         Coord{2, 0},
         std::nullopt,
         0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ConsoleSession c;
        prompt(c, k.prompt);
        const Edited e = edit(c, [&] { type_pieces(c, k.pieces); });
        EXPECT_EQ(e.line, k.line);
        EXPECT_EQ(e.rows[0], padded(k.first_row));
        if (k.cursor) {
            EXPECT_EQ(e.cursor, *k.cursor);
        }
        if (k.cursor_after) {
            EXPECT_EQ(c.cursor(), *k.cursor_after);
        }
        EXPECT_EQ(c.console.beeps().size(), k.beeps);
    }
}

TEST(LineEditor, TabFillsToTheNextStopOfTheText) {
    struct Case {
        const char* before;
        std::size_t blanks;
    };
    for (Case k : {Case{"", 8}, Case{"abc", 5}, Case{"12345678", 8}}) {
        ConsoleSession c;
        prompt(c, "xy");  // the stops count text bytes, not screen columns
        Edited e = edit(c, [&] {
            c.console.type_text(k.before);
            c.console.press_key("Tab");
        });
        EXPECT_EQ(e.line, std::string(k.before) + std::string(k.blanks, ' ')) << k.before;
    }
}

TEST(LineEditor, KeysWithoutACharacterChangeNothing) {
    ConsoleSession c;
    Edited e = edit(c, [&] {
        c.console.type_text("x");
        for (const char* key :
             {"Insert", "PageUp", "PageDown", "F1", "F12", "Alt+A", "Shift+Tab", "Ctrl+Left"}) {
            c.console.press_key(key);
        }
        c.console.type_text("y");
    });
    EXPECT_EQ(e.line, "xy");  // Insert did not switch to overwriting
    EXPECT_EQ(e.rows[0], padded("xy"));
}

TEST(LineEditor, UpAndDownMoveByTheScreenWidth) {
    ConsoleSession c;
    Edited e = edit(c, [&] {
        c.console.press_key("Up");  // nothing above on a short line
        c.console.type_text(std::string(100, 'a'));
        c.console.press_key("Up");  // index 100 -> 20, one row up
        c.console.type_text("U");
        c.console.press_key("Down");  // 21 -> 101: the end
        c.console.type_text("D");
    });
    EXPECT_EQ(e.line, std::string(20, 'a') + "U" + std::string(80, 'a') + "D");
    EXPECT_EQ(e.rows[0], std::string(20, 'a') + "U" + std::string(59, 'a'));
    EXPECT_EQ(e.rows[1], padded(std::string(21, 'a') + "D"));
    EXPECT_EQ(e.cursor, (Coord{22, 1}));
}

// Up and Down move only when a whole row of the line lies that way, on an
// 80-column screen: the cases at the boundary and one either side of it.
TEST(LineEditor, UpAndDownAtTheExactWidthOfTheLine) {
    struct Case {
        int length;
        bool from_start;  // Home first
        const char* key;
        std::string line;  // after the key and an "X" typed
    };
    const std::string a80(80, 'a');
    const Case cases[] = {
        {80, false, "Up", "X" + a80},
        {79, false, "Up", std::string(79, 'a') + "X"},
        {81, false, "Up", "a" + std::string("X") + a80},
        {80, true, "Down", a80 + "X"},
        {79, true, "Down", "X" + std::string(79, 'a')},
        {81, true, "Down", a80 + "Xa"},
    };
    for (const Case& k : cases) {
        ConsoleSession c;
        const Edited e = edit(c, [&] {
            c.console.type_text(std::string(static_cast<std::size_t>(k.length), 'a'));
            if (k.from_start) c.console.press_key("Home");
            c.console.press_key(k.key);
            c.console.type_text("X");
        });
        EXPECT_EQ(e.line, k.line) << k.key << " on " << k.length << " bytes";
    }
}

TEST(LineEditor, ALongLineWrapsAndScrollsAtTheBottom) {
    ConsoleSession c;
    print_text(c.s, console_channel, std::string(24, '\n'), 0);
    prompt(c, "N? ");
    Edited e = edit(c, [&] { c.console.type_text(std::string(100, '7')); });
    EXPECT_EQ(e.line, std::string(100, '7'));
    EXPECT_EQ(e.rows[23], "N? " + std::string(77, '7'));
    EXPECT_EQ(e.rows[24], padded(std::string(23, '7')));
    EXPECT_EQ(e.cursor, (Coord{23, 24}));
}

TEST(LineEditor, TypingIntoTheBottomRightCellScrollsOneRow) {
    ConsoleSession c;
    print_text(c.s, console_channel, std::string(24, '\n') + std::string(78, '-'), 0);
    Edited e = edit(c, [&] { c.console.type_text("ab"); });
    EXPECT_EQ(e.rows[23], std::string(78, '-') + "ab");
    EXPECT_EQ(e.rows[24], padded(""));
    EXPECT_EQ(e.cursor, (Coord{0, 24}));
    EXPECT_EQ(e.line, "ab");
}

TEST(LineEditor, APromptEndingAtTheBottomRightCellIsNotOverwritten) {
    ConsoleSession c;
    print_text(c.s, console_channel, std::string(24, '\n') + std::string(79, '=') + "?", 0);
    Edited e = edit(c, [&] { c.console.type_text("ab"); });
    EXPECT_EQ(e.rows[23], std::string(79, '=') + "?");
    EXPECT_EQ(e.rows[24], padded("ab"));
    EXPECT_EQ(e.cursor, (Coord{2, 24}));
}

TEST(LineEditor, ALineLongerThanTheScreenStillReturnsWhatWasTyped) {
    ConsoleSession c({10, 5}, {0, 0, 9, 4});
    Edited e = edit(c, [&] {
        c.console.type_text(std::string(30, 'a') + std::string(30, 'b'));
        c.console.press_key("Home");  // the start scrolled off: the move is refused
        c.console.type_text("Z");
        c.console.press_key("End");
        c.console.press_key("Backspace");
    });
    EXPECT_EQ(e.line, "Z" + std::string(30, 'a') + std::string(29, 'b'));
}

TEST(LineEditor, AltWithKeypadDigitsTypesThatByte) {
    ConsoleSession c;
    Edited e = edit(c, [&] { c.console.alt_numpad("231"); });
    EXPECT_EQ(e.line, "\xe7");
    EXPECT_EQ(static_cast<uint8_t>(e.rows[0][0]), 231);
}

TEST(LineEditor, ACloseRequestLeavesTheLineAlone) {
    ConsoleSession c;
    Edited e = edit(c, [&] {
        c.console.type_text("2.");
        c.s.keys.poll_key_events();  // the control handler is installed at the first poll
        c.console.deliver_control_event(ctrl_close_event);
        c.console.type_text("5");
    });
    EXPECT_EQ(e.line, "2.5");
}

TEST(LineEditor, EchoTakesThePlainPathWhenOutputIsRedirected) {
    ConsoleSession c;
    c.console.set_output_is_console(false);
    Edited e = edit(c, [&] {
        c.console.type_text("ab");
        c.console.press_key("Backspace");
    });
    EXPECT_EQ(e.line, "a");
    EXPECT_EQ(c.console.redirected_output(), "ab ");
}

// Runs the editor through steps: the first before the editor starts, each next
// one when it waits for more keys; then the screen is taken and Enter pressed.
Edited edit_in_steps(ConsoleSession& c, const std::vector<std::function<void()>>& steps,
                     std::string_view lead = {}) {
    set_up_console(c.s);
    steps[0]();
    Edited e;
    std::size_t next = 1;
    c.console.set_idle_hook([&] {
        if (next < steps.size()) {
            steps[next++]();
        } else if (next++ == steps.size()) {
            e.rows = c.console.visible_rows();
            e.cursor = c.console.cursor();
            c.console.press_key("Enter");
        }
    });
    e.line = edit_line(c.s, lead);
    c.console.set_idle_hook(nullptr);
    return e;
}

// The window changed after the first use, then a prompt and typing: the typed
// bytes follow each other in the text view that the writer scrolls.
TEST(LineEditor, TypingAfterTheWindowChangedKeepsEveryByte) {
    struct WindowCase {
        const char* what;
        Coord buffer;
        SmallRect window;  // after the first use, in a buffer of the same size
        int prompt_row;
        std::string typed;
        std::vector<std::pair<int16_t, std::string>> rows;
        Coord cursor;
        SmallRect window_after;
    };
    const std::string prompt(78, 'p');
    const WindowCase cases[] = {
        {"window made taller than the text view",
         {80, 40},
         {0, 0, 79, 39},
         24,
         "abc",
         {{23, prompt + "ab"}, {24, padded("c")}, {25, padded("")}},
         {1, 24},
         {0, 0, 79, 39}},
        {"window made shorter on a taller buffer",
         {80, 50},
         {0, 0, 79, 14},
         14,
         "abcd",
         {{14, prompt + "ab"}, {15, padded("cd")}, {16, padded("")}},
         {2, 15},
         {0, 1, 79, 15}},
    };
    for (const WindowCase& w : cases) {
        SCOPED_TRACE(w.what);
        ConsoleSession c({80, 25}, {0, 0, 79, 24});
        if (w.buffer.y > 25) c.console.resize(80, w.buffer.y, {0, 0, 79, 24});
        c.write("");  // the first use: a text view of 25 rows
        c.console.resize(w.buffer.x, w.buffer.y, w.window);
        c.write(std::string(static_cast<std::size_t>(w.prompt_row), '\n') + prompt);
        Edited e = edit(c, [&] { c.console.type_text(w.typed); });
        EXPECT_EQ(e.line, w.typed);
        for (const auto& [y, text] : w.rows)
            EXPECT_EQ(c.row(y), text) << "row " << y;
        EXPECT_EQ(e.cursor, w.cursor);
        EXPECT_EQ(c.console.window(), w.window_after);
    }
}

// The width changes in the middle of a line: the line is laid out again from
// its start cell, nothing of the old layout stays, and typing goes on at the
// insertion index.
TEST(LineEditor, AWidthChangedMidLineLaysTheLineOutAgain) {
    struct WidthCase {
        int16_t from;
        int16_t to;
        const char* keys_after;  // typed once the width has changed
    };
    const WidthCase cases[] = {{80, 60, "Z"}, {60, 80, "Z"}, {80, 50, "{Left}{Left}Z"}};
    std::string typed;
    for (int k = 0; k < 100; ++k)
        typed += static_cast<char>('a' + k % 26);
    for (const WidthCase& w : cases) {
        SCOPED_TRACE(std::to_string(w.from) + " to " + std::to_string(w.to));
        ConsoleSession c({w.from, 25}, {0, 0, static_cast<int16_t>(w.from - 1), 24});
        c.write("Q? ");
        const bool lefts = std::string_view(w.keys_after).starts_with("{Left}");
        Edited e = edit_in_steps(
            c, {[&] { c.console.type_text(typed); },
                [&] {
                    c.console.resize(w.to, 25, {0, 0, static_cast<int16_t>(w.to - 1), 24});
                    if (lefts) {
                        c.console.press_key("Left");
                        c.console.press_key("Left");
                    }
                    c.console.type_text("Z");
                }});
        const std::size_t at = lefts ? typed.size() - 2 : typed.size();
        const std::string line = typed.substr(0, at) + "Z" + typed.substr(at);
        EXPECT_EQ(e.line, line);
        const std::string shown = "Q? " + line;
        const auto width = static_cast<std::size_t>(w.to);
        for (int16_t y = 0; y < 4; ++y) {
            const std::size_t from = static_cast<std::size_t>(y) * width;
            EXPECT_EQ(c.row(y), padded(from < shown.size() ? shown.substr(from, width) : "", width))
                << "row " << y;
        }
        const int cursor = static_cast<int>(3 + at + 1);
        EXPECT_EQ(e.cursor, (Coord{static_cast<int16_t>(cursor % w.to),
                                   static_cast<int16_t>(cursor / w.to)}));
    }
}

// A width change in the middle of an answer, narrower than the prompt's row or
// back again: the prompt and the answer are laid out again as a fresh start at
// that width would lay them, at once, and the editing that follows (Home, a
// digit) agrees with what is shown.
TEST(LineEditor, AWidthChangeLaysThePromptAndTheAnswerOutAgain) {
    struct ShrinkCase {
        std::vector<int16_t> widths;  // one after the other while the editor waits
        int16_t prompt_row;
    };
    const ShrinkCase cases[] = {{{30}, 5},     {{10}, 5},      {{20}, 24},
                                {{30, 80}, 5}, {{10, 80}, 24}, {{20, 50}, 5}};
    const std::string lead = "  Volume de concreto: Vc(m^3)=? ";
    for (const ShrinkCase& w : cases) {
        std::string sizes;
        for (const int16_t width : w.widths)
            sizes += " " + std::to_string(width);
        SCOPED_TRACE("row " + std::to_string(w.prompt_row) + ", widths" + sizes);
        ConsoleSession c({80, 25}, {0, 0, 79, 24});
        c.write(std::string(static_cast<std::size_t>(w.prompt_row), '\n') + lead);
        std::vector<std::string> after_resize;
        Coord cursor_after_resize;
        std::vector<std::function<void()>> steps{[&] { c.console.type_text("12345"); }};
        for (const int16_t width : w.widths)
            steps.emplace_back([&c, width] {
                c.console.resize(width, 25, {0, 0, static_cast<int16_t>(width - 1), 24});
            });
        steps.emplace_back([&] {
            after_resize = c.console.visible_rows();
            cursor_after_resize = c.console.cursor();
            c.console.press_key("Home");
            c.console.type_text("9");
        });
        Edited e = edit_in_steps(c, steps, lead);
        EXPECT_EQ(e.line, "912345");

        const int width = w.widths.back();
        const auto w_size = static_cast<std::size_t>(width);
        const auto rows_at = [&](std::size_t at_width) {
            return static_cast<int>((lead.size() + 5 + at_width - 1) / at_width);
        };
        const int rows = rows_at(w_size);
        // The prompt's row, after the scrolls that the longest layout took.
        int top = w.prompt_row;
        for (const int16_t each : w.widths)
            top = std::min(top, 25 - rows_at(static_cast<std::size_t>(each)));
        const auto check = [&](const std::vector<std::string>& seen, Coord cursor,
                               const std::string& line, int index, const char* when) {
            SCOPED_TRACE(when);
            const std::string shown = lead + line;
            for (int k = 0; k <= rows && top + k < 25; ++k) {
                const std::size_t from = static_cast<std::size_t>(k) * w_size;
                EXPECT_EQ(seen[static_cast<std::size_t>(top + k)],
                          padded(from < shown.size() ? shown.substr(from, w_size) : "", w_size))
                    << "row " << top + k;
            }
            const int at = static_cast<int>(lead.size()) + index;
            EXPECT_EQ(cursor, (Coord{static_cast<int16_t>(at % width),
                                     static_cast<int16_t>(top + at / width)}));
        };
        check(after_resize, cursor_after_resize, "12345", 5, "after the resize");
        check(e.rows, e.cursor, "912345", 1, "after Home and 9");
    }
}

// The first console use asks for both handles; the key source, polled from the
// first key on, reads through the same input handle.
TEST(LineEditor, EachStandardHandleIsAskedForOnce) {
    ConsoleSession c;
    clear_screen(c.s);
    c.console.type_text("12");
    c.console.press_key("Enter");
    prompt_line(c.s, "Q", 1, 1);
    c.console.type_text("3");
    c.console.press_key("Enter");
    prompt_line(c.s, "R", 1, 1);
    EXPECT_EQ(c.s.input.line, "3");
    EXPECT_EQ(c.console.calls().get_std_handle, 2);
}

}  // namespace
}  // namespace textio
