/*
 * Runs one shot through the stepped discharge scheme and through the continuous model, turns each
 * run into shot figures with computeShotResult, and compares them figure by figure as a relative
 * deviation. measureStepError always runs the continuous model, but it reuses the scheme's figures
 * when the caller already has them. stepWarning runs the continuous model first, with a capped
 * step count, and then gets the scheme's figures. measuredStepWarning then takes the judged figure
 * that deviates most beyond the limit and turns it into one warning line that suggests a finer
 * step.
 */
#include "core/continuous/step_error.h"

#include "core/time_step.h"
#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include <cmath>
#include <string_view>

namespace quarvel {

namespace {

// Passed as the last argument of every computeShotResult call here; it ignores both arguments it
// is given.
void discard(const ShotFigureInfo&, const std::string&) {}

// Two shots' figures side by side.
std::array<FigureComparison, 18> compare(const ShotResult& scheme, const ShotResult& continuous)
{
    std::array<FigureComparison, 18> figures;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        FigureComparison& f = figures[i];
        f.scheme = scheme.figure(i);
        f.continuous = continuous.figure(i);
        // Deviation is set only when both figures exist and the continuous one is non-zero. The
        // sign follows scheme minus continuous, and the divisor is made positive: with scheme 102
        // and continuous 100 it is 0.02, and with scheme −51 and continuous −50 it is −0.02.
        if (f.scheme && f.continuous && *f.continuous != 0.0)
            f.deviation = (*f.scheme - *f.continuous) / std::fabs(*f.continuous);
    }
    return figures;
}

// A figure's label without its unit: "出口速度".
std::string_view bareLabel(std::string_view label)
{
    // Cuts at the first full-width opening bracket, then at the first ASCII one in what remains.
    // Any blank before the bracket stays, and a label with neither bracket comes back whole.
    for (std::string_view open : {"（", "("}) {
        const std::size_t at = label.find(open);
        if (at != std::string_view::npos)
            label = label.substr(0, at);
    }
    return label;
}

} // namespace

StepErrorReport measureStepError(const LauncherParams& params, const BankTexts& bank, double tolerance,
                                 RunObserver* observer, const std::optional<ShotResult>& scheme)
{
    StepErrorReport report;
    // The scheme is worked out before the continuous model, so when both would fail, the scheme's
    // RuntimeError is the one that propagates.
    report.scheme = scheme ? *scheme
                           : computeShotResult(params, simulateDischarge(params, kDischargePassLimit, observer),
                                               bank, discard);
    report.continuous = computeShotResult(params, simulateContinuous(params, tolerance, observer), bank, discard);
    report.figures = compare(report.scheme, report.continuous);
    return report;
}

std::optional<std::string> measuredStepWarning(const StepErrorReport& report, const LauncherParams& params)
{
    std::optional<std::size_t> worst;
    // Figures are visited in the order of kStepJudgedFigures. Because the test uses a strict >, a
    // tie keeps the figure met first, and a deviation exactly at the limit never counts.
    for (std::size_t i : kStepJudgedFigures) {
        const std::optional<double>& deviation = report.figures[i].deviation;
        if (deviation && std::fabs(*deviation) > kStepDeviationLimit &&
            (!worst || std::fabs(*deviation) > std::fabs(*report.figures[*worst].deviation)))
            worst = i;
    }
    if (!worst)
        return std::nullopt;
    // The scheme's error is in proportion to its step: a step as much finer
    // as the deviation is above the limit, halved for the margin, brings it
    // within.
    const double deviation = std::fabs(*report.figures[*worst].deviation);
    // Worked example: a 10 ns step whose worst deviation is 0.04 gives 10 × (0.01 / 0.04) × 0.5 =
    // 1.25 ns, which is then handed to oneDigitStepWithin for the text.
    const double finer = params.timeStep * ((kStepDeviationLimit / deviation) * 0.5);
    // The step is multiplied by 1e9 to show it in ns, and the deviation is shown as a percentage
    // to three significant digits.
    return "时间步长 " + formatNumber(params.timeStep * 1e9) + " ns 对这个电路太粗：与连续模型相比，" +
           std::string(bareLabel(shotFigureTable[*worst].label)) + "偏差 " + formatSignificant(deviation * 100.0, 3) +
           "%（超过 1%）；可信的时间步长约为 " + oneDigitStepWithin(finer) + " ns 或更小。";
}

std::optional<std::string> stepWarning(const LauncherParams& params, const BankTexts& bank,
                                       const std::optional<ShotResult>& scheme)
{
    // The negated test also sends a NaN step to the no-warning return.
    if (!(params.timeStep > 0.0))
        return std::nullopt;
    StepErrorReport report;
    try {
        // The continuous run is capped at kStepWarningSteps, with no observer. If it cannot solve
        // the shot within that cap, the warning falls back to the rule-based coarseStepWarning.
        report.continuous = computeShotResult(
            params, simulateContinuous(params, kDefaultTolerance, nullptr, nullptr, kStepWarningSteps), bank, discard);
    } catch (const RuntimeError&) {
        return coarseStepWarning(params);
    }
    try {
        report.scheme = scheme ? *scheme
                               : computeShotResult(params, simulateDischarge(params, kDischargePassLimit), bank, discard);
    } catch (const RuntimeError&) {
        // A scheme run that fails gives no warning at all.
        return std::nullopt;
    }
    report.figures = compare(report.scheme, report.continuous);
    return measuredStepWarning(report, params);
}

} // namespace quarvel
