// The job file: JSON text in, a job or the refusal of the whole file out,
// naming the field ("pecas[2].diametro_m") and why. Reads no file itself.
//
// Fields (lengths always in metres): nome, folga_pct, saco_kg, betoneira_l or
// betoneira_sacos, precos {cimento_saco, areia_m3, brita1_m3, brita2_m3,
// usinado_m3}, pecas [{nome, elemento, traco, forma, quantidade, and per
// forma: caixa comprimento_m largura_m altura_m; cilindro diametro_m
// altura_m; escada largura_m degraus espelho_m piso_m espessura_m; volume
// volume_m3}]. Required: pecas, and in each piece traco, forma and the
// measures of its forma. Anything else is refused, as are wrong types,
// values out of range and a field given twice. What needs the whole job (its
// size, a mixer too small for a mix) the figures refuse.
#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "job_types.h"

namespace job {

std::variant<Job, Refusal> read_job(std::string_view json_text);

// One field of a job file, checked as the reader checks it: `field` as the
// file names it ("folga_pct", "precos.areia_m3", "pecas[0].diametro_m"),
// `value_json` its value as JSON text ("2.5", "\"calçada\""), `bag_kg` the
// job's bag for betoneira_sacos. None when the reader would take it.
std::optional<Refusal> check_job_field(std::string_view field, std::string_view value_json,
                                       int bag_kg);

}  // namespace job
