// The banner that opens the dialogue and every memo block.
#pragma once

#include <array>
#include <string>

#include "text_services.h"

namespace calc {

// The 17 banner lines, each without its line end.
const std::array<std::string, 17>& banner_lines();
// Writes them, each as a whole line.
void write_banner(textio::TextServices& services, textio::TextChannel channel);

}  // namespace calc
