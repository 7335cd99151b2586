// The roundings of the job, each a named rule that says which way it goes.
//
// Every rule works as on exact decimals: a figure within a millionth of a
// step (counted in steps) is that step, so that 2 x 0.20 x 0.40 x 0.50 m
// (0.08000000000000002 in binary) is 80 litres, not 81, and 50 bags plus
// 10 % (55.000000000000007) is 55 bags, not 56.
#pragma once

#include <cstdint>

namespace job {

inline constexpr double step_tolerance = 1e-6;
inline constexpr double lata_litres = 18;  // the builder's lata, a tin of 18 litres

// The fewest steps that hold `steps` (a figure counted in steps).
int64_t steps_up(double steps);
// The whole number `value` is, when it is one within the tolerance.
bool is_whole(double value);

// Up to the whole litre: the volume a mix is calculated for, so that no
// piece is left short.
int64_t litres_up(double cubic_metres);
// Up to half a 50 kg bag: what a plan opens of cement; half a bag is the
// least anyone measures.
int64_t half_bags_up(double bags_of_50kg);
// Up to the whole bag of the size sold: the cement bought.
int64_t bags_up(double kilograms, int bag_kg);
// Up to the hundredth of a cubic metre: sand and gravel bought, as the
// depósito sells them.
int64_t hundredths_up(double cubic_metres);
// Up to the whole lata: the same sand or gravel counted in latas.
int64_t latas_up(double litres);
// Up to the whole litre of water: the most water a list provides for.
int64_t water_litres_up(double litres);
// To the nearest half lata: how a load's sand or gravel is measured out.
int64_t half_latas_nearest(double litres);
// To the nearest centavo, half a centavo up: the cost of `parts` (hundredths
// of a cubic metre, litres) at a price per `parts_per_unit` of them.
int64_t centavos_nearest(int64_t parts, int64_t centavos_per_unit, int64_t parts_per_unit);

}  // namespace job
