// The range of every value of a job, each a check that a form can make on one
// field as the job file's reader makes it: none when the value is good, else
// the refusal naming the field (as the caller names it) and saying why in the
// same words everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "job_types.h"

namespace job {

inline constexpr double max_length_m = 1000;
inline constexpr double max_job_m3 = 10000;
inline constexpr int max_count = 10000;
inline constexpr double max_drum_litres = 10000;
inline constexpr int max_half_bags_per_load = 20;  // ten 50 kg bags
inline constexpr double max_price_reais = 1000000;
inline constexpr std::size_t max_name_characters = 200;

using Check = std::optional<Refusal>;

// Every length (`_m`): above 0, at most 1000 metres.
Check check_length(std::string_view field, double metres);
// A known volume: above 0, at most the job's limit.
Check check_known_volume(std::string_view field, double cubic_metres);
// A count of pieces or of steps: whole, 1 to 10 000.
Check check_count(std::string_view field, double count);
// A mix: whole, 1 to 5.
Check check_mix(std::string_view field, double mix);
// A bag: 25 or 50 kg.
Check check_bag_kg(std::string_view field, double kilograms);
// The allowance: 0 to 100 %.
Check check_allowance(std::string_view field, double percent);
// A price in reais: not negative, whole centavos, at most a million.
Check check_price(std::string_view field, double reais);
// The price in centavos, once its check has passed.
int64_t centavos_of(double reais);
// A drum's size as sold: above 0, at most 10 000 litres.
Check check_drum_litres(std::string_view field, double litres);
// Bags of the job's size a load: halves of 50 kg bags, whole 25 kg bags;
// at most ten 50 kg bags.
Check check_bags_per_load(std::string_view field, double bags, int bag_kg);
// The half bags (25 kg) such a load holds, once its check has passed.
int half_bags_of(double bags, int bag_kg);
// A name: at most 200 characters, on one line.
Check check_name(std::string_view field, std::string_view name);
// A piece's element and shape agree (any element may be a known volume).
Check check_element_shape(std::string_view field, Element element, ShapeKind shape);
// The job's concrete: at most 10 000 m³.
Check check_job_volume(std::string_view field, double cubic_metres);

// Every value of a job handed over as values, in the job file's order of
// fields; the first refusal, with the job file's field names.
Check check_job(const Job& job);

}  // namespace job
