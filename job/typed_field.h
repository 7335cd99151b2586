// A number as a person types it into a form's field, read as the job file
// would hold it: a comma or a point for the decimals ("2,5" or "2.5"), the
// field's own unit after it or not ("2,5 m", "15 cm"), in the unit the field
// asks for, held in the job's unit (centimetres as metres). What only typing
// brings is refused here, in words that say how to put it right: nothing
// typed, a text too long (refused, never cut), a negative sign, letters, a
// thousands point ("1.500"), a unit that is not the field's. The ranges are
// the job's own (job_limits), checked by whoever knows the field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace job {

// What a field holds and the unit it is typed in.
enum class TypedKind {
    metres,        // a length in metres
    centimetres,   // a length typed in centimetres, held in metres
    cubic_metres,  // a known volume
    whole,         // a count: pieces, steps, a mix, a bag's kilograms
    percent,       // the allowance
    reais,         // a price
    litres,        // a drum's size
    bags,          // bags of cement a load
};

// The longest number a field takes, in characters: room for every value a
// job file gives (the 17 digits of a double's shortest text, a few zeros
// after the comma). A longer text is refused as it stands: cut short, it
// would be another number.
inline constexpr std::size_t max_typed_characters = 24;

struct TypedNumber {
    bool read = false;
    std::string decimal;  // in the job's unit, with a point: "0.15" for "15 cm"
    double value = 0;     // the nearest double to `decimal`
    std::string refusal;  // why the text is no number of the field, when not read
    bool too_long = false;
};

// The text as the field reads it. Nothing typed is refused too: whoever
// takes an empty field as "none" asks before calling.
TypedNumber read_typed_number(std::string_view text, TypedKind kind);

// Blanks at either end taken off, as a field reads its text.
std::string_view trimmed(std::string_view text);

// The refusal of a text longer than `limit` characters, or "" when it fits.
std::string length_refusal(std::string_view text, std::size_t limit);

// The text a field of `kind` shows for a value of the job, given in the
// job's unit as a decimal ("0.07", "7e-05", "12.0"): "7" for 0.07 m typed in
// centimetres, "0,00007" in metres, "38,90" for a price. Reading it back
// gives the same value.
std::string typed_text(std::string_view decimal, TypedKind kind);

}  // namespace job
