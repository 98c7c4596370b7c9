#pragma once

// Fitting the launcher's model to a measured shot: the parameters named, and
// the trigger's time offset, that bring the model's current closest to a
// measured current trace in the least-squares sense, with their one-sigma
// uncertainties.
//
// The model's current is the shot's own curve (its stepping, curves recorded)
// read at each sample's time less the offset, t_model = t_trace − offset,
// linearly between the curve's samples, 0 before the shot starts and after it
// ends. With a chronograph's exit velocity the sum also holds one more
// residual, ((v_model − v_measured) / σ_v) · σ_I, the velocity's misfit in
// units of its own uncertainty scaled by the trace's noise σ_I (estimated
// from the trace's second differences), so that both weigh as measurements.
//
// The sum of squares is minimised by NLopt's BOBYQA in scaled coordinates:
// each parameter as log10(value / start) within ±1 (0.1× to 10× its starting
// value), the offset in units of kOffsetScale around an estimate from where
// the currents first rise. (Measured on the synthetic recovery case in
// bench/fit_bench.cpp, three parameters from 30 % off, four noise seeds:
// BOBYQA came within 1.6 % of the truth in 146 shots a fit; Nelder–Mead as
// close in 365; Subplex used the whole budget of 400 and stayed 4.6 % off.)
// At the optimum the
// Jacobian of the residuals is taken by central differences, its shots run
// side by side in threads; the covariance is s²·(JᵀJ)⁻¹ with s² = RSS/(n − p).
//
// A parameter whose one-sigma uncertainty is above kUndeterminedShare of its
// value is not determined by the data: it is reported as such and keeps its
// starting text in the fitted design. The inductance gradient moves the
// current only a little, so without a measured velocity it usually ends so.

#include "core/launcher_params.h"
#include "core/trace_file.h"

#include <atomic>
#include <cstddef>
#include <optional>
#include <vector>

namespace quarvel {

// The NLopt algorithm that minimises the sum of squares.
enum class FitMethod { Bobyqa, NelderMead, Subplex };

struct FitSettings {
    ParamTexts start;                // the texts: the fitted ones' starting values, the others' values
    std::vector<std::size_t> fitted; // places in launcherParamTable, at least one
    std::optional<double> velocity;  // measured exit velocity, m/s
    double velocityShare = kDefaultVelocityShare; // σ_v as a share of the velocity
    std::size_t budget = kDefaultFitBudget;       // shots at most for the search
    unsigned threads = 1;
    FitMethod method = FitMethod::Bobyqa;

    static constexpr double kDefaultVelocityShare = 0.01;
    static constexpr std::size_t kDefaultFitBudget = 400;
};

// A parameter is undetermined when its one-sigma uncertainty is above this
// share of its value.
inline constexpr double kUndeterminedShare = 0.05;

// The offset's unit in the scaled coordinates, s.
inline constexpr double kOffsetScale = 1e-5;

struct FittedParam {
    std::size_t param = 0; // place in launcherParamTable
    double value = 0.0;    // display unit
    double sigma = 0.0;    // one sigma, display unit; infinite when JᵀJ is singular
    bool determined = true;
};

struct FitResult {
    ParamTexts texts; // the start's texts with each determined fitted value as formatShortest
    std::vector<FittedParam> params;
    double offset = 0.0;      // s
    double offsetSigma = 0.0; // s
    double residualRms = 0.0; // A, of the current residuals
    double measuredPeak = 0.0; // A, the largest |I| of the trace
    double noise = 0.0;        // σ_I, A, estimated from the trace
    double modelVelocity = 0.0; // exit velocity of the fitted model, m/s
    double modelPeak = 0.0;    // A
    // The correlation of the fitted parameters' errors, row by row (p × p, in
    // the order of params); empty when JᵀJ is singular. Circuit resistance and
    // ESR separate only because the ESR drops out in the diode phase, so
    // their correlation is strong.
    std::vector<double> correlation;
    std::vector<double> modelCurrents; // A, the fitted model's current at each sample of the trace
    std::size_t shots = 0;     // shots run, Jacobian included
    bool cancelled = false;
};

// The trace's noise estimated from its second differences: sqrt(mean(d²)/6),
// d = I[i+1] − 2·I[i] + I[i−1].
double traceNoise(const Trace& trace);

// Fits the model to the trace. Throws RuntimeError (InvalidArgument) for
// settings it cannot run (nothing fitted, a starting value not above 0, a
// fewer samples than unknowns), the conversion error of a text that is not a
// number, and the error of a starting shot that fails. Setting *cancel ends
// the search within a fraction of a second with what it has, marked cancelled.
FitResult fitTrace(const Trace& trace, const FitSettings& settings, const std::atomic<bool>* cancel = nullptr);

} // namespace quarvel
