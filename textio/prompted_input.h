// Questions and answers: a prompt and one line of input, then one item of it.
#pragma once

#include <string>
#include <string_view>

#include "text_services.h"

namespace textio {

// Shows the prompt (and "? ") and reads a line at the console; with redirected
// input shows nothing and points the input operations at the stream. The two
// flags are ints, nonzero for yes, as the dialogue passes them (-1 and 0).
TextStatus prompt_line(TextServices& services, std::string_view prompt, int32_t question_mark,
                       int32_t line_end_after);
// One number item into `value`.
TextStatus input_number(TextServices& services, float& value);
// One text item into `text`.
TextStatus input_text(TextServices& services, std::string& text);
// -1, 0 or 1 by unsigned bytes, the longer text greater; 0 means equal.
int32_t compare_text(std::string_view a, std::string_view b);

}  // namespace textio
