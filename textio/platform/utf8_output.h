// UTF-8 text on standard output or standard error, for texts that are not
// the console program's own (those are code-page bytes, passed on unchanged):
// on a Windows console as the characters they encode, since the console would
// show the bytes in its own code page; anywhere else the bytes unchanged.
#pragma once

#include <string_view>

namespace textio {

enum class StandardStream { output, error };

// Before a program's first text: a write to a closed pipe or past the file
// size limit fails (and says so) instead of ending the process, as it does
// for the dialogue (POSIX; nothing to do elsewhere).
void prepare_text_output();

// True when all of it was written; when not, errno is EPIPE if the reader
// has gone (a pipe closed early), as on POSIX.
bool write_utf8_text(StandardStream stream, std::string_view text);

}  // namespace textio
