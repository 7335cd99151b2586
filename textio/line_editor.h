// The keyboard line editor: one typed line, echoed at the cursor, with the
// editing keys; always inserting.
#pragma once

#include <string>
#include <string_view>

#include "text_services.h"

namespace textio {

enum class CursorVisibility { unchanged, shown, hidden };

// Reads one line from the key source; returns it without the Enter. `lead` is
// the text written just before it (the prompt), laid out again with the line
// when the width changes, if it began a row.
std::string edit_line(TextServices& services, std::string_view lead = {});

// Places the cursor at a cell of the screen area, rows and columns counted
// from 1 (0 keeps the current one). A cell outside is refused and the cursor
// stays. Clears the writer's pending scroll.
void set_cursor(TextServices& services, int row, int column, CursorVisibility visibility);

}  // namespace textio
