// quarvel-cli: the launcher simulation for scripts and batch work.

#include "cli/cli.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    return quarvel::cli::run(args, std::cout, std::cerr);
}
