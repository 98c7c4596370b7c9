#include "core/shot.h"

namespace quarvel {

ShotRun runShot(const LauncherParams& params, const BankTexts& bank, const FigureSink& sink, RunObserver* observer)
{
    const DischargeOutcome outcome = simulateDischarge(params, kDischargePassLimit, observer);
    computeShotResult(params, outcome, bank, sink);
    return {params, outcome};
}

ShotRun runShot(const ParamTextOf& textOf, const FigureSink& sink, RunObserver* observer)
{
    const LauncherParams params = launcherParamsFromTexts(textOf);
    const BankTexts bank{textOf(launcherParamInfo(&LauncherParams::chargeVoltage)),
                         textOf(launcherParamInfo(&LauncherParams::capacitance))};
    return runShot(params, bank, sink, observer);
}

ShotRun runShot(const ParamTexts& texts, const FigureSink& sink, RunObserver* observer)
{
    return runShot(textsOf(texts), sink, observer);
}

} // namespace quarvel
