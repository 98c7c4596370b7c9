#pragma once

// The likely cause of a fault in a run's first pass: a parameter whose value
// 0 is a divisor.

#include "core/launcher_params.h"
#include "platform/runtime_error.h"

#include <cstdint>
#include <span>
#include <string>

namespace quarvel {

enum class RunPhase { Capacitor, Diode };

// Where a division by a zero divisor stopped a run in the first pass of its
// capacitor phase, or at the start of its diode phase, names the parameter
// that is that divisor. The parameters are constant, so the first division by
// one of them that is 0 is the first division to fail; in the order a first
// capacitor pass divides: ℓ (in L(x) and R(x)), L(0) = L_min, C (in V_C = Q/C)
// and m (in F/m). The diode phase starts with ½·L(x)·I², dividing by ℓ only.
// Any other fault is left as it is.
inline void addZeroParameterCause(RuntimeError& error, const LauncherParams& p, RunPhase phase, std::uint64_t pass)
{
    if (!error.zeroDivisor())
        return;
    double LauncherParams::* const capacitorOrder[] = {&LauncherParams::railLength, &LauncherParams::minInductance,
                                                       &LauncherParams::capacitance, &LauncherParams::projectileMass};
    double LauncherParams::* const diodeStart[] = {&LauncherParams::railLength};
    std::span<double LauncherParams::* const> order;
    if (phase == RunPhase::Capacitor && pass == 1)
        order = capacitorOrder;
    else if (phase == RunPhase::Diode && pass == 0)
        order = diodeStart;
    for (double LauncherParams::* const field : order) {
        if (p.*field == 0.0) {
            const LauncherParamInfo& info = launcherParamInfo(field);
            error.setParam(launcherParamIndex(info), std::string(info.label));
            error.setCause("“" + std::string(info.label) + "”为 0");
            return;
        }
    }
}

} // namespace quarvel
