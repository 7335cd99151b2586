// The job as plain UTF-8 text for a chat or a sheet of paper: its name and
// date, the purchase list with its cost, the plan, the pieces and the
// warnings, lines ending in a line feed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "job_figures.h"
#include "job_types.h"

namespace job {

// `date` is written as given, on the line after the name; none when empty.
std::string share_text(const Job& job, const JobFigures& figures, std::string_view date);

// The list's note on structural pieces, when the job has any.
std::string structural_list_note(const JobFigures& figures);

// The lines of the text that a page shows on their own, in the same words:
// "folga de 10 % no cimento, na areia e na brita"; the total, or which
// prices it lacks ("" with no price at all); the ready-mixed concrete beside
// it ("" with no price for it); a piece with its mix and arithmetic; the
// job's volume and each mix's.
std::string allowance_text(const JobFigures& figures);
std::string total_line(const JobFigures& figures);
std::string ready_mixed_line(const JobFigures& figures);
std::string piece_line(const Job& job, const JobFigures& figures, std::size_t index);
std::string job_volume_line(const JobFigures& figures);

}  // namespace job
