// Numbers as a Brazilian reader writes them: a decimal comma and a thousands
// point ("1.234,56"), money as "R$ 1.234,56", bags as "1 saco e meio". Made
// from integers, so that no locale and no printf decides a digit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace job {

// `value` with exactly `decimals` decimals (0 to 6), rounded to nearest.
std::string decimal_text(double value, int decimals);
// With at most `decimals` decimals, the trailing zeros dropped ("30,5").
std::string short_decimal_text(double value, int decimals);
// A length in metres as a builder writes it: at least two decimals, more
// when the measure has them ("0,30", "0,125").
std::string metres_text(double metres);
// A whole number with its thousands points ("10.000").
std::string count_text(int64_t count);
// A count and its noun, singular for one ("1 lata", "3 latas").
std::string counted(int64_t count, std::string_view singular, std::string_view plural);
// Money in centavos: "R$ 1.234,56".
std::string money_text(int64_t centavos);
// Litres as cubic metres to the litre ("0,288"), hundredths as "0,62".
std::string litres_as_m3_text(int64_t litres);
std::string hundredths_text(int64_t hundredths);
// Half latas ("2 latas e meia", "meia lata").
std::string half_latas_text(int64_t half_latas);

}  // namespace job
