#pragma once

// Fitting the launcher's model to a measured shot: the parameters named, and
// the trigger's time offset, that bring the model's current closest to a
// measured current trace, with their one-sigma uncertainties, and whether the
// answer can be trusted.
//
// What the model is compared with. The model's current is the shot's own
// curve (its stepping, curves recorded) read at each sample's time less the
// offset, t_model = t_trace − offset, linearly between the curve's samples,
// 0 before the shot starts. A Rogowski coil's integrator droops: with its
// time constant τ given, the model's current passes through the same
// first-order high-pass, y' = x' − y/τ, solved exactly for a current linear
// between the curve's samples, before it is compared. The reading's
// baseline, a constant (the default) or a constant and a slope over the
// record, is an unknown of the fit: for every shot it is the baseline that
// best matches the reading to the model, which the samples before the trigger
// and after the current has died away settle. What is compared is the
// reading itself; nothing is done to the measured samples.
//
// Which samples count. Samples the scope clipped (Trace::clipped) are left
// out. When the model's projectile leaves the rails, the model knows nothing
// of the current after that (on a bench it goes on through the muzzle's arc):
// the samples after the model's exit are left out, the one straddling the exit
// in part, so that the count moves smoothly with the parameters, and the sum
// is scaled to the samples the trace offers, so that an earlier exit gains
// nothing by dropping samples. Samples that the model misses by far more than
// the noise (the spikes of the switch closing, say) weigh in the search only
// linearly (Huber's loss, beyond kHuberNoises times the trace's noise) and are
// left out of the uncertainties and the residual.
//
// The search. With a chronograph's exit velocity the sum also holds one more
// residual, ((v_model − v_measured) / σ_v) · σ_I, the velocity's misfit in
// units of its own uncertainty scaled by the trace's noise σ_I, so that both
// weigh as measurements. The sum is minimised by NLopt's BOBYQA in scaled
// coordinates: each parameter as log(value / start) / log(range) within ±1
// (start / range to start × range; range 10 by default), the offset in units
// of kOffsetScale around an estimate from where the currents first rise.
// (Measured on the synthetic recovery case in bench/fit_bench.cpp, three
// parameters from 30 % off, four noise seeds: BOBYQA came within 1.6 % of the
// truth in 146 shots a fit; Nelder–Mead as close in 365; Subplex used the
// whole budget of 400 and stayed 4.6 % off.) A shot of the search may run at
// most FitSettings::passFactor (10) times the starting shot's passes, one past
// it counts as failed: the corners of the search box can make shots that
// would otherwise run to the discharge's pass limit. (The slowest shot of a
// fit that converges ran 1.2 to 1.4 times the start's passes on the synthetic
// bench traces; a constant current's trace took 26 s of CPU with 10 times,
// 44 s with 20, 4.6 minutes with 100.)
//
// The uncertainties. At the optimum the Jacobian of the model's readings is
// taken by central differences, its shots spread over threads a shot at a time
// (runInParts, studies/batch.h: each records its curves, so none shares lanes); the
// baseline's columns are exact. The covariance is (J̃ᵀJ̃)⁻¹, the current's rows
// of J divided by s·√κ and the velocity's by σ_v: s² = RSS/(n − p) is the
// residuals' variance, and κ = 1 + 2·Σρ_k (ρ_k the residuals' autocorrelation
// at lag k, summed while positive) counts the samples that one independent
// sample is worth when the noise is correlated from sample to sample (an
// oversampled record): n/κ samples are independent, and the sigmas widen by
// √κ. A misfit the model cannot follow is correlated too, and widens them as
// well.
//
// Whether the answer is adopted. A parameter whose one-sigma uncertainty is
// above kUndeterminedShare of its value is not determined by the data and
// keeps its starting text; the inductance gradient moves the current only a
// little, so without a measured velocity it is never adopted. No value at all
// is adopted (FitResult::adopted false, the reasons in FitResult::refusals)
// when a fitted value or the offset ends on (or within kBoundTolerance of) its
// search bound, when the residual's RMS is more than kRefusedNoises times the
// noise or above the measured peak, when the model's exit velocity misses the
// measured one by more than kVelocityMissSigmas of its sigmas, or when no
// parameter is determined. Above kHonestNoises times the noise, the model
// does not explain the trace and the sigmas are not to be trusted: a warning.
// The noise these compare with is the trace's own, from the second
// differences of the residuals at the shortest lag over which the noise has
// lost its correlation (for white noise the lag of one sample, as traceNoise).

#include "core/continuous/continuous.h"
#include "core/launcher_params.h"
#include "studies/search_status.h"
#include "studies/trace_file.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarvel {

// The NLopt algorithm that minimises the sum of squares.
enum class FitMethod { Bobyqa, NelderMead, Subplex };

// The reading's baseline the fit adds to the model's current: none, a
// constant, or a constant and a slope over the record.
enum class FitBaseline { None, Constant, Linear };

struct FitSettings {
    ParamTexts start;                // the texts: the fitted ones' starting values, the others' values
    std::vector<std::size_t> fitted; // places in launcherParamTable, at least one
    std::optional<double> velocity;  // measured exit velocity, m/s
    double velocityShare = kDefaultVelocityShare; // σ_v as a share of the velocity
    std::size_t budget = kDefaultFitBudget;       // shots at most for the search
    unsigned threads = 1;
    FitMethod method = FitMethod::Bobyqa;
    FitBaseline baseline = FitBaseline::Constant;
    std::optional<double> rogowskiDroop; // the integrator's time constant τ, s, where the probe droops
    double range = kDefaultFitRange;     // each fitted value is sought within start / range to start × range
    std::uint64_t passFactor = kDefaultPassFactor; // a shot of the search runs at most this × the start's passes
    ModelChoice model;                             // the model the shots are solved in

    static constexpr double kDefaultVelocityShare = 0.01;
    static constexpr std::size_t kDefaultFitBudget = 400;
    static constexpr double kDefaultFitRange = 10.0;
    static constexpr std::uint64_t kDefaultPassFactor = 10;
};

// The search ranges a fit accepts: above 1, at most this.
inline constexpr double kMaxFitRange = 1e6;

// A measured velocity above this is refused: ten times beyond the fastest
// rail launchers built, m/s.
inline constexpr double kMaxMeasuredVelocity = 1e5;

// A parameter is undetermined when its one-sigma uncertainty is above this
// share of its value.
inline constexpr double kUndeterminedShare = 0.05;

// The offset's unit in the scaled coordinates, s, and its search range about
// the estimate, in that unit (±20 µs).
inline constexpr double kOffsetScale = 1e-5;
inline constexpr double kOffsetRange = 2.0;

// A value this close to its search bound, as a share of the scaled range
// (log(value / start) / log(range)), is on the bound.
inline constexpr double kBoundTolerance = 0.005;

// Residuals beyond this many times the trace's noise weigh only linearly.
inline constexpr double kHuberNoises = 8.0;

// The residual's RMS against the noise: above kHonestNoises times it, a
// warning; above kRefusedNoises times, nothing is adopted.
inline constexpr double kHonestNoises = 1.1;
inline constexpr double kRefusedNoises = 3.0;

// The model's velocity may miss the measured one by this many of its sigmas.
inline constexpr double kVelocityMissSigmas = 5.0;

struct FittedParam {
    std::size_t param = 0; // place in launcherParamTable
    double value = 0.0;    // display unit
    double sigma = 0.0;    // one sigma, display unit; infinite when JᵀJ is singular
    bool determined = true; // the sigma is small enough, and the data can tell it at all
    bool adopted = false;   // written into FitResult::texts
    int bound = 0;          // −1 on the lower search bound, +1 on the upper, 0 inside
    double lower = 0.0;     // the search bounds, display unit
    double upper = 0.0;
};

// Why no fitted value is adopted.
struct FitRefusal {
    enum class Kind {
        OnBound,          // a fitted value on its search bound (param, and FittedParam::bound)
        OffsetOnBound,    // the offset on the end of its search range
        ResidualOverNoise, // the residual's RMS more than kRefusedNoises times the noise
        ResidualOverPeak, // the residual's RMS above the measured peak
        VelocityMissed,   // the model's velocity more than kVelocityMissSigmas sigmas off
        NothingDetermined, // no parameter determined
    };
    Kind kind = Kind::NothingDetermined;
    std::size_t param = 0; // for OnBound, place in launcherParamTable
};

struct FitResult {
    ParamTexts texts; // the start's texts with each adopted value as formatShortest
    std::vector<FittedParam> params;
    bool adopted = false;                // the fit's values are to be used (those determined)
    std::vector<FitRefusal> refusals;    // why not, when not
    double offset = 0.0;      // s
    double offsetSigma = 0.0; // s
    bool offsetOnBound = false;
    FitBaseline baseline = FitBaseline::None;
    double baselineOffset = 0.0; // A, the baseline at the trace's first sample
    double baselineOffsetSigma = 0.0;
    double baselineSlope = 0.0; // A/s
    double baselineSlopeSigma = 0.0;
    double residualRms = 0.0;  // A, of the current residuals used
    double measuredPeak = 0.0; // A, the largest |I| of the trace
    double noise = 0.0;        // σ_I, A, the trace's noise from its second differences (traceNoise)
    double residualNoise = 0.0; // A, the noise the residual is compared with (see the header)
    double samplesPerIndependent = 1.0; // κ: the noise's correlation, in samples
    double modelVelocity = 0.0; // exit velocity of the fitted model, m/s
    double velocitySigma = 0.0; // σ_v of the measured velocity, m/s; 0 without one
    double modelPeak = 0.0;    // A, of the launcher's current
    bool modelExited = false;  // the model's projectile leaves the rails with the current flowing
    double exitTime = 0.0;     // s, trace time of the model's exit (or end)
    // The correlation of the fitted parameters' errors, row by row (p × p, in
    // the order of params); empty when JᵀJ is singular. Circuit resistance and
    // ESR separate only because the ESR drops out in the diode phase, so
    // their correlation is strong.
    std::vector<double> correlation;
    // The fitted model as the probe reads it (drooped, baseline added) at each
    // sample of the trace, A; and whether each sample counted (0 where left
    // out: clipped, after the model's exit, or an outlier).
    std::vector<double> modelCurrents;
    std::vector<unsigned char> used;
    std::size_t samplesUsed = 0;
    std::size_t samplesClipped = 0;
    std::size_t samplesAfterExit = 0;
    std::size_t samplesOutliers = 0;
    std::size_t shots = 0;       // shots run, Jacobian included
    std::size_t failedShots = 0; // shots of the search that failed (past the pass budget, say)
    std::uint64_t passBudget = 0; // passes a shot of the search may run
    std::uint64_t mostPasses = 0; // the most passes a shot of the search ran
    // How the search ended: its last run of BOBYQA (the answer's), converged,
    // at FitSettings::budget, or given up by NLopt with its reason.
    SearchStatus search;
    bool cancelled = false;
};

// Told after each shot of the fit: the shots run so far and the smallest RMS
// of the current residuals so far, A.
using FitProgress = std::function<void(std::size_t shots, double bestRms)>;

// The trace's noise estimated from its second differences: sqrt(mean(d²)/6),
// d = I[i+1] − 2·I[i] + I[i−1], leaving out the differences that touch a
// clipped sample and, so that spikes do not count as noise, those beyond five
// times the estimate (repeated until none is).
double traceNoise(const Trace& trace);

// Fits the model to the trace. Throws RuntimeError (InvalidArgument) for
// settings it cannot run (nothing fitted, a starting value not above 0,
// fewer samples than unknowns, a velocity not above 0 or above
// kMaxMeasuredVelocity, a range not above 1 or above kMaxFitRange, a droop not
// above 0), the conversion error of a text that is not a number, and the
// error of a starting shot that fails. Setting *cancel ends the search within
// a fraction of a second: the result holds the starting texts, marked
// cancelled, and the fit never throws for that.
FitResult fitTrace(const Trace& trace, const FitSettings& settings, const std::atomic<bool>* cancel = nullptr,
                   const FitProgress& progress = {});

// The pieces of the uncertainties, for their tests.
namespace fitdetail {

// The offset's step for its central difference, in units of kOffsetScale.
inline constexpr double kOffsetStep = 0.01;

// The offset's column of the Jacobian, per kOffsetScale: the central
// difference of the readings modelAt(offset ± kOffsetStep · kOffsetScale),
// sample by sample.
std::vector<double> offsetColumn(const std::function<std::vector<double>(double offset)>& modelAt, double offset);

// The covariance of a least-squares fit's unknowns, (J̃ᵀJ̃)⁻¹, J given column
// by column (each unknown in its own unit), its first scaledRows rows divided
// by rowScale (s·√κ) and the rest taken as they are (already divided by their
// own sigma): p × p row by row, empty when J̃ᵀJ̃ is singular or not finite.
std::vector<double> leastSquaresCovariance(const std::vector<std::vector<double>>& columns, std::size_t scaledRows,
                                           double rowScale);

} // namespace fitdetail

} // namespace quarvel
