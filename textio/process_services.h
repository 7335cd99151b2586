// Start-up, the help command and the end of the program.
#pragma once

#include <string_view>

#include "text_services.h"

namespace textio {

// Floating-point rounding, the character-type locale, and the text services'
// end steps registered with `services.exit_steps`.
void start_program(TextServices& services, int argc, char** argv);
// Hands a command to the platform; -1 for an empty one.
int run_shell(TextServices& services, std::string_view command);
// Opens the help page installed beside the program in the browser. A page
// that is not there opens nothing: -1.
int open_installed_help(TextServices& services);
// Ends the process with `status` through the registered end steps.
[[noreturn]] void end_program(int status);

}  // namespace textio
