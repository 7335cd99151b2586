#include "notation.h"

#include <cmath>

namespace job {

namespace {

constexpr int64_t powers_of_ten[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

std::string grouped(int64_t whole) {
    std::string digits = std::to_string(whole);
    for (int k = static_cast<int>(digits.size()) - 3; k > 0; k -= 3)
        digits.insert(static_cast<std::size_t>(k), 1, '.');
    return digits;
}

// A non-negative number of `scale`-ths as "whole,fraction".
std::string scaled_text(int64_t scaled, int decimals) {
    const int64_t scale = powers_of_ten[decimals];
    std::string text = grouped(scaled / scale);
    if (decimals > 0) {
        std::string fraction = std::to_string(scaled % scale);
        text +=
            ',' + std::string(static_cast<std::size_t>(decimals) - fraction.size(), '0') + fraction;
    }
    return text;
}

int64_t scaled_value(double value, int decimals) {
    return static_cast<int64_t>(std::llround(value * static_cast<double>(powers_of_ten[decimals])));
}

std::string signed_scaled_text(int64_t scaled, int decimals) {
    return scaled < 0 ? "-" + scaled_text(-scaled, decimals) : scaled_text(scaled, decimals);
}

}  // namespace

std::string decimal_text(double value, int decimals) {
    return signed_scaled_text(scaled_value(value, decimals), decimals);
}

std::string short_decimal_text(double value, int decimals) {
    int64_t scaled = scaled_value(value, decimals);
    while (decimals > 0 && scaled % 10 == 0) {
        scaled /= 10;
        --decimals;
    }
    return signed_scaled_text(scaled, decimals);
}

std::string metres_text(double metres) {
    int decimals = 2;
    while (decimals < 6 && std::fabs(metres * static_cast<double>(powers_of_ten[decimals]) -
                                     static_cast<double>(scaled_value(metres, decimals))) > 1e-6)
        ++decimals;
    return decimal_text(metres, decimals);
}

std::string count_text(int64_t count) {
    return count < 0 ? "-" + grouped(-count) : grouped(count);
}

std::string counted(int64_t count, std::string_view singular, std::string_view plural) {
    return count_text(count) + " " + std::string(count == 1 ? singular : plural);
}

std::string money_text(int64_t centavos) {
    return "R$ " + signed_scaled_text(centavos, 2);
}

std::string litres_as_m3_text(int64_t litres) {
    return signed_scaled_text(litres, 3);
}

std::string hundredths_text(int64_t hundredths) {
    return signed_scaled_text(hundredths, 2);
}

std::string half_latas_text(int64_t half_latas) {
    const int64_t whole = half_latas / 2;
    const bool half = half_latas % 2 != 0;
    if (whole == 0) return half ? "meia lata" : "nenhuma lata";
    return counted(whole, "lata", "latas") + (half ? " e meia" : "");
}

}  // namespace job
