// What a sweep holds and how soon it stops: the peak memory of the
// command-line sweep against its number of points, and the time from a
// cancel to the sweep's end.

#include "core/launcher_params.h"
#include "studies/optimizer.h"
#include "studies/sweep.h"
#include "support/child_process.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

namespace {

using quarvel::LauncherParams;

std::size_t indexOf(double LauncherParams::*field)
{
    return quarvel::launcherParamIndex(quarvel::launcherParamInfo(field));
}

#ifdef QUARVEL_CLI_PATH
// Runs quarvel-cli with its standard output on a pipe that is read only after
// `readerDelay` (a reader that does not keep up), and returns its peak
// resident memory in KiB, or -1.
long cliPeakKib(const std::vector<std::string>& args, std::chrono::milliseconds readerDelay)
{
    int out[2];
    if (::pipe(out) != 0)
        return -1;
    const pid_t pid = quarvel::support::startProgram(QUARVEL_CLI_PATH, args, [&out] {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
    });
    ::close(out[1]);
    std::this_thread::sleep_for(readerDelay);
    char buffer[1 << 16];
    while (::read(out[0], buffer, sizeof buffer) > 0) {
    }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

// A sweep of quick shots (the projectile is out of a 1 mm rail within 40
// passes) over the mass, of range(0) points; range(1) ms before the reader
// starts reading.
void BM_CliSweepPeakMemory(benchmark::State& state)
{
    const std::string points = std::to_string(state.range(0));
    long peak = -1;
    for (auto _ : state) {
        peak = cliPeakKib({"sweep", "--vary", "projectile-mass=1:2:" + points, "--initial-velocity", "3000",
                           "--rail-length", "1", "--threads", "2"},
                          std::chrono::milliseconds(state.range(1)));
    }
    if (peak < 0) {
        state.SkipWithError("quarvel-cli did not run to its end");
        return;
    }
    state.counters["peak_MiB"] = double(peak) / 1024.0;
}
BENCHMARK(BM_CliSweepPeakMemory)
    ->Args({1000, 0})
    ->Args({1000000, 0})
    ->Args({1000000, 3000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
#endif

// From setting the cancel flag to runSweep's return, with both threads in the
// middle of shots that would otherwise run to their bound of 10^8 passes.
void BM_SweepCancelLatency(benchmark::State& state)
{
    const std::pair<double LauncherParams::*, const char*> changes[] = {
        {&LauncherParams::inductanceGradient, "0"},
        {&LauncherParams::initialResistance, "10000"},
        {&LauncherParams::maxResistance, "10000"},
        {&LauncherParams::timeStep, state.range(0) ? "0.1" : "10"},
    };
    quarvel::ParamTexts texts = quarvel::defaultParamTexts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (const auto& [field, text] : changes) {
            if (quarvel::launcherParamTable[i].field == field)
                texts[i] = text;
        }
    }
    const std::vector<quarvel::SweepAxis> axes{quarvel::sweepAxis(indexOf(&LauncherParams::railLength), 100, 300, 64)};
    for (auto _ : state) {
        std::atomic<bool> cancel{false};
        std::chrono::steady_clock::time_point cancelledAt;
        std::jthread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            cancelledAt = std::chrono::steady_clock::now();
            cancel = true;
        });
        quarvel::runSweep(texts, axes, 2, [](std::size_t, const quarvel::SweepPoint&) {}, {}, &cancel);
        const auto returned = std::chrono::steady_clock::now();
        canceller.join();
        state.SetIterationTime(std::chrono::duration<double>(returned - cancelledAt).count());
    }
}
BENCHMARK(BM_SweepCancelLatency)->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// A batch of range(0) designs near the default (at most four, as the
// optimiser's refinements ask for them in lockstep) evaluated on range(1)
// threads: the time and, by the process's CPU time, what the threads cost. A
// batch that fills no more than one vector of lanes gains nothing from a
// second thread but its start and its wait.
void BM_SmallBatchThreads(benchmark::State& state)
{
    const std::size_t count = std::size_t(state.range(0));
    const unsigned threads = unsigned(state.range(1));
    std::vector<quarvel::ParamTexts> designs;
    for (std::size_t i = 0; i < count; ++i) {
        quarvel::ParamTexts texts = quarvel::defaultParamTexts();
        texts[indexOf(&LauncherParams::capacitance)] = std::to_string(20000 + 1000 * i);
        designs.push_back(texts);
    }
    const std::vector<quarvel::Quantity> quantities{*quarvel::findQuantity("exitVelocity"),
                                                    *quarvel::findQuantity("peakCurrent")};
    for (auto _ : state) {
        const std::vector<quarvel::Evaluation> evaluations = quarvel::evaluateDesigns(designs, quantities, threads);
        benchmark::DoNotOptimize(evaluations.data());
    }
}
BENCHMARK(BM_SmallBatchThreads)
    ->ArgsProduct({{2, 4}, {1, 2}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
