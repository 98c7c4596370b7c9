// What starting the command-line tool costs: `quarvel-cli shot` on a shot of
// a few passes, started and waited for as a script would, against a plain C
// program that steps the same shot and prints its passes.

#include "core/discharge.h"
#include "core/launcher_params.h"
#include "support/child_process.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::vector<std::string> kShotArgs{"shot", "--time-step", "100000"};

struct ChildRun {
    std::string out;   // what it wrote on standard output
    double cpuSeconds; // its user and system time
};

// Runs a program to its end with its output on a pipe; nothing when it did
// not exit with 0.
std::optional<ChildRun> runToEnd(const char* program, const std::vector<std::string>& args)
{
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    const pid_t pid = quarvel::support::startProgram(program, args, [&out] {
        ::dup2(out[1], 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::close(out[0]);
        ::close(out[1]);
    });
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, std::size_t(n));
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) * 1e-6; };
    return ChildRun{text, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// The passes the simulation takes for the shot both programs run.
std::uint64_t shotPasses()
{
    quarvel::LauncherParams params = quarvel::defaultLauncherParams();
    params.timeStep = 100000e-9;
    const auto outcome = quarvel::simulateDischarge(params);
    return outcome.capacitorPasses + outcome.diodePasses;
}

// The line of a figure ("exitVelocity\t1544.97395391319\n") in a program's output.
std::string lineOf(const std::string& out, const std::string& name)
{
    const auto start = out.find(name + "\t");
    return start == std::string::npos ? std::string() : out.substr(start, out.find('\n', start) - start);
}

// Starts, runs and waits for the program once an iteration; the counter
// cpu_ms is the child's own processor time.
void runRepeatedly(benchmark::State& state, const char* program, const std::vector<std::string>& args)
{
    double cpuSeconds = 0.0;
    for (auto _ : state) {
        const auto run = runToEnd(program, args);
        if (!run) {
            state.SkipWithError("the program did not run to its end");
            return;
        }
        cpuSeconds += run->cpuSeconds;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpuSeconds * 1e3, benchmark::Counter::kAvgIterations);
}

void BM_PlainShotStartup(benchmark::State& state)
{
    const auto printed = runToEnd(QUARVEL_PLAIN_SHOT_PATH, {});
    if (!printed || lineOf(printed->out, "passes") != "passes\t" + std::to_string(shotPasses())) {
        state.SkipWithError("the plain program does not step the shot as the simulation does");
        return;
    }
    runRepeatedly(state, QUARVEL_PLAIN_SHOT_PATH, {});
}
BENCHMARK(BM_PlainShotStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef QUARVEL_CLI_PATH
void BM_CliShotStartup(benchmark::State& state)
{
    const auto plain = runToEnd(QUARVEL_PLAIN_SHOT_PATH, {});
    const auto cli = runToEnd(QUARVEL_CLI_PATH, kShotArgs);
    if (!plain || !cli || lineOf(cli->out, "exitVelocity").empty() ||
        lineOf(cli->out, "exitVelocity") != lineOf(plain->out, "exitVelocity")) {
        state.SkipWithError("quarvel-cli and the plain program do not run the same shot");
        return;
    }
    runRepeatedly(state, QUARVEL_CLI_PATH, kShotArgs);
}
BENCHMARK(BM_CliShotStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole process of a default shot in the continuous model against the
// process that only says its version: what the shot adds to the start.
void BM_CliVersion(benchmark::State& state)
{
    runRepeatedly(state, QUARVEL_CLI_PATH, {"--version"});
}
BENCHMARK(BM_CliVersion)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CliContinuousShot(benchmark::State& state)
{
    const std::vector<std::string> args{"shot", "--model", "continuous"};
    const auto run = runToEnd(QUARVEL_CLI_PATH, args);
    if (!run || lineOf(run->out, "exitVelocity").empty()) {
        state.SkipWithError("quarvel-cli did not run the continuous shot");
        return;
    }
    runRepeatedly(state, QUARVEL_CLI_PATH, args);
}
BENCHMARK(BM_CliContinuousShot)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace
