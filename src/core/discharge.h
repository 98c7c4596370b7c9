#pragma once

#include "core/launcher_params.h"
#include "core/tracker.h"

#include <cstdint>

namespace quarvel {

// The outcome of one shot: where the discharge left the circuit and the
// projectile, the extremes of the capacitor phase, and the energy lost.
struct DischargeOutcome {
    double finalCurrent = 0.0;          // I at the end, A
    double finalCapacitorVoltage = 0.0; // V_C at the end of the capacitor phase, V
    double finalVelocity = 0.0;         // v at the end, m/s
    double finalPosition = 0.0;         // x at the end, m
    double finalTime = 0.0;             // t at the end, s
    Tracker highestPower;               // largest V_C·I of the capacitor phase, W
    Tracker highestCurrent;             // largest I of the capacitor phase, A
    double lowestCurrent = 0.0;         // lowest I of the capacitor phase, 0 or below, A
    Tracker lowestCapacitorVoltage;     // lowest V_C of the capacitor phase, V
    double resistiveLossEnergy = 0.0;   // lost in the circuit resistance, both phases, J
    double esrLossEnergy = 0.0;         // lost in the capacitor's internal resistance, J

    // For the energy ledger, beside the figures:
    double diodeLossEnergy = 0.0;       // lost in the diode, V_d·I·Δt summed over the diode phase, J
    double inductanceGrowthEnergy = 0.0; // ½·s·v·I²·Δt summed over the capacitor phase, s = (L_max − L_min)/ℓ, J

    // For the design checks, beside the figures (plain doubles: they never stop a run):
    double capacitorAction = 0.0;     // I²·Δt summed over the capacitor phase, A²·s
    double diodeAction = 0.0;         // I²·Δt summed over the diode phase, A²·s
    double highestDiodeCurrent = 0.0; // largest I of the diode phase, A; 0 when it made no pass
    double highestCurrentRate = 0.0;  // largest (I − I of the pass before)/Δt of the capacitor phase, A/s

    // How the run went.
    std::uint64_t capacitorPasses = 0;
    std::uint64_t diodePasses = 0;

    friend bool operator==(const DischargeOutcome&, const DischargeOutcome&) = default;
};

// A shot ends when the projectile leaves the rails or the current has no
// energy left; some inputs meet neither condition (a capacitor voltage that
// settles above the diode drop with the projectile at rest, say). This bound
// on the passes of both phases together ends such a run: the default shot
// needs about 210 000 passes, one with a 0.1 ns step about 21 million.
inline constexpr std::uint64_t kDischargePassLimit = 100'000'000;

// Watches a run that may take long: asked every kObserverInterval passes how
// far the run has got (the passes so far, the simulated time in s, and the
// projectile's position x on rails of length ℓ, in m); when it answers false
// the run stops with RunCancelled.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual bool keepGoing(std::uint64_t passes, double simulatedTime, double position, double railLength) = 0;
};

inline constexpr std::uint64_t kObserverInterval = 1u << 14;

struct ShotCurves;

// A run the user stopped: not an error, nothing to report.
struct RunCancelled {};

// Steps the discharge of the capacitor bank through the rails and the
// projectile: the capacitor phase, then the diode phase, as described in
// discharge.cpp.
//
// Throws RuntimeError: InvalidArgument for a time step that is not above 0
// (before the first pass), the kind of the first failing operation, or
// RunLimit when the run needs more than passLimit passes; RunCancelled when
// the observer stops it.
//
// With curves, the run also records the shot's curves there as it steps (see
// shot_curves.h); a run that throws leaves what it recorded up to the failing
// pass. The outcome is the same bit for bit either way.
DischargeOutcome simulateDischarge(const LauncherParams& params, std::uint64_t passLimit = kDischargePassLimit,
                                   RunObserver* observer = nullptr, ShotCurves* curves = nullptr);

// Makes the first pass of the discharge alone (or, where the capacitor phase
// makes none, the start of the diode phase), with the time step of params or,
// where that is not above 0, the default one: throws the RuntimeError, by kind,
// parameter and cause, that a zero rail length, L_min, capacitance or mass, or
// an input too large, raises there; nothing else. The continuous model starts
// with it, so that such a launcher fails in both models alike.
void checkDischargeStart(const LauncherParams& params);

} // namespace quarvel
