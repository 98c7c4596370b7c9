#pragma once

// Whether a shot's time step is fine enough for its circuit.
//
// The shot steps the discharge with a fixed step Δt, and its error grows in
// proportion to Δt: the default launcher's exit velocity is 0.02 % low with
// its 10 ns step, 2.3 % low with 1 µs, and meaningless (ten times too high)
// with 100 µs. How fine is fine enough depends on the circuit, through the two
// time scales below; a step within both bounds keeps the exit velocity within
// about 1 % of the converged value.

#include "core/launcher_params.h"

#include <optional>
#include <string>

namespace quarvel {

// The time scales of the circuit, in s; a scale the parameters do not give
// (a product or a resistance not above 0, a value beyond a double) is unset.
struct CircuitTimeScales {
    std::optional<double> oscillation; // √(L_min·C): the capacitor phase rings with period 2π·√(L_min·C)
    std::optional<double> decay;       // L_min/(R_C + max(R_0, R_max)): the current's shortest decay time
};

// The scales of a launcher: √(L_min·C) and L_min/(R_C + max(R_0, R_max)),
// with the smallest inductance and the largest resistance, so the shortest.
CircuitTimeScales circuitTimeScales(const LauncherParams& params);

// Measured on a dozen designs (under- and overdamped, 0.1 to 2 µH, 200 µF
// to 1 F, 3 mΩ to 0.5 Ω in all), the exit velocity's error is about
// 2.5·Δt/√(L_min·C) at worst while Δt/√(L_min·C) is small; and a step
// beyond about 2·L_min/R makes the current swing from step to step.
inline constexpr double kStepsPerOscillation = 300.0; // Δt ≤ √(L_min·C)/300: error below about 0.8 %
inline constexpr double kStepsPerDecay = 2.0;        // Δt ≤ (L_min/R)/2: error below about 0.2 %

// The largest step that keeps the figures trustworthy, s:
//     min(√(L_min·C)/300, (L_min/R)/2) over the scales that are set;
// unset when neither is.
std::optional<double> largestTrustworthyStep(const LauncherParams& params);

// For a step above largestTrustworthyStep: one line for the user (Chinese)
// with the step, the time scale it fails to resolve and a step that would be
// trustworthy (in ns, of one significant digit, within the bound as typed).
// Nothing for a fine enough step, or a step not above 0 (which the shot
// refuses anyway).
std::optional<std::string> coarseStepWarning(const LauncherParams& params);

// The largest step of one significant digit in ns ("400", "0.3") that is
// within `largest` (s) once converted as a typed step is: the text read and
// divided by 10^9.
std::string oneDigitStepWithin(double largest);

} // namespace quarvel
