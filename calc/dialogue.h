// The dialogue driver: the program's whole control flow.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "text_services.h"

namespace calc {

// Runs the program and ends the process with status 0; never returns.
[[noreturn]] void run_dialogue(int argc, char** argv);

// The dialogue on the given services, from start-up to the last empty line;
// returns the exit status instead of ending the process.
int run_session(textio::TextServices& services, int argc, char** argv);

// "http://", the help host and the help page's path.
std::string help_address(std::string_view host);
// The help answer: the hosted page through the platform's help command when
// the build names a host, else the page installed beside the program. When it
// could not be opened, one line on the console says where it is.
void open_help(textio::TextServices& services, std::string_view host);

}  // namespace calc
