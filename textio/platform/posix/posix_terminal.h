// The terminal's settings and the process's signals while the console runs on a
// POSIX terminal.
//
// Raw mode clears canonical input, echo, the extended input keys and the input
// and output translations, and keeps the signal keys, so Ctrl+C, Ctrl+\ and
// Ctrl+Z act at once. The terminal's own settings come back on every way out: at
// exit, on every signal whose default action ends the process (which then
// follows), and before the process stops for Ctrl+Z; raw mode returns when it
// continues in the foreground. Settings change with TCSANOW, so keys typed ahead are kept.
//
// Signal handlers can reach only process-wide state, so the state here is one
// small struct for the whole process.
#pragma once

#include <termios.h>

#include <string_view>

namespace textio {

// The raw-mode settings made from a terminal's normal ones.
termios raw_terminal_settings(const termios& normal);

namespace posix_terminal {

// What the restore sequence undoes: autowrap off, a hidden cursor and marked
// pastes.
inline constexpr std::string_view restore_sequence = "\x1b[?7h\x1b[?25h\x1b[?2004l";

// Takes charge of the terminal: `input_fd` (-1 when input is no terminal) has its
// settings saved, `output_fd` (-1 likewise) is where the restore sequence goes.
// Installs the signal handlers and the exit-time restore once per process.
void attach(int input_fd, int output_fd);

// Raw mode is wanted from now on; it comes on now when the process is in the
// foreground, else when it continues there. True when it is on.
bool enter_raw();
// Back to the settings found at attach; raw mode is no longer wanted.
void leave_raw();
bool raw_active();
bool in_foreground();

// Whether the terminal has been sent modes that the restore sequence undoes.
void set_modes_sent(bool sent);

// While a console control handler is installed, SIGHUP is queued as an event
// instead of ending the process.
void set_close_handler_installed(bool installed);

struct Events {
    bool hangup = false;
    bool resized = false;
    bool continued = false;  // the process continued after a stop: the screen may have changed
};
// Takes the events the handlers have noted since the last call.
Events take_events();
// Becomes readable when an event that a waiting reader must see arrives.
int wake_fd();
// A wait found wake_fd() readable: the next take_events() empties it, even
// for a byte that a handler on another thread wrote after the last one did.
void wake_seen();

// Restores the terminal and ends the process as a hang-up does by default.
[[noreturn]] void end_as_hung_up();
// After a hang-up that the control handlers have answered: the process exits,
// its exit-time steps run as at any exit, and once the last has run (the
// terminal restored) SIGHUP ends it by its default action, so that the parent
// sees a hang-up, not a normal end.
[[noreturn]] void exit_as_hung_up();

// Called once at exit, before the terminal's settings come back.
using ExitHook = void (*)(void* context);
void set_exit_hook(ExitHook hook, void* context);

// For the whole run: a write to a closed pipe, or past the file-size limit,
// fails and is reported by the write instead of ending the process.
void ignore_write_signals();

// In a child about to run another program: every signal back at its default.
void reset_signals_for_child();

}  // namespace posix_terminal
}  // namespace textio
