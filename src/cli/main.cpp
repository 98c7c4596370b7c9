// quarvel-cli: the launcher simulation for scripts and batch work.

#include "cli/cli.h"
#include "cli/output.h"

#include <iostream>
#include <ostream>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    quarvel::cli::holdStandardDescriptors();
    quarvel::cli::FdOutputBuffer standardOutput(1);
    std::ostream out(&standardOutput);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return quarvel::cli::run(args, out, std::cerr);
}
