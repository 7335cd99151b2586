// The page has no command line: its jobs come through their own entry, so
// the program built for it carries none of the job's code.
#include "job_command.h"

namespace app {

bool wants_job(int, char**) {
    return false;
}

int run_job_command(int, char**) {
    return 2;
}

}  // namespace app
