// The banner's lines: the program's name, version and limits and the identity
// lines of the build.
#include "banner.h"

#include <iterator>

#include "build_settings.h"
#include "text_output.h"

namespace calc {

namespace {

namespace bs = build_settings;

// Every line begins with one blank; the identity lines come from the build.
constexpr std::string_view banner_text[] = {
    " Programa QLX102",
    bs::identity_title_line,
    " Versao 1: 1.Conforme Calculador Caldas Branco",
    "           2.NB-1/60 Item 89",
    "           3.Dosagem racional - Controle Regular - fck=3*fc28/5",
    " Revisao 0: 23/5/2015",
    " Unidades: indicadas",
    " Restricoes: 1.Para pequenas obras, antiga NB-1/60 e dosagem racional",
    "             2.fck=09MPa fc28=16MPa Traco 1 = 1:2.5:5",
    "             3.fck=15MPa fc28=25MPa Traco 2 = 1:2:3",
    "             4.fck=18MPa fc28=30MPa Traco 3 = 1:2:2.5",
    "             5.fck=21MPa fc28=35MPa Traco 4 = 1:1.5:3",
    "             6.fck=24MPa fc28=40MPa Traco 5 = 1:1:2",
    bs::identity_web_line,
    bs::identity_name_line,
    bs::identity_profession_line,
    bs::identity_email_line,
};
static_assert(std::size(banner_text) == 17);

// The lines with their effect on the column, worked out by the compiler.
constexpr auto banner = [] {
    std::array<textio::FixedText, std::size(banner_text)> fixed{};
    for (std::size_t k = 0; k < fixed.size(); ++k)
        fixed[k] = textio::FixedText(banner_text[k]);
    return fixed;
}();

}  // namespace

const std::array<std::string, 17>& banner_lines() {
    static const auto lines = [] {
        std::array<std::string, 17> l;
        for (std::size_t k = 0; k < l.size(); ++k)
            l[k] = std::string(banner_text[k]);
        return l;
    }();
    return lines;
}

void write_banner(textio::TextServices& s, textio::TextChannel channel) {
    for (const textio::FixedText& line : banner)
        textio::print_text(s, channel, line, textio::flag_line_end);
}

}  // namespace calc
