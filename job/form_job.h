// A job as a form holds it: each field named as the job file names it
// ("folga_pct", "precos.areia_m3", "pecas[0].altura_m") with the text the
// person typed, each measure in the unit the form asks it in for the piece's
// element (a slab's thickness in centimetres, its length in metres). Read
// into a job, every field is refused that the job file would refuse, in the
// job's own words, and whatever only typing brings (typed_field.h); every
// refusal at once, each naming its field, so that each shows beside its own.
// And back: a job's fields as the form shows them, for a job file opened in
// the form.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "job_types.h"
#include "typed_field.h"

namespace job {

struct FormField {
    std::string field;
    std::string text;
};

struct FormJob {
    Job job;                        // whole only when there is no refusal
    std::vector<Refusal> refusals;  // one a field, in the fields' order
    // The fields among them refused for their length alone, which a form
    // says while the person is still typing.
    std::vector<std::string> too_long;
};

// The job's fields: "nome", "folga_pct" (required), "saco_kg", one of
// "betoneira_l" and "betoneira_sacos" or none (by hand), "precos.*" (empty:
// no price); each piece's "nome", "elemento" (empty: none), "forma",
// "traco", "quantidade" and the measures of its forma. The pieces are
// numbered from 0 without a gap. Then the job as a whole is checked as the
// job file's is (its size; the mixer is the figures' to refuse).
FormJob read_form_job(std::span<const FormField> fields);

// How a measure of a piece is typed: the unit its element asks it in, or
// the job file's when the piece has no element or is given by its volume.
TypedKind measure_kind(std::optional<Element> element, ShapeKind shape, std::string_view measure);

// The fields of a job as the form shows them, in the order above: each
// value in the unit the form asks it in. `decimal` writes a double as the
// shortest decimal that reads back as the same double ("0.07", "7e-05").
using DecimalWriter = std::string (*)(double value);
std::vector<FormField> form_fields(const Job& job, DecimalWriter decimal);

}  // namespace job
