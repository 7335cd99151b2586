// The results report: a heading and eighteen result lines, on the screen and
// in every memo block.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "mix_table.h"
#include "text_services.h"

namespace calc {

inline constexpr std::size_t result_line_count = 18;

// Lines 1 to 9 show the mix row, lines 10 to 18 the results.
inline constexpr std::string_view results_heading = " Resultados:";

inline constexpr std::string_view result_line_labels[] = {
    "  Numero de padiolas de areia por saco de cimento: Npare1=",
    "  Altura da padiola de areia seca: hpare(cm)=",
    "  Numero de padiolas de brita 1 = brita 2 por saco de cimento: Nbrt1=",
    "  Altura da padiola de brita 1 = brita 2: hbrt(cm)=",
    "  Consumo de agua por saco de cimento: Caguaps(litros)=",
    "  Consumo de cimento por m^3 de concreto: Ccim1(kg)=",
    "  Consumo de areia seca por m^3 de concreto: Care1(litros)=",
    "  Consumo de brita 1 = brita 2 por m^3 de concreto: Cbrt1(litros)=",
    "  Consumo de agua por m^3 de concreto: Cagua1(litros)=",
    "  Consumo de cimento para o volume dado: Ccim(kg)=",
    "  Consumo de areia seca para o volume dado: Care(litros)=",
    "  Consumo de brita 1 = brita 2 para o volume dado: Cbrt(litros)=",
    "  Consumo de agua para o volume dado: Cagua(litros)=",
    "  Numero de sacos de cimento para o volume dado: Nscim=",
    "  Volume de 1 padiola de areia seca: Vpare(litros)=",
    "  Numero de padiolas de areia seca para o volume dado: Npare=",
    "  Volume de 1 padiola de brita 1 = brita 2: Vpbrt(litros)=",
    "  Numero de padiolas de brita 1 = brita 2 para o volume dado: Nbrt=",
};
static_assert(std::size(result_line_labels) == result_line_count);

// The number texts of one calculation, made once and printed on the screen and
// in the memo: the mix number, the volume and the 18 results in report order.
struct CalculationTexts {
    std::array<textio::NumberText, 2 + result_line_count> texts;

    const textio::NumberText& mix() const { return texts[0]; }
    const textio::NumberText& volume() const { return texts[1]; }
    const textio::NumberText& result(std::size_t line) const { return texts[2 + line]; }
};

CalculationTexts make_calculation_texts(textio::TextServices& services,
                                        const Calculation& calculation, float Ntraco, float Vc);

void write_results(textio::TextServices& services, textio::TextChannel channel,
                   const CalculationTexts& texts);
// The same with the texts made here.
void write_results(textio::TextServices& services, textio::TextChannel channel,
                   const Calculation& calculation);

}  // namespace calc
