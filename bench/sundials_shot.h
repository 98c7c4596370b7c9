#pragma once

// The continuous model's shot solved by SUNDIALS' ARKODE instead: the
// explicit Dormand–Prince 5(4) table of ERKStep, the phase ends found by its
// root finder. Kept in the benchmarks only, to measure the two solvers on the
// same equations; the program itself does not use it.

#include "core/launcher_params.h"

#include <cstdint>

namespace quarvel::bench {

// The figures the two solvers are compared by.
struct SundialsShot {
    double finalVelocity = 0.0;       // m/s
    double finalPosition = 0.0;       // m
    double finalTime = 0.0;           // s
    double highestCurrent = 0.0;      // largest I of the capacitor phase, A
    double resistiveLossEnergy = 0.0; // ∫R(x)·I², both phases, J
    double esrLossEnergy = 0.0;       // ∫R_C·I², capacitor phase, J
    double diodeLossEnergy = 0.0;     // ∫V_d·I, diode phase, J
    std::uint64_t capacitorSteps = 0; // accepted steps of each phase
    std::uint64_t diodeSteps = 0;
};

// The shot of params to the relative and absolute tolerance `tolerance` on
// the state scaled to O(1). Throws std::runtime_error naming the SUNDIALS
// call that failed and its return code.
SundialsShot sundialsShot(const LauncherParams& params, double tolerance);

} // namespace quarvel::bench
