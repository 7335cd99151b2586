// A job's figures as JSON text, for the command line's --json and the page:
// the pieces, each mix with the report's figures as the report writes them,
// the purchase list with its cost, the plan and the share text. docs/obra.md
// describes every field.
#pragma once

#include <string>
#include <string_view>

#include "job_figures.h"
#include "job_types.h"

namespace job {

// `indent` as the JSON library takes it: -1 for one line, 2 for people.
std::string figures_json(const Job& job, const JobFigures& figures, std::string_view date,
                         int indent);
// {"erro": {"campo": ..., "mensagem": ...}}
std::string refusal_json(const Refusal& refusal, int indent);
// The elements with their forma and the units the form asks each measure in,
// the formas' own measures, and the limits.
std::string elements_json(int indent);

}  // namespace job
