// Starting a program detached from the terminal, for the help opener.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace textio {

// The words of a command text, split on blanks and tabs: no shell, so nothing
// in the text is interpreted.
std::vector<std::string> split_on_blanks(std::string_view text);

// Runs `words` (the program first, found on PATH) in a session of its own,
// with its standard streams on /dev/null, and does not wait for it. 0 once it
// has started, 127 when it could not be run, -1 when no process could be made.
int spawn_detached(const std::vector<std::string>& words);

}  // namespace textio
