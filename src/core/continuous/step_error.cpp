#include "core/continuous/step_error.h"

#include "core/time_step.h"

#include <cmath>

namespace quarvel {

StepErrorReport measureStepError(const LauncherParams& params, const BankTexts& bank, double tolerance,
                                 RunObserver* observer)
{
    StepErrorReport report;
    const FigureSink none = [](const ShotFigureInfo&, const std::string&) {};
    report.scheme = computeShotResult(params, simulateDischarge(params, kDischargePassLimit, observer), bank, none);
    report.continuous = computeShotResult(params, simulateContinuous(params, tolerance, observer), bank, none);
    for (std::size_t i = 0; i < report.figures.size(); ++i) {
        FigureComparison& f = report.figures[i];
        f.scheme = report.scheme.figure(i);
        f.continuous = report.continuous.figure(i);
        if (f.scheme && f.continuous && *f.continuous != 0.0)
            f.deviation = (*f.scheme - *f.continuous) / std::fabs(*f.continuous);
    }
    return report;
}

std::optional<std::string> measuredStepWarning(const StepErrorReport&, const LauncherParams&) { return {}; }

std::optional<std::string> stepWarning(const LauncherParams& params, const BankTexts&)
{
    return coarseStepWarning(params);
}

} // namespace quarvel
