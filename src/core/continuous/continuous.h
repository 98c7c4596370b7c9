#pragma once

// The launcher without the time step: the same circuit and projectile as the
// stepped discharge (discharge.h), solved as the continuous equations that the
// stepping approaches as its step goes to 0.
//
// Capacitor phase, state (I, Q, v, x):
//     L(x)·dI/dt = Q/C − (R_C + R(x))·I − ½·L'·v·I;   dQ/dt = −I;
//     dv/dt = ½·L'·I²/m;   dx/dt = v;
// until V_C = Q/C falls below −V_d or x passes ℓ. Diode phase, the capacitor
// out: the inductor energy E_L = ½·L(x)·I² falls as
//     dE_L/dt = −(R(x)·I + V_d + ½·L'·v·I)·I,
// with the same motion, until E_L is spent or x passes ℓ. The losses are the
// integrals of R(x)·I², R_C·I² (capacitor phase) and V_d·I (diode phase); the
// extremes of the capacitor phase are those of the continuous curves, found
// on the solver's dense output rather than at its steps.
//
// The solver is an adaptive Dormand–Prince 5(4) with error control on the
// state scaled by the launcher's own sizes (the charge C·V_0, the current
// V_0·√(C/L_min), the rail length, the speed the whole stored energy would
// give), each crossing that ends a phase or marks an extreme located on its
// interpolant.

#include "core/discharge.h"
#include "core/launcher_params.h"

#include <cstdint>

namespace quarvel {

// The two ways to solve a shot.
enum class ModelKind {
    Scheme,     // the stepping of the solve button, with the design's time step
    Continuous, // the continuous equations, adaptive, to a tolerance
};

// The continuous model's default relative tolerance.
inline constexpr double kDefaultTolerance = 1e-9;

// A model and, for the continuous one, its tolerance.
struct ModelChoice {
    ModelKind kind = ModelKind::Scheme;
    double tolerance = kDefaultTolerance; // relative, in (0, 1); the scheme ignores it

    bool continuous() const { return kind == ModelKind::Continuous; }
    friend bool operator==(const ModelChoice&, const ModelChoice&) = default;
};

// A run of the continuous model may take at most this many solver steps (the
// default shot takes under a hundred, a slow 30 ms shot several hundred; a
// circuit whose current decays a million times faster than the capacitor
// discharges needs steps that short throughout) ...
inline constexpr std::uint64_t kContinuousStepLimit = 1'000'000;
// ... and simulate at most this long, s: a capacitor discharge is over in
// milliseconds; a run that has not ended after an hour never will.
inline constexpr double kContinuousTimeLimit = 3600.0;

// Solves the shot of params in the continuous model to a relative tolerance
// (the time step of params is not used). The outcome's fields mean what the
// stepped discharge's mean; capacitorPasses and diodePasses count the
// solver's accepted steps in each phase.
//
// Throws RuntimeError: the same error, by kind and parameter, that the
// stepped discharge meets in its first pass (a zero mass, capacitance, rail
// length or L_min; a result too large for a double); Overflow when the state
// leaves the range of a double later; RunLimit when the run passes its bound
// of steps or of simulated time without meeting its end conditions, or when
// no step can meet the tolerance; InvalidArgument for a tolerance outside
// (0, 1). RunCancelled when the observer stops it (asked after every
// kObserverInterval / 64 steps).
//
// With curves, the run records the shot's curves there: the state before the
// run, several points within each step from the dense output, the highest
// current and the end of each phase. stepLimit bounds the solver's steps.
DischargeOutcome simulateContinuous(const LauncherParams& params, double tolerance = kDefaultTolerance,
                                    RunObserver* observer = nullptr, ShotCurves* curves = nullptr,
                                    std::uint64_t stepLimit = kContinuousStepLimit);

// The shot's discharge in the chosen model: simulateDischarge for the scheme
// (with its pass limit), simulateContinuous for the continuous model.
DischargeOutcome simulateInModel(const LauncherParams& params, const ModelChoice& model,
                                 std::uint64_t passLimit = kDischargePassLimit, RunObserver* observer = nullptr,
                                 ShotCurves* curves = nullptr);

// Refuses a tolerance outside (0, 1) (InvalidArgument), as the options and
// windows that take one do.
void refuseBadTolerance(double tolerance);

} // namespace quarvel
