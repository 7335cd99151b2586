// A job written as a job file (docs/obra.md): the fields a reader needs and
// no more, lengths in metres, each number as the shortest decimal that reads
// back as the same value, so that reading the file gives the same job.
#pragma once

#include <string>

#include "job_types.h"

namespace job {

// `indent` as the JSON library takes it: -1 for one line, 2 for people.
std::string job_file_json(const Job& job, int indent);

// The shortest decimal that reads back as `value` ("0.07", "7e-05").
std::string shortest_decimal(double value);

}  // namespace job
