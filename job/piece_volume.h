// The volume of a piece, and its arithmetic as a builder checks it:
// "8 × 0,30 × 0,30 × 0,40 m = 0,288 m³".
#pragma once

#include <cstddef>
#include <string>

#include "job_types.h"

namespace job {

// The concrete of one shape, in cubic metres.
double shape_volume(const Shape& shape);
// The piece's whole volume: the shape's times the count.
double piece_volume(const Piece& piece);
// The arithmetic that gives it, in Brazilian notation. "=" when the volume is
// a whole litre, "≈" before a volume shown to the nearest litre.
std::string piece_arithmetic(const Piece& piece);
// How a list names the piece: its name, or its place ("peça 3"), and its
// element in brackets ("Degraus (escada)").
std::string piece_label(const Piece& piece, std::size_t index);

}  // namespace job
