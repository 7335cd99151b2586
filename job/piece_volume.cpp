#include "piece_volume.h"

#include <cmath>
#include <numbers>

#include "notation.h"
#include "rounding.h"

namespace job {

namespace {

double volume_of(const Box& b) {
    return b.length_m * b.width_m * b.height_m;
}

double volume_of(const Cylinder& c) {
    return std::numbers::pi * c.diameter_m * c.diameter_m / 4 * c.height_m;
}

// The steps' triangles under the treads, and the inclined slab beneath them,
// whose length is the flight's: n times the diagonal of one step.
double volume_of(const Stairs& s) {
    const double n = s.steps;
    const double diagonal = std::sqrt(s.riser_m * s.riser_m + s.tread_m * s.tread_m);
    return s.width_m * (n * s.riser_m * s.tread_m / 2 + s.slab_m * n * diagonal);
}

double volume_of(const KnownVolume& v) {
    return v.volume_m3;
}

std::string factors_of(const Box& b) {
    return metres_text(b.length_m) + " × " + metres_text(b.width_m) + " × " +
           metres_text(b.height_m) + " m";
}

std::string factors_of(const Cylinder& c) {
    return "π × " + metres_text(c.diameter_m) + "² ÷ 4 × " + metres_text(c.height_m) + " m";
}

std::string factors_of(const Stairs& s) {
    const std::string n = count_text(s.steps);
    const std::string riser = metres_text(s.riser_m);
    const std::string tread = metres_text(s.tread_m);
    return metres_text(s.width_m) + " × (" + n + " × " + riser + " × " + tread + " ÷ 2 + " +
           metres_text(s.slab_m) + " × " + n + " × √(" + riser + "² + " + tread + "²)) m";
}

// A known volume too small for the millionth of a cubic metre the text
// shows would read as zero.
std::string factors_of(const KnownVolume& v) {
    if (v.volume_m3 < 0.0000005) return "< 0,000001 m³";
    return metres_text(v.volume_m3) + " m³";
}

// The result as the arithmetic ends: exact to the litre, or shown to the
// nearest litre. A volume exact to a tenth of a litre or finer shows its
// decimals ("= 0,1125 m³").
std::string result_text(double volume_m3) {
    double scaled = volume_m3 * 1000;
    for (int decimals = 3; decimals <= 6; ++decimals, scaled *= 10) {
        if (is_whole(scaled) && scaled >= 1)
            return "= " + decimal_text(volume_m3, decimals) + " m³";
    }
    if (volume_m3 * 1000 < 0.5) return "< 0,001 m³";
    return "≈ " + decimal_text(volume_m3, 3) + " m³";
}

}  // namespace

double shape_volume(const Shape& shape) {
    return std::visit([](const auto& s) { return volume_of(s); }, shape);
}

double piece_volume(const Piece& piece) {
    return piece.count * shape_volume(piece.shape);
}

std::string piece_arithmetic(const Piece& piece) {
    std::string text = piece.count == 1 ? "" : count_text(piece.count) + " × ";
    text += std::visit([](const auto& s) { return factors_of(s); }, piece.shape);
    // A single known volume is its own result.
    if (piece.count == 1 && std::holds_alternative<KnownVolume>(piece.shape)) return text;
    return text + " " + result_text(piece_volume(piece));
}

std::string piece_label(const Piece& piece, std::size_t index) {
    std::string label = piece.name.empty() ? "peça " + std::to_string(index + 1) : piece.name;
    if (piece.element) label += " (" + std::string(element_info(*piece.element).name) + ")";
    return label;
}

}  // namespace job
