// The POSIX terminal console, built on any two descriptors with any system
// calls: the program's is make_platform_console(), on standard input and
// output with the real calls; the tests hand it calls that fail on demand.
#pragma once

#include <memory>

#include "console_ops.h"
#include "posix_calls.h"

namespace textio {

std::unique_ptr<ConsoleOps> make_posix_console(int input_fd, int output_fd, PosixCalls calls);

}  // namespace textio
