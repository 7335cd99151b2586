#include "results_report.h"

#include <array>
#include <iterator>
#include <string_view>

#include "text_output.h"

namespace calc {

namespace {

struct ResultLine {
    std::string_view label;
    float (*value)(const Calculation&);
};

// Lines 1 to 9 show the mix row, lines 10 to 18 the results.
constexpr ResultLine result_lines[] = {
    {"  Numero de padiolas de areia por saco de cimento: Npare1=",
     [](const Calculation& c) { return c.row.Npare1; }},
    {"  Altura da padiola de areia seca: hpare(cm)=",
     [](const Calculation& c) { return c.row.hpare; }},
    {"  Numero de padiolas de brita 1 = brita 2 por saco de cimento: Nbrt1=",
     [](const Calculation& c) { return c.row.Nbrt1; }},
    {"  Altura da padiola de brita 1 = brita 2: hbrt(cm)=",
     [](const Calculation& c) { return c.row.hbrt; }},
    {"  Consumo de agua por saco de cimento: Caguaps(litros)=",
     [](const Calculation& c) { return c.row.Caguaps; }},
    {"  Consumo de cimento por m^3 de concreto: Ccim1(kg)=",
     [](const Calculation& c) { return c.row.Ccim1; }},
    {"  Consumo de areia seca por m^3 de concreto: Care1(litros)=",
     [](const Calculation& c) { return c.row.Care1; }},
    {"  Consumo de brita 1 = brita 2 por m^3 de concreto: Cbrt1(litros)=",
     [](const Calculation& c) { return c.row.Cbrt1; }},
    {"  Consumo de agua por m^3 de concreto: Cagua1(litros)=",
     [](const Calculation& c) { return c.row.Cagua1; }},
    {"  Consumo de cimento para o volume dado: Ccim(kg)=",
     [](const Calculation& c) { return c.results.Ccim; }},
    {"  Consumo de areia seca para o volume dado: Care(litros)=",
     [](const Calculation& c) { return c.results.Care; }},
    {"  Consumo de brita 1 = brita 2 para o volume dado: Cbrt(litros)=",
     [](const Calculation& c) { return c.results.Cbrt; }},
    {"  Consumo de agua para o volume dado: Cagua(litros)=",
     [](const Calculation& c) { return c.results.Cagua; }},
    {"  Numero de sacos de cimento para o volume dado: Nscim=",
     [](const Calculation& c) { return c.results.Nscim; }},
    {"  Volume de 1 padiola de areia seca: Vpare(litros)=",
     [](const Calculation& c) { return c.results.Vpare; }},
    {"  Numero de padiolas de areia seca para o volume dado: Npare=",
     [](const Calculation& c) { return c.results.Npare; }},
    {"  Volume de 1 padiola de brita 1 = brita 2: Vpbrt(litros)=",
     [](const Calculation& c) { return c.results.Vpbrt; }},
    {"  Numero de padiolas de brita 1 = brita 2 para o volume dado: Nbrt=",
     [](const Calculation& c) { return c.results.Nbrt; }},
};

// The labels with their effect on the column, worked out by the compiler.
constexpr auto fixed_labels = [] {
    std::array<textio::FixedText, std::size(result_lines)> fixed{};
    for (std::size_t k = 0; k < fixed.size(); ++k)
        fixed[k] = textio::FixedText(result_lines[k].label);
    return fixed;
}();

}  // namespace

std::array<std::string_view, 18> result_labels() {
    std::array<std::string_view, 18> labels;
    for (std::size_t k = 0; k < labels.size(); ++k)
        labels[k] = result_lines[k].label;
    return labels;
}

void write_results(textio::TextServices& services, textio::TextChannel channel,
                   const Calculation& calculation) {
    static constexpr textio::FixedText heading{" Resultados:"};
    textio::print_text(services, channel, heading, textio::flag_line_end);
    for (std::size_t k = 0; k < std::size(result_lines); ++k) {
        textio::print_text(services, channel, fixed_labels[k], 0);
        textio::print_number(services, channel, result_lines[k].value(calculation),
                             textio::flag_line_end);
    }
}

}  // namespace calc
