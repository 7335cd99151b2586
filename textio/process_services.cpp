#include "process_services.h"

#include <cfenv>
#include <clocale>
#include <cstdlib>
#include <string>

#include "help_page.h"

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
    // The dialogue ignores its arguments: --help and --version are answered
    // before it starts.
    static_cast<void>(argc);
    static_cast<void>(argv);
}

int run_shell(TextServices& s, std::string_view command) {
    if (command.empty()) return -1;
    return s.ops.run_command(command);
}

std::string installed_help_location(TextServices& s) {
    std::string page = installed_help_page(s.ops.program_file());
    if (page.empty() || !s.ops.is_regular_file(page)) return {};
    return page;
}

int open_help_page(TextServices& s, std::string_view page) {
    if (page.empty()) return -1;
    return s.ops.open_page(page);
}

void end_program(int status) {
    std::exit(status);
}

}  // namespace textio
