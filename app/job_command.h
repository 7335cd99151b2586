// The job on the command line: qlx102 --obra FILE [--json].
#pragma once

namespace app {

// Whether the arguments ask for a job (--obra or --json among them).
bool wants_job(int argc, char** argv);

// Reads the job file, prints its share text (or, with --json, its figures
// as JSON) and appends one memo block per mix, as the dialogue would for that
// mix and volume. Returns the exit status: 0; 1 when a memo block or the
// output could not be written (the figures are printed all the same); 2 when
// the arguments or the file are refused, before any memo block.
int run_job_command(int argc, char** argv);

}  // namespace app
