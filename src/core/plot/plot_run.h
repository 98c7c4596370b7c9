#pragma once

#include "core/discharge.h"
#include "core/launcher_params.h"
#include "platform/checked.h"

#include <cstdint>
#include <functional>
#include <string>

namespace quarvel {

// What a plot run reads of the main window: the thirteen texts in the read
// order, converted as for a shot, except that the time step becomes the
// plot's own, timeStep ÷ 200 000 000 s (five times the shot's step), and that
// the charge voltage and the initial velocity stay text until their first use.
struct PlotInputs {
    LauncherParams params; // chargeVoltage and initialVelocity are not set
    std::string chargeVoltage;
    std::string initialVelocity;
};

// The typed time step (ns) divided by this is the plot's step in seconds.
inline constexpr double kPlotStepDivisor = 2e8;

// Reads the inputs of a plot run in the read order. A text that is not a
// number raises the conversion error naming its parameter; a time step that
// is not above 0 is refused at once, since the run would never end.
PlotInputs plotInputsFromTexts(const ParamTextOf& textOf);

enum class PlotPhase { Capacitor, Diode };

// The state after one step of a plot run: the time and the projectile after
// the step's motion, the current the step used, and the capacitor voltage
// (which the diode phase leaves as the capacitor phase left it).
struct PlotStep {
    PlotPhase phase;
    double t;  // s
    double I;  // A
    double Vc; // V
    double v;  // m/s
    double x;  // m
};

// What receives a plot run's steps: true to go on, false to end the run
// there (not an error; a run stepped again up to where it was drawn, say).
using PlotStepSink = std::function<bool(const PlotStep&)>;

// The phase's name in data files: "capacitor" or "diode".
const char* phaseName(PlotPhase phase);

// Steps the discharge as the curve plots do, handing each step's state to
// onStep as it goes: the model of the shot without its stages, with the
// plot's step Δt_p.
//
// Capacitor phase, while V_C ≥ −V_d and x ≤ ℓ, from I = 0, Q = C·V_0, U = 0:
//     I += Δt_p·U/L(x);  Q −= I·Δt_p;  V_C = Q/C;  U = V_C − R_C·I − R(x)·I − ½·L'·v·I;
//     then the projectile moves one step Δt_p.
// Diode phase, while x ≤ ℓ and E_L > 0, from E_L = ½·L(x)·I²:
//     I = √(2·E_L/L(x));  E_L −= (R(x)·I + V_d + ½·L'·v·I)·I·Δt_p;  then the move.
//
// The initial velocity is converted where the first step needs it (so a bad
// text fails there, after whatever the caller drew before the run). Throws
// RuntimeError at the first failing step, RunLimit past passLimit steps, and
// RunCancelled when the observer stops the run.
void runPlotSteps(const PlotInputs& inputs, double chargeVoltage, const PlotStepSink& onStep,
                  std::uint64_t passLimit = kDischargePassLimit, RunObserver* observer = nullptr);

} // namespace quarvel
