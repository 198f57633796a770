// The run's global settings record and the exit-now helper.
#include "core/options.h"

#include <cstdlib>

RunOptions run_options;

void exit_now(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}
