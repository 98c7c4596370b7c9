// How well the fit to a measured shot recovers a known launcher: synthetic
// traces made by the program itself (the shot's curve subsampled to about
// 2 000 points, 2 % Gaussian noise of a fixed seed, a trigger offset of
// 3.7 µs, saved as text in µs and A and read back as a scope's file), the
// chronograph 0.5 % fast, three parameters fitted at once (inductance
// gradient, initial resistance, capacitor ESR) from 30 % off. Counters, worst
// over the seeds, for each of NLopt's derivative-free algorithms:
//   err_pct    the largest error of a fitted parameter, % of its truth
//   err_sigma  the largest error in units of its stated one sigma
//   shots      the shots a fit ran, Jacobian included
// and the time per fit. The launcher runs at a 20 ns step, its truth made
// with the same step, so that a fit takes seconds.
//
// Measured (four seeds each; two cores, shared with a build but for bobyqa's
// second run, 2.3 s a fit on the machine alone):
//   bobyqa       err_pct 1.58  err_sigma 1.98  shots 146  8.5 s a fit
//   nelder_mead  err_pct 1.58  err_sigma 2.06  shots 365  20.7 s
//   subplex      err_pct 4.65  err_sigma 3.75  shots 408  26.5 s (the budget spent)
// so the fit runs BOBYQA. The stated uncertainties are one sigma; with BOBYQA
// two of them covered every truth (the worst error 1.98 sigma).
//
// With the baseline an unknown of the fit (a constant, the default), CPU time
// of the whole process a fit, two shared cores:
//   bobyqa                err_pct 1.84  err_sigma 3.52  shots 123  1.69 s (was 2.15 s)
//   bobyqa_no_baseline    err_pct 1.58  err_sigma 1.81  shots 159  2.16 s
//   bobyqa_bench_mixture  err_pct 2.44  err_sigma 1.48  shots 125  1.73 s (linear baseline)
// The 3.5 sigmas are seed 4's initial resistance: that trace's noise holds a
// baseline of −113 A (2.8 of its sigmas, which the fit finds), and the
// resistance trades against the baseline when, as here, the record has
// hardly a sample before the trigger. Over 40 seeds the resistance's errors
// have an RMS of 1.13 sigmas (0.97 without seed 4), the ESR's 0.95.

#include "core/continuous/continuous.h"
#include "studies/trace_file.h"
#include "studies/trace_fit.h"

#include "support/synthetic_trace.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace quarvel;


void fitRecovery(benchmark::State& state, FitMethod method, const support::SyntheticSettings& artefacts,
                 FitBaseline baseline)
{
    ParamTexts truth = defaultParamTexts();
    const std::size_t fitted[] = {launcherParamIndex(&LauncherParams::inductanceGradient),
                                  launcherParamIndex(&LauncherParams::initialResistance), launcherParamIndex(&LauncherParams::capacitorEsr)};
    const double truthValues[] = {0.5, 1.4, 1.2};
    const char* startTexts[] = {"0.65", "0.98", "1.56"};
    for (std::size_t k = 0; k < 3; ++k)
        truth[fitted[k]] = formatShortest(truthValues[k]);
    truth[launcherParamIndex(&LauncherParams::timeStep)] = "20";

    double worstError = 0.0, worstSigmas = 0.0, shots = 0.0, fits = 0.0;
    std::uint32_t seed = 1;
    for (auto _ : state) {
        support::SyntheticSettings synthetic = artefacts;
        synthetic.offset = 3.7e-6;
        synthetic.seed = seed++;
        const support::SyntheticShot shot = support::synthesizeShot(truth, synthetic);
        const Trace trace = support::traceOf(shot);
        FitSettings settings;
        settings.start = truth;
        for (std::size_t k = 0; k < 3; ++k)
            settings.start[fitted[k]] = startTexts[k];
        settings.fitted.assign(std::begin(fitted), std::end(fitted));
        settings.velocity = shot.velocity * 1.005;
        settings.threads = 2;
        settings.method = method;
        settings.baseline = baseline;
        const FitResult result = fitTrace(trace, settings);
        for (std::size_t k = 0; k < 3; ++k) {
            const double error = std::abs(result.params[k].value - truthValues[k]);
            worstError = std::max(worstError, 100.0 * error / truthValues[k]);
            worstSigmas = std::max(worstSigmas, error / result.params[k].sigma);
        }
        shots += double(result.shots);
        fits += 1.0;
    }
    state.counters["err_pct"] = worstError;
    state.counters["err_sigma"] = worstSigmas;
    state.counters["shots"] = shots / fits;
}

BENCHMARK_CAPTURE(fitRecovery, bobyqa, FitMethod::Bobyqa, support::SyntheticSettings{}, FitBaseline::Constant)
    ->Iterations(4)->Unit(benchmark::kSecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(fitRecovery, bobyqa_no_baseline, FitMethod::Bobyqa, support::SyntheticSettings{}, FitBaseline::None)
    ->Iterations(4)->Unit(benchmark::kSecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(fitRecovery, bobyqa_bench_mixture, FitMethod::Bobyqa, support::benchMixture(), FitBaseline::Linear)
    ->Iterations(4)->Unit(benchmark::kSecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(fitRecovery, nelder_mead, FitMethod::NelderMead, support::SyntheticSettings{}, FitBaseline::Constant)
    ->Iterations(4)->Unit(benchmark::kSecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(fitRecovery, subplex, FitMethod::Subplex, support::SyntheticSettings{}, FitBaseline::Constant)
    ->Iterations(4)->Unit(benchmark::kSecond)->MeasureProcessCPUTime();

// The three sample traces of tests/data/traces (one launcher, its truth
// known), each fitted once in each model from 30 % off, three parameters, at
// the default 10 ns step for the scheme. range(0): 0 the scheme, 1 the
// continuous model at its default tolerance. The process's CPU time of the
// three fits is what the two are compared by; counters: the largest error of
// a fitted parameter over the three, % of its truth, and the shots a fit ran.
// Measured (medians of three, two shared cores): the scheme 11.1 s of CPU,
// err_pct 3.46, 123 shots a fit; the continuous model 0.034 s, err_pct 3.46,
// 121 shots.
void BM_FitSampleTracesInModel(benchmark::State& state)
{
    struct Sample {
        const char* file;
        TraceColumns columns;
    };
    const Sample samples[] = {{"shunt-two-headers.csv", {1, 2, 1.0, 10000.0}},
                              {"rogowski-five-columns.csv", {4, 5, 1.0, 1000.0}},
                              {"amperes-microseconds.txt", {1, 2, 1e-6, 1.0}}};
    const std::size_t fitted[] = {launcherParamIndex(&LauncherParams::inductanceGradient),
                                  launcherParamIndex(&LauncherParams::initialResistance),
                                  launcherParamIndex(&LauncherParams::capacitorEsr)};
    const double truthValues[] = {0.5, 1.4, 1.2};
    const char* startTexts[] = {"0.65", "0.98", "1.56"};
    std::vector<Trace> traces;
    for (const Sample& sample : samples)
        traces.push_back(readTraceFile(std::string(QUARVEL_TRACES) + "/" + sample.file, sample.columns));
    FitSettings settings;
    settings.start = defaultParamTexts();
    for (std::size_t k = 0; k < 3; ++k)
        settings.start[fitted[k]] = startTexts[k];
    settings.fitted.assign(std::begin(fitted), std::end(fitted));
    settings.velocity = 119.23;
    settings.threads = 2;
    settings.model = state.range(0) == 0 ? ModelChoice{} : ModelChoice{ModelKind::Continuous, kDefaultTolerance};
    state.SetLabel(state.range(0) == 0 ? "scheme" : "continuous");
    double worstError = 0.0, shots = 0.0;
    for (auto _ : state) {
        for (const Trace& trace : traces) {
            const FitResult result = fitTrace(trace, settings);
            for (std::size_t k = 0; k < 3; ++k)
                worstError = std::max(worstError, 100.0 * std::abs(result.params[k].value - truthValues[k]) /
                                                      truthValues[k]);
            shots += double(result.shots);
        }
    }
    state.counters["err_pct"] = worstError;
    state.counters["shots"] = shots / double(std::size(samples));
}
BENCHMARK(BM_FitSampleTracesInModel)->Arg(0)->Arg(1)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kSecond);

} // namespace
