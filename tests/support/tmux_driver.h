// A tmux server of a test's own, for running the built program in a real
// terminal: keys go in with send-keys, the screen and the cursor come back with
// capture-pane and display.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_files.h"

namespace testing_support {

// What a terminal shows: every row with its trailing blanks cut, and the cursor cell.
struct TerminalScreen {
    std::vector<std::string> rows;
    int cursor_x = -1;
    int cursor_y = -1;
    friend bool operator==(const TerminalScreen&, const TerminalScreen&) = default;
};

// The screen as numbered rows and the cursor, for failure messages.
std::string describe(const TerminalScreen& screen);

// `text` cut at its last character that is not a blank.
std::string trimmed(std::string_view text);

// `text` in single quotes for a POSIX shell.
std::string shell_quoted(std::string_view text);

// Polls `done` every 20 ms until it holds or `limit` has passed; the last answer.
bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

// The pieces of a key script such as "12{Left}3{Enter}": literal text, and key
// names between braces.
struct ScriptPiece {
    bool named = false;
    std::string text;  // the literal text, or the key's name
};
std::vector<ScriptPiece> parse_key_script(std::string_view script);

struct CommandResult {
    int status = -1;  // exit code, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

class Tmux {
  public:
    static bool installed();

    // A server of its own (no configuration file, no status line) with one
    // session of `width` x `height` cells running the shell command `command`
    // in `dir`.
    Tmux(int width, int height, const std::string& dir, const std::string& command);
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // One tmux command line to this server: "tmux -L <socket> -f /dev/null <args>".
    CommandResult run(const std::vector<std::string>& args) const;

    // Sends a key script: literal text as typed, and the key names Left, Right,
    // Up, Down, Home, End, Delete, Backspace, Escape, Tab and Enter, or any name
    // that send-keys knows (C-c, C-z).
    void send(std::string_view script) const;
    // Types `text` as it stands, braces included.
    void type(std::string_view text) const;
    // Sends `bytes` to the pane as they stand, in one go, as a terminal sends
    // its reports (any byte, control bytes included).
    void send_bytes(std::string_view bytes) const;
    // Pastes `text` into the pane as tmux's paste-buffer does, in one go; the
    // buffer's file is made in `dir`. `marked`: between the paste marks, when
    // the program in the pane has asked for them. False when tmux refused.
    bool paste(const TempDir& dir, std::string_view text, bool marked = false) const;
    TerminalScreen screen() const;
    // Waits for `done` to hold for the screen; the last screen seen.
    TerminalScreen wait_for_screen(const std::function<bool(const TerminalScreen&)>& done) const;
    // True once the pane has the new size.
    bool resize(int width, int height) const;
    pid_t server_pid() const;
    void kill_server();
    bool started() const { return started_; }
    const std::string& start_error() const { return start_error_; }

  private:
    std::string socket_;
    std::string socket_path_;
    bool started_ = false;
    bool killed_ = false;
    std::string start_error_;
};

// The cursor stands on a row showing `text`, at `column`.
bool cursor_row_is(const TerminalScreen& s, const std::string& text, int column);
// The cursor stands just after `prompt` on a row showing it alone.
bool waiting_at(const TerminalScreen& s, const std::string& prompt);
// The contents of a file once a line-ended text is in it (empty if none comes).
std::string wait_for_file_line(const TempDir& dir, const std::string& name);
// The terminal settings of the pane's tty.
std::optional<termios> pane_settings(const Tmux& tmux);
// Canonical input and echo off, as the program's raw mode has them and a
// shell running a command does not.
bool pane_in_raw_mode(const Tmux& tmux);
// Types `line` and Enter once the shell in the pane shows `prompt`.
testing::AssertionResult shell_command(const Tmux& tmux, const std::string& prompt,
                                       const std::string& line);

// The environment setting that puts `program`'s folder first on PATH, for a
// shell that is to run it by its file name: the shell's own lines about the
// job (Stopped, fg) then stay short whatever the build folder's path.
std::string path_with_folder_of(const std::string& program);

// Whether the process has ended (a zombie that nobody has collected counts as ended).
bool process_gone(pid_t pid);

}  // namespace testing_support
