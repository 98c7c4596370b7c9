#include "core/continuous/continuous.h"

#include "platform/runtime_error.h"

namespace quarvel {

void refuseBadTolerance(double tolerance)
{
    if (tolerance > 0.0 && tolerance < 1.0)
        return;
    throw RuntimeError(ErrorKind::InvalidArgument, "连续模型的容差必须在 0 和 1 之间（不含两端）");
}

DischargeOutcome simulateContinuous(const LauncherParams& params, double tolerance, RunObserver* observer,
                                    ShotCurves* curves)
{
    refuseBadTolerance(tolerance);
    (void)observer;
    (void)curves;
    return simulateDischarge(params); // placeholder while the solver is written
}

DischargeOutcome simulateInModel(const LauncherParams& params, const ModelChoice& model, std::uint64_t passLimit,
                                 RunObserver* observer, ShotCurves* curves)
{
    if (model.continuous())
        return simulateContinuous(params, model.tolerance, observer, curves);
    return simulateDischarge(params, passLimit, observer, curves);
}

} // namespace quarvel
