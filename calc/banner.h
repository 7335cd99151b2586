// The banner that opens the dialogue and every memo block.
#pragma once

#include <array>
#include <iterator>
#include <string>
#include <string_view>

#include "build_settings.h"
#include "text_services.h"

namespace calc {

// Every line begins with one blank; the identity lines come from the build.
inline constexpr std::string_view banner_text[] = {
    " Programa QLX102",
    build_settings::identity_title_line,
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
    build_settings::identity_web_line,
    build_settings::identity_name_line,
    build_settings::identity_profession_line,
    build_settings::identity_email_line,
};
static_assert(std::size(banner_text) == 17);

// Writes the banner's lines, each as a whole line.
void write_banner(textio::TextServices& services, textio::TextChannel channel);

}  // namespace calc
