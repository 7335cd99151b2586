// The banner's lines: the program's name, version and limits and the identity
// lines of the build.
#include "banner.h"

#include <iterator>

#include "text_output.h"

namespace calc {

namespace {

// The lines with their effect on the column, worked out by the compiler.
constexpr auto banner = [] {
    std::array<textio::FixedText, std::size(banner_text)> fixed{};
    for (std::size_t k = 0; k < fixed.size(); ++k)
        fixed[k] = textio::FixedText(banner_text[k]);
    return fixed;
}();

}  // namespace

void write_banner(textio::TextServices& s, textio::TextChannel channel) {
    for (const textio::FixedText& line : banner)
        textio::print_text(s, channel, line, textio::flag_line_end);
}

}  // namespace calc
