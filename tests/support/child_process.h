#pragma once

// Starts the command-line tool as a child process, its descriptors set up
// by the caller in the child, so that tests and benchmarks can watch it
// meet a closed, full or broken standard output.

#include <functional>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace quarvel::support {

// Forks; in the child, runs `prepare` and then `program` with `args`. Returns
// the child's pid (or -1 where it cannot fork).
inline pid_t startProgram(const char* program, const std::vector<std::string>& args,
                          const std::function<void()>& prepare)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        prepare();
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program, argv.data());
        ::_exit(127);
    }
    return pid;
}

} // namespace quarvel::support
