#pragma once

// quarvel-cli run in the test's own process, its output kept (CliRun); or
// run as the program it is, in a process of its own (CliProgramRun), for
// what only the program can do: it finds its picture renderer relative to
// its own folder, as installed, where a test's process would look beside
// the test.

#include "cli/cli.h"
#include "support/child_process.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarvel::cli {

struct CliRun {
    explicit CliRun(std::vector<std::string> args) { status = run(args, out, err); }
    int status;
    std::ostringstream out;
    std::ostringstream err;
};

// Standard input is an empty pipe.
struct CliProgramRun {
    explicit CliProgramRun(const std::vector<std::string>& args) { status = runChild(args); }
    int status = -1;
    std::ostringstream out;
    std::ostringstream err;

private:
    int runChild(const std::vector<std::string>& args)
    {
        int outPipe[2], errPipe[2], inPipe[2];
        if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0 || ::pipe(inPipe) != 0)
            throw std::runtime_error("CliProgramRun: pipe failed");
        const pid_t pid = support::startProgram(QUARVEL_CLI_PATH, args, [&] {
            ::dup2(inPipe[0], 0);
            ::dup2(outPipe[1], 1);
            ::dup2(errPipe[1], 2);
            for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
                ::close(fd);
        });
        if (pid < 0)
            throw std::runtime_error("CliProgramRun: fork failed");
        for (int fd : {inPipe[0], inPipe[1], outPipe[1], errPipe[1]})
            ::close(fd);
        // Both pipes read as they fill, so that a long output on one never
        // stops the program while the test waits on the other.
        std::array<pollfd, 2> fds{{{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}}};
        std::array<std::ostringstream*, 2> sinks{&out, &err};
        int open = 2;
        char buffer[65536];
        while (open > 0) {
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0)
                    continue;
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->write(buffer, n);
                } else if (n == 0 || errno != EINTR) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        int wait = 0;
        while (::waitpid(pid, &wait, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
    }
};

// The lines of a command's output, without their ends.
inline std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A line's fields between separators (tabs unless told).
inline std::vector<std::string> fieldsOf(const std::string& line, char separator = '\t')
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t at; (at = line.find(separator, from)) != std::string::npos; from = at + 1)
        fields.push_back(line.substr(from, at - from));
    fields.push_back(line.substr(from));
    return fields;
}

} // namespace quarvel::cli
