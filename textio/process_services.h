// Start-up, the help command and the end of the program.
#pragma once

#include <string>
#include <string_view>

#include "text_services.h"

namespace textio {

// Floating-point rounding, the character-type locale, and the text services'
// end steps registered with `services.exit_steps`.
void start_program(TextServices& services, int argc, char** argv);
// Hands a command to the platform; -1 for an empty one.
int run_shell(TextServices& services, std::string_view command);
// The help page installed beside the program, when it is there; else empty.
std::string installed_help_location(TextServices& services);
// Opens a page file in the browser: 0 once opened, else the opener's failure;
// -1 for an empty path.
int open_help_page(TextServices& services, std::string_view page);
// Ends the process with `status` through the registered end steps.
[[noreturn]] void end_program(int status);

}  // namespace textio
