/*
 * Builds a fit's report as typed lines in a fixed order: values, strong correlations, offset,
 * residual, velocity, shot count, then warnings. Parameter names come from the wording's paramName
 * callback, so the same lines can name options or window labels. Units are taken from the labels
 * in launcherParamTable.
 */
#include "core/fit_report.h"

#include "core/launcher_params.h"
#include "platform/number_text.h"

#include <algorithm>
#include <cmath>

namespace quarvel {

FitReportWording commandLineWording()
{
    return {[](std::size_t param) { return std::string(launcherParamTable[param].option); },
            "请用 --velocity 给出实测的出口速度", "设计文件中保留初值"};
}

std::string paramDisplayUnit(std::size_t param)
{
    // The unit is split out of the label text. A label that has none gives an empty string.
    const auto unit = splitUnit(launcherParamTable[param].label).unit;
    return unit ? unitSymbol(*unit) : std::string();
}

std::vector<FitReportLine> fitReport(const FitResult& result, std::optional<double> measuredVelocity,
                                     const FitReportWording& wording)
{
    using Kind = FitReportLine::Kind;
    std::vector<FitReportLine> lines;
    const auto name = [&wording](std::size_t param) { return wording.paramName(param); };

    for (const FittedParam& fitted : result.params) {
        // An undetermined parameter still prints its value and sigma, but it is worded as not
        // adopted.
        lines.push_back({Kind::Value, "fit: " + name(fitted.param) + (fitted.determined ? " = " : " 未确定，未采用：") +
                                          formatSignificant(fitted.value, 6) + " ± " + formatSignificant(fitted.sigma, 2) +
                                          " " + paramDisplayUnit(fitted.param) + "（一倍标准差）"});
    }
    // The correlation matrix is p × p in the order of params, or empty when
    // the normal matrix was singular.
    const std::size_t count = result.params.size();
    // Only pairs with b > a are read, so each pair is reported once. Any other size, including the
    // empty matrix, skips the correlations altogether.
    if (result.correlation.size() == count * count) {
        for (std::size_t a = 0; a < count; ++a) {
            for (std::size_t b = a + 1; b < count; ++b) {
                const double rho = result.correlation[a * count + b];
                if (std::abs(rho) >= kStrongCorrelation)
                    lines.push_back({Kind::Correlation, "correlation: " + name(result.params[a].param) + " / " +
                                                            name(result.params[b].param) + " = " +
                                                            formatSignificant(rho, 3) +
                                                            "（两者的误差强相关，只有二者的组合被波形确定得较好）"});
            }
        }
    }
    // The offset and its sigma are scaled from seconds to microseconds.
    lines.push_back({Kind::Offset, "offset: " + formatSignificant(result.offset * 1e6, 6) + " ± " +
                                       formatSignificant(result.offsetSigma * 1e6, 2) + " µs"});
    // The rms is also shown as a share of the measured peak: rms 2 A against a 400 A peak prints
    // 0.5 %.
    lines.push_back({Kind::Residual, "residual: rms " + formatSignificant(result.residualRms, 4) + " A，实测峰值 " +
                                         formatSignificant(result.measuredPeak, 6) + " A 的 " +
                                         formatSignificant(100.0 * result.residualRms / result.measuredPeak, 3) + " %"});
    std::string velocity = "velocity: 模型 " + formatSignificant(result.modelVelocity, 6) + " m/s";
    if (measuredVelocity)
        velocity += "，实测 " + formatShortest(*measuredVelocity) + " m/s";
    lines.push_back({Kind::Velocity, velocity});
    lines.push_back({Kind::Shots, "shots: " + std::to_string(result.shots)});

    // The gradient's table index is found through its member pointer. The warning about it is
    // given only when the gradient was fitted and no measured velocity was supplied.
    const std::size_t gradient = launcherParamIndex(launcherParamInfo(&LauncherParams::inductanceGradient));
    const bool gradientFitted = std::any_of(result.params.begin(), result.params.end(),
                                            [gradient](const FittedParam& fitted) { return fitted.param == gradient; });
    if (!measuredVelocity && gradientFitted)
        lines.push_back({Kind::Warning, "warning: 电感梯度几乎不改变电流，单凭波形无法确定；" + wording.velocityHint});
    for (const FittedParam& fitted : result.params) {
        // The sigma is shown as a percentage of the value: value 2 with sigma 3 gives 150 %. The
        // kept starting text comes from result.texts, indexed by the parameter's place in the
        // table.
        if (!fitted.determined)
            lines.push_back({Kind::Warning, "warning: " + name(fitted.param) + " 未由数据确定（标准差为值的 " +
                                                formatSignificant(100.0 * fitted.sigma / fitted.value, 2) +
                                                " %），" + wording.keptStart + " " + result.texts[fitted.param] + " " +
                                                paramDisplayUnit(fitted.param)});
    }
    return lines;
}

} // namespace quarvel
