// A job as plain values: its pieces, each in one of the five mixes, and what
// the purchase list and the plan need to know (allowance, bag size, prices,
// the mixer). Lengths are in metres, money in whole centavos.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "elements.h"

namespace job {

// A rectangular box: a slab, a footing, a beam, a column.
struct Box {
    double length_m = 0;  // comprimento
    double width_m = 0;   // largura
    double height_m = 0;  // altura (a slab's thickness)
};

// A round piece: a pile, a post base, a round column.
struct Cylinder {
    double diameter_m = 0;
    double height_m = 0;  // depth or height
};

// A straight flight of steps on an inclined slab.
struct Stairs {
    double width_m = 0;
    int steps = 0;       // degraus
    double riser_m = 0;  // espelho
    double tread_m = 0;  // piso
    double slab_m = 0;   // espessura da laje
};

// A volume the person already knows.
struct KnownVolume {
    double volume_m3 = 0;
};

using Shape = std::variant<Box, Cylinder, Stairs, KnownVolume>;

// A shape from its measures, in the order shape_measures lists them (a job
// file's fields and a form's alike).
inline Shape shape_from(ShapeKind kind, std::span<const double, 5> m) {
    switch (kind) {
        case ShapeKind::box:
            return Box{m[0], m[1], m[2]};
        case ShapeKind::cylinder:
            return Cylinder{m[0], m[1]};
        case ShapeKind::stairs:
            return Stairs{m[0], static_cast<int>(m[1]), m[2], m[3], m[4]};
        case ShapeKind::known_volume:
            return KnownVolume{m[0]};
    }
    return KnownVolume{};
}

struct Piece {
    std::string name;                // may be empty
    std::optional<Element> element;  // none: the shape alone
    int mix = 0;                     // 1 to 5
    Shape shape;
    int count = 1;  // identical pieces
};

// Prices as given; a missing one leaves its line without a cost.
struct Prices {
    std::optional<int64_t> cement_bag;  // per bag of the job's size
    std::optional<int64_t> sand_m3;
    std::optional<int64_t> gravel1_m3;
    std::optional<int64_t> gravel2_m3;
    std::optional<int64_t> ready_mixed_m3;  // concreto usinado, for comparison
};

// How the concrete is mixed: by hand, one bag a batch; in a mixer known by its
// drum's size as sold; or in a mixer loaded with a number of half bags.
struct ByHand {};
struct DrumLitres {
    double litres = 0;
};
struct HalfBagsPerLoad {
    int half_bags = 0;  // 25 kg each
};
using Mixer = std::variant<ByHand, DrumLitres, HalfBagsPerLoad>;

inline constexpr double default_allowance_pct = 10;
inline constexpr int default_bag_kg = 50;

struct Job {
    std::string name;
    double allowance_pct = default_allowance_pct;  // folga on cement, sand and gravel
    int bag_kg = default_bag_kg;                   // 25 or 50
    Prices prices;
    Mixer mixer;
    std::vector<Piece> pieces;
};

// What refuses a job or one of its values: the field, as the job file names
// it ("pecas[2].diametro_m"), and why, in words for the person who typed it.
struct Refusal {
    std::string field;
    std::string reason;
};

}  // namespace job
