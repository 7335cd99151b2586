// The job as plain UTF-8 text for a chat or a sheet of paper: its name and
// date, the purchase list with its cost, the plan, the pieces and the
// warnings, lines ending in a line feed.
#pragma once

#include <string>
#include <string_view>

#include "job_figures.h"
#include "job_types.h"

namespace job {

// `date` is written as given, on the line after the name; none when empty.
std::string share_text(const Job& job, const JobFigures& figures, std::string_view date);

// The list's note on structural pieces, when the job has any.
std::string structural_list_note(const JobFigures& figures);

}  // namespace job
