#include "core/shot.h"

namespace quarvel {

ShotRun runShot(const LauncherParams& params, const BankTexts& bank, const FigureSink& sink, RunObserver* observer,
                ShotCurves* curves)
{
    const DischargeOutcome outcome = simulateDischarge(params, kDischargePassLimit, observer, curves);
    computeShotResult(params, outcome, bank, sink);
    return {params, outcome};
}

ShotRun runShot(const ParamTextOf& textOf, const FigureSink& sink, RunObserver* observer, ShotCurves* curves)
{
    const LauncherParams params = launcherParamsFromTexts(textOf);
    return runShot(params, bankTexts(textOf), sink, observer, curves);
}

ShotRun runShot(const ParamTexts& texts, const FigureSink& sink, RunObserver* observer, ShotCurves* curves)
{
    return runShot(textsOf(texts), sink, observer, curves);
}

} // namespace quarvel
