#include "process_services.h"

#include <cfenv>
#include <clocale>
#include <cstdlib>

namespace textio {

namespace {

void close_channels_at_exit(void* context) {
    static_cast<TextServices*>(context)->files.close_all_channels();
}

}  // namespace

void start_program(TextServices& s, int argc, char** argv) {
    // The calculation stores every step as the nearest 32-bit float.
    std::fesetround(FE_TONEAREST);
    // Character types only: numbers keep the full stop as decimal point.
    std::setlocale(LC_CTYPE, "");
    s.exit_steps.add(close_channels_at_exit, &s);
    // The program takes no arguments and ignores any that are given.
    static_cast<void>(argc);
    static_cast<void>(argv);
}

int run_shell(TextServices& s, std::string_view command) {
    if (command.empty()) return -1;
    return s.ops.run_command(command);
}

void end_program(int status) {
    std::exit(status);
}

}  // namespace textio
