// The key source: console input events become key codes for the line editor.
//
// A key code is 1 to 255 for a character byte, or an extended code for a key
// without a character: 255 in the low byte and the key's PC scan code above it.
// Codes wait in a 512-slot ring. The key source takes an event from the console
// only while the ring has room for its code and one slot more, so a key is never
// pushed out: the events it leaves wait in the console (its input buffer on
// Windows; the terminal itself on POSIX and the web, whose backends stop reading
// while their few hundred decoded events wait). The one slot more is for the
// console control handler's close request, which must always get in: its push
// drops the oldest code when the ring is full. The handler pushes from the
// console's own thread, so the ring is guarded by a mutex.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "console_ops.h"
#include "exit_steps.h"

namespace textio {

using KeyCode = int32_t;

namespace detail {
struct CtrlInstallation;
}

constexpr KeyCode extended_code(uint8_t scan) {
    return KeyCode{scan} * 256 + 255;
}

inline constexpr uint8_t scan_close_request = 107;  // Alt+F4

// The extended codes of the keys the line editor acts on.
inline constexpr KeyCode key_home = extended_code(71);
inline constexpr KeyCode key_up = extended_code(72);
inline constexpr KeyCode key_left = extended_code(75);
inline constexpr KeyCode key_right = extended_code(77);
inline constexpr KeyCode key_end = extended_code(79);
inline constexpr KeyCode key_down = extended_code(80);
inline constexpr KeyCode key_delete = extended_code(83);

class KeyQueue {
  public:
    static constexpr int slots = 512;

    static constexpr int capacity = slots - 1;

    // Always stores; when the ring is full, the oldest code goes.
    void push_key(KeyCode code, const KeyEventRecord& record);
    std::optional<KeyCode> pop_key();
    int size() const;
    // Room for one event's code with a slot kept for a close request.
    bool room_for_key() const { return size() < capacity - 1; }

  private:
    struct Slot {
        KeyCode code = 0;
        KeyEventRecord record;
    };
    mutable std::mutex mutex_;
    // Made at the first key: a run with redirected input takes none.
    std::unique_ptr<Slot[]> ring_;
    int read_ = 0;
    int write_ = 0;
};

// Turns one key-press record into a key code, or none.
std::optional<KeyCode> translate_key_event(ConsoleOps& ops, const KeyEventRecord& key);

class KeySource {
  public:
    // `input` is the standard input handle that the first console use asks
    // for; the key source reads it there and never asks again.
    KeySource(ConsoleOps& ops, ExitSteps& exit_steps, const ConsoleHandle& input)
        : ops_(ops), exit_steps_(exit_steps), input_(input) {}
    KeySource(const KeySource&) = delete;
    KeySource& operator=(const KeySource&) = delete;
    ~KeySource();

    // Moves pending input events into the queue while it has room; never
    // waits. The first call installs the console control handler.
    void poll_key_events();
    // Waits until a code is queued and returns the oldest one; `waiting`, when
    // given, runs after every empty poll (the caller follows the window).
    KeyCode take_key(const std::function<void()>& waiting = {});
    void push_key(KeyCode code, const KeyEventRecord& record) { queue_.push_key(code, record); }

    KeyQueue& queue() { return queue_; }

  private:
    void install_ctrl_handler();
    void handle_event(const InputRecord& record);

    ConsoleOps& ops_;
    ExitSteps& exit_steps_;
    const ConsoleHandle& input_;
    KeyQueue queue_;
    uint32_t alt_code_ = 0;
    // The console control handler's registration, from the first poll on.
    std::shared_ptr<detail::CtrlInstallation> ctrl_;
};

}  // namespace textio
