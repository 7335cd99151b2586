#include "rounding.h"

#include <cmath>

namespace job {

int64_t steps_up(double steps) {
    const double nearest = std::round(steps);
    if (std::fabs(steps - nearest) <= step_tolerance) return static_cast<int64_t>(nearest);
    return static_cast<int64_t>(std::ceil(steps));
}

bool is_whole(double value) {
    return std::fabs(value - std::round(value)) <= step_tolerance;
}

int64_t litres_up(double cubic_metres) {
    return steps_up(cubic_metres * 1000);
}

int64_t half_bags_up(double bags_of_50kg) {
    return steps_up(bags_of_50kg * 2);
}

int64_t bags_up(double kilograms, int bag_kg) {
    return steps_up(kilograms / bag_kg);
}

int64_t hundredths_up(double cubic_metres) {
    return steps_up(cubic_metres * 100);
}

int64_t latas_up(double litres) {
    return steps_up(litres / lata_litres);
}

int64_t water_litres_up(double litres) {
    return steps_up(litres);
}

int64_t half_latas_nearest(double litres) {
    return static_cast<int64_t>(std::floor(litres / (lata_litres / 2) + 0.5));
}

int64_t centavos_nearest(int64_t parts, int64_t centavos_per_unit, int64_t parts_per_unit) {
    return (parts * centavos_per_unit + parts_per_unit / 2) / parts_per_unit;
}

}  // namespace job
