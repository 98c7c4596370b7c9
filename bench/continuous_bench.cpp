// The continuous model's shot: the program's own solver (simulateContinuous)
// against the same equations solved by SUNDIALS' ARKODE (sundials_shot.h),
// each with its accuracy, and a sweep of a million continuous shots.
//
// Accuracy: each variant's relative error against the program's continuous
// model at a tolerance of 1e-12, as counters:
//   exit_v    the exit velocity itself, m/s
//   vel_err   of the exit velocity
//   peak_err  of the peak current
//   time_err  of the final time
//   steps     the solver's accepted steps, both phases
// The SUNDIALS shot runs at 1e-9 and at the loosest tolerance (on a grid of
// four per decade) whose exit-velocity error is no larger than the program's
// at 1e-9 (counter tol).
//
// Measured (medians of three, CPU time; two cores shared with builds, a load
// of 3 to 6, so the wall times were about twice these):
//   program's solver, 1e-9    28.9 µs  85 steps   vel_err 1.4e-9  peak_err 1.2e-10
//   SUNDIALS, 1e-9            358 µs   102 steps  vel_err 9.1e-10 peak_err 1.8e-10
//   SUNDIALS, matched         the same: 10^(−8.75) already misses by more
//   SUNDIALS, 1e-12           1.0 ms   372 steps  vel_err 7.8e-13 (the two agree)
//   the scheme at 10 ns       31.9 ms  (BM_SimulateDischarge)
// SUNDIALS' steps cost about ten times the program's (its vectors are generic
// objects, every operation a call through a table; making and freeing the
// solver is only about 8 µs of it).
//
// The million-point sweep takes minutes and runs only when asked for: its
// name holds "Long", which the run leaves out unless --benchmark_filter is
// given (--benchmark_filter=Long runs it): 56.6 s on two threads in the
// same conditions, 17 700 points a second.

#include "sundials_shot.h"

#include "core/continuous/continuous.h"
#include "core/launcher_params.h"
#include "studies/sweep.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

using quarvel::LauncherParams;

double relativeError(double value, double truth)
{
    return std::fabs(value - truth) / std::fabs(truth);
}

const quarvel::DischargeOutcome& reference()
{
    static const quarvel::DischargeOutcome outcome =
        quarvel::simulateContinuous(quarvel::defaultLauncherParams(), 1e-12);
    return outcome;
}

double odeintVelocityError(double tolerance)
{
    return relativeError(quarvel::simulateContinuous(quarvel::defaultLauncherParams(), tolerance).finalVelocity,
                         reference().finalVelocity);
}

// The loosest tolerance of 10^(−k/4), k = 16 … 52, at which the SUNDIALS
// shot's exit velocity is as accurate as the program's at 1e-9; 1e-13 when
// none is.
double matchedTolerance()
{
    static const double tolerance = [] {
        const double target = odeintVelocityError(quarvel::kDefaultTolerance);
        for (int k = 16; k <= 52; ++k) {
            const double tol = std::pow(10.0, -double(k) / 4.0);
            const auto shot = quarvel::bench::sundialsShot(quarvel::defaultLauncherParams(), tol);
            if (relativeError(shot.finalVelocity, reference().finalVelocity) <= target)
                return tol;
        }
        return 1e-13;
    }();
    return tolerance;
}

void setErrors(benchmark::State& state, double velocity, double peak, double time, double steps)
{
    const quarvel::DischargeOutcome& truth = reference();
    state.counters["exit_v"] = velocity;
    state.counters["vel_err"] = relativeError(velocity, truth.finalVelocity);
    state.counters["peak_err"] = relativeError(peak, truth.highestCurrent.value());
    state.counters["time_err"] = relativeError(time, truth.finalTime);
    state.counters["steps"] = steps;
}

// The program's continuous model, the default shot; range(0): −log10 of the
// tolerance.
void BM_ContinuousShotOdeint(benchmark::State& state)
{
    const LauncherParams params = quarvel::defaultLauncherParams();
    const double tolerance = std::pow(10.0, -double(state.range(0)));
    quarvel::DischargeOutcome outcome;
    try {
        for (auto _ : state) {
            outcome = quarvel::simulateContinuous(params, tolerance);
            benchmark::DoNotOptimize(outcome);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["tol"] = tolerance;
    setErrors(state, outcome.finalVelocity, outcome.highestCurrent.value(), outcome.finalTime,
              double(outcome.capacitorPasses + outcome.diodePasses));
}
BENCHMARK(BM_ContinuousShotOdeint)->Arg(9)->Arg(12)->Unit(benchmark::kMicrosecond);

// The SUNDIALS shot; range(0): −log10 of the tolerance, or 0 for the matched
// tolerance.
void BM_ContinuousShotSundials(benchmark::State& state)
{
    const LauncherParams params = quarvel::defaultLauncherParams();
    quarvel::bench::SundialsShot shot;
    double tolerance = 0.0;
    try {
        tolerance = state.range(0) == 0 ? matchedTolerance() : std::pow(10.0, -double(state.range(0)));
        for (auto _ : state) {
            shot = quarvel::bench::sundialsShot(params, tolerance);
            benchmark::DoNotOptimize(shot);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["tol"] = tolerance;
    setErrors(state, shot.finalVelocity, shot.highestCurrent, shot.finalTime,
              double(shot.capacitorSteps + shot.diodeSteps));
    // The losses, which the two solvers integrate the same way.
    const quarvel::DischargeOutcome& truth = reference();
    state.counters["loss_err"] = std::max(relativeError(shot.resistiveLossEnergy, truth.resistiveLossEnergy),
                                          relativeError(shot.esrLossEnergy, truth.esrLossEnergy));
}
BENCHMARK(BM_ContinuousShotSundials)->Arg(9)->Arg(0)->Arg(12)->Unit(benchmark::kMicrosecond);

// A sweep of 10^6 continuous shots, each costing what the default shot
// costs (the masses 1 to 1.001 g), on two threads.
void BM_LongContinuousSweepMillion(benchmark::State& state)
{
    const std::vector<quarvel::SweepAxis> axes{quarvel::sweepAxis(
        quarvel::launcherParamIndex(&LauncherParams::projectileMass), 1, 1.001, 1'000'000)};
    const quarvel::ModelChoice model{quarvel::ModelKind::Continuous, quarvel::kDefaultTolerance};
    for (auto _ : state) {
        std::size_t points = 0;
        const auto start = std::chrono::steady_clock::now();
        quarvel::runSweep(quarvel::defaultParamTexts(), axes, 2,
                          [&points](std::size_t, const quarvel::SweepPoint&) { ++points; }, {}, nullptr, model);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (points != 1'000'000)
            state.SkipWithError("the sweep did not run every point");
    }
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_LongContinuousSweepMillion)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    // Leave out the long benchmarks unless a filter says what to run.
    std::vector<char*> args(argv, argv + argc);
    bool filtered = false;
    for (int i = 1; i < argc; ++i)
        filtered = filtered || std::strncmp(argv[i], "--benchmark_filter", 18) == 0;
    static char skipLong[] = "--benchmark_filter=-Long";
    if (!filtered)
        args.push_back(skipLong);
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
