#pragma once

// A whole shot, as the solve button and the command line run it: the thirteen
// texts read in order, the discharge stepped, the eighteen figures made one by
// one. The studies take the same steps, with the discharges of a batch of
// designs stepped side by side (studies/batch.h).

#include "core/continuous/continuous.h"
#include "core/discharge.h"
#include "core/launcher_params.h"
#include "core/shot_result.h"

#include <functional>

namespace quarvel {

// What a shot computed besides its figures.
struct ShotRun {
    LauncherParams params;
    DischargeOutcome outcome;
};

// The shot of parameters already read: the discharge, then each figure's
// text handed to sink the moment it is made (the charge voltage and the
// capacitance as their texts give them, for the two figures that convert
// them again). Throws RuntimeError at the first failing step, or RunCancelled
// when the observer stops the run. With curves, the discharge records the
// shot's curves there as it steps (see simulateDischarge). The discharge is
// solved in the model chosen (the stepping by default; see continuous.h).
ShotRun runShot(const LauncherParams& params, const BankTexts& bank, const FigureSink& sink,
                RunObserver* observer = nullptr, ShotCurves* curves = nullptr, const ModelChoice& model = {});

// The shot of the thirteen texts, each read (and converted) in the read
// order before the discharge starts.
ShotRun runShot(const ParamTextOf& textOf, const FigureSink& sink, RunObserver* observer = nullptr,
                ShotCurves* curves = nullptr, const ModelChoice& model = {});

// The shot of the texts in the order of launcherParamTable.
ShotRun runShot(const ParamTexts& texts, const FigureSink& sink, RunObserver* observer = nullptr,
                ShotCurves* curves = nullptr, const ModelChoice& model = {});

} // namespace quarvel
