/*
 * Runs a whole shot through three overloads that each narrow to the first. The texts are read into
 * parameters and bank texts, the discharge is simulated in the chosen model, and then the figures
 * are computed and handed to the sink.
 */
#include "core/shot.h"

namespace quarvel {

ShotRun runShot(const LauncherParams& params, const BankTexts& bank, const FigureSink& sink, RunObserver* observer,
                ShotCurves* curves, const ModelChoice& model)
{
    const DischargeOutcome outcome = simulateInModel(params, model, kDischargePassLimit, observer, curves);
    // The figures come only after the discharge returns, so a discharge that throws or is
    // cancelled sends nothing to the sink.
    computeShotResult(params, outcome, bank, sink);
    return {params, outcome};
}

ShotRun runShot(const ParamTextOf& textOf, const FigureSink& sink, RunObserver* observer, ShotCurves* curves,
                const ModelChoice& model)
{
    const LauncherParams params = launcherParamsFromTexts(textOf);
    return runShot(params, bankTexts(textOf), sink, observer, curves, model);
}

ShotRun runShot(const ParamTexts& texts, const FigureSink& sink, RunObserver* observer, ShotCurves* curves,
                const ModelChoice& model)
{
    return runShot(textsOf(texts), sink, observer, curves, model);
}

} // namespace quarvel
