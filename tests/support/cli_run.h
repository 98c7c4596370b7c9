#pragma once

// quarvel-cli run in the test's own process, its output kept.

#include "cli/cli.h"

#include <sstream>
#include <string>
#include <vector>

namespace quarvel::cli {

struct CliRun {
    explicit CliRun(std::vector<std::string> args) { status = run(args, out, err); }
    int status;
    std::ostringstream out;
    std::ostringstream err;
};

} // namespace quarvel::cli
