// Starting the help opener outside the terminal's session and learning, within
// a bounded time, whether it did its work.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace textio {

// The words of a command text, split on blanks and tabs: no shell, so nothing
// in the text is interpreted.
std::vector<std::string> split_on_blanks(std::string_view text);

// How long an opener may take before it counts as opened: a browser started
// by it may run on for as long as the person reads.
inline constexpr std::chrono::milliseconds opener_wait_limit{2000};

// Runs `words` (the program first, found on PATH) in a session of its own,
// with its standard streams on /dev/null, and waits until it ends or
// `wait_limit` has passed, never longer. 0 when it ended with status 0 or is
// still running; its exit status when it ended with another; 128 and the
// signal's number when a signal ended it; 127 when it could not be run; -1
// when no process could be made. No process of it is left to be reaped.
int spawn_detached(const std::vector<std::string>& words,
                   std::chrono::milliseconds wait_limit = opener_wait_limit);

}  // namespace textio
