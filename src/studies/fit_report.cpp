/*
 * Turns a fit's result into the report lines shown to the user. fitReport walks the result in a
 * fixed order: each fitted parameter with its sigma, a warning for a search that stopped early,
 * strongly correlated pairs, the time offset, the baseline, the samples, the residual, the
 * velocity, the shots and the model. It then adds warnings and, when the fit refused its values, a
 * heading followed by each refusal as refusalText words it. FitReportWording supplies how
 * parameters are named and two phrases the warnings append; commandLineWording names parameters by
 * their command-line options.
 */
#include "studies/fit_report.h"

#include "core/launcher_params.h"
#include "platform/number_text.h"

#include <algorithm>
#include <cmath>

namespace quarvel {

FitReportWording commandLineWording()
{
    // Each parameter is named by its option in launcherParamTable; the two phrases refer to
    // options and to the design file.
    return {[](std::size_t param) { return std::string(launcherParamTable[param].option); },
            "请给出实测的出口速度（--velocity）", "设计文件中保留初值"};
}

std::string paramDisplayUnit(std::size_t param)
{
    // The unit comes from the parameter's label; a label without a unit gives an empty string.
    const auto unit = splitUnit(launcherParamTable[param].label).unit;
    return unit ? unitSymbol(*unit) : std::string();
}

namespace {


// Above this, the noise's correlation is told.
constexpr double kToldCorrelation = 1.2;

// Outliers above this share of the samples are a misfit rather than spikes.
constexpr double kOutlierShare = 0.01;

// Gives one sentence for each refusal kind. For OnBound it gives an empty text when the refused
// parameter is not among the fitted ones.
std::string refusalText(const FitRefusal& refusal, const FitResult& result, const FitSettings& settings,
                        const FitReportWording& wording)
{
    const auto& optionOf = wording.paramName;
    switch (refusal.kind) {
    case FitRefusal::Kind::OnBound: {
        const auto fitted = std::find_if(result.params.begin(), result.params.end(),
                                         [&](const FittedParam& p) { return p.param == refusal.param; });
        if (fitted == result.params.end())
            return {};
        // A negative bound marks the lower end of the search range and a positive one the upper
        // end, as the parameter lines below also read it.
        const bool lower = fitted->bound < 0;
        // The lower bound is worded as 1/range of the initial value and the upper as range times
        // it; with range 10 these read as "1/10" and "10".
        return optionOf(refusal.param) + " 停在寻找范围的" + (lower ? "下界 " : "上界 ") +
               formatNumber(lower ? fitted->lower : fitted->upper) + " " + paramDisplayUnit(refusal.param) +
               "（初值的" + (lower ? " 1/" : " ") + formatNumber(settings.range) +
               " 倍）上：这是寻找的边界，不是拟合的结果；请给出更接近的初值，或放宽寻找范围（--fit-range）";
    }
    case FitRefusal::Kind::OffsetOnBound:
        // kOffsetRange × kOffsetScale is a time in seconds, shown here in microseconds.
        return "时间偏移停在寻找范围的边上（起始估计的 ±" + formatNumber(kOffsetRange * kOffsetScale * 1e6) +
               " µs）：模型的电流与实测的电流对不上";
    case FitRefusal::Kind::ResidualOverNoise:
        // With an rms of 5 A and a noise of 0.5 A the text says 10 times.
        return "残差的均方根 " + formatSignificant(result.residualRms, 4) + " A 是噪声 " +
               formatSignificant(result.residualNoise, 3) + " A 的 " +
               formatSignificant(result.residualRms / result.residualNoise, 3) + " 倍（超过 " +
               formatNumber(kRefusedNoises) +
               " 倍）：模型不能解释这条波形；请检查电流的系数和单位、时间的单位和所选的列";
    case FitRefusal::Kind::ResidualOverPeak:
        return "残差的均方根 " + formatSignificant(result.residualRms, 4) + " A 超过了实测峰值 " +
               formatSignificant(result.measuredPeak, 4) + " A：模型的电流与实测的电流对不上";
    case FitRefusal::Kind::VelocityMissed:
        // The miss is counted in sigmas, |model − measured| / velocitySigma: a model 310 m/s
        // against 300 m/s measured with a sigma of 4 is 2.5.
        return "模型的出口速度 " + formatSignificant(result.modelVelocity, 6) + " m/s 与实测的 " +
               formatShortest(settings.velocity.value_or(0.0)) + " m/s 相差 " +
               formatSignificant(std::abs(result.modelVelocity - settings.velocity.value_or(0.0)) / result.velocitySigma, 3) +
               " 个标准差（超过 " + formatNumber(kVelocityMissSigmas) + " 个）：模型与测得的速度不符";
    case FitRefusal::Kind::NothingDetermined:
        return "没有一个参数由数据确定";
    }
    // Reached only by a kind outside the listed enumerators.
    return {};
}

} // namespace

std::vector<FitReportLine> fitReport(const FitResult& result, const FitSettings& settings, const FitReportWording& wording)
{
    const auto& optionOf = wording.paramName;
    std::vector<FitReportLine> lines;
    const auto value = [&lines](std::string text) { lines.push_back({FitReportLine::Kind::Value, std::move(text)}); };
    const auto warn = [&lines](std::string text) { lines.push_back({FitReportLine::Kind::Warning, "warning: " + std::move(text)}); };
    // A cancelled fit gives this single warning and nothing else.
    if (result.cancelled) {
        warn("拟合已取消，没有结果");
        return lines;
    }

    // An undetermined parameter still shows its numbers, but is marked as not adopted.
    for (const FittedParam& fitted : result.params) {
        const std::string numbers = formatSignificant(fitted.value, 6) + " ± " + formatSignificant(fitted.sigma, 2) +
                                    " " + paramDisplayUnit(fitted.param);
        std::string note = "一倍标准差";
        if (fitted.bound != 0)
            note += fitted.bound < 0 ? "；在寻找范围的下界上" : "；在寻找范围的上界上";
        if (fitted.determined && !fitted.adopted)
            note += "；未采用";
        value("fit: " + optionOf(fitted.param) + (fitted.determined ? " = " + numbers : " 未确定，未采用：" + numbers) +
              "（" + note + "）");
    }
    // A search that did not converge: its values and sigmas are those of the
    // best point it met, beside which the warning stands.
    if (result.search.end == SearchStatus::End::Budget || result.search.end == SearchStatus::End::Failed)
        warn(searchStatusText(result.search, settings.budget) + "；以上的值和标准差是在找到的最佳点上求得的，未必是最优");
    const std::size_t count = result.params.size();
    // correlation is a count × count matrix read row by row, and only b > a is visited, so each
    // pair is reported once; with 3 parameters the pairs read indices 1, 2 and 5.
    for (std::size_t a = 0; a < count && !result.correlation.empty(); ++a) {
        for (std::size_t b = a + 1; b < count; ++b) {
            const double rho = result.correlation[a * count + b];
            if (std::abs(rho) >= kStrongCorrelation)
                lines.push_back({FitReportLine::Kind::Correlation, "correlation: " + optionOf(result.params[a].param) + " / " + optionOf(result.params[b].param) +
                      " = " + formatSignificant(rho, 3) + "（两者的误差强相关，只有二者的组合被波形确定得较好）"});
        }
    }
    // The offset and its sigma are held in seconds and shown in microseconds.
    value("offset: " + formatSignificant(result.offset * 1e6, 6) + " ± " + formatSignificant(result.offsetSigma * 1e6, 2) +
          " µs");
    switch (result.baseline) {
    case FitBaseline::None: value("baseline: 不拟合（按 0 计）"); break;
    case FitBaseline::Constant:
        // The constant baseline is also given as a percentage of the measured peak.
        value("baseline: " + formatSignificant(result.baselineOffset, 4) + " ± " +
              formatSignificant(result.baselineOffsetSigma, 2) + " A（实测峰值的 " +
              formatSignificant(100.0 * result.baselineOffset / result.measuredPeak, 3) + " %）");
        break;
    case FitBaseline::Linear:
        // The slope is held per second; × 1e-3 shows it in A/ms.
        value("baseline: " + formatSignificant(result.baselineOffset, 4) + " ± " +
              formatSignificant(result.baselineOffsetSigma, 2) + " A（第一个数据点处），漂移 " +
              formatSignificant(result.baselineSlope * 1e-3, 4) + " ± " +
              formatSignificant(result.baselineSlopeSigma * 1e-3, 2) + " A/ms");
        break;
    }
    // The total count comes from the size of used; each reason for leaving samples out is told
    // only when its count is not 0.
    std::string samples = "samples: 用了 " + std::to_string(result.used.size()) + " 个数据点中的 " +
                          std::to_string(result.samplesUsed) + " 个";
    if (result.samplesClipped)
        samples += "；削顶的 " + std::to_string(result.samplesClipped) + " 个未计入";
    if (result.samplesAfterExit)
        samples += "；模型的子弹在 " + formatSignificant(result.exitTime * 1e6, 6) + " µs 离开导轨时电流未断，其后的 " +
                   std::to_string(result.samplesAfterExit) + " 个未计入";
    if (result.samplesOutliers)
        samples += "；与模型相差过远的 " + std::to_string(result.samplesOutliers) + " 个（如开关闭合时的尖峰）未计入";
    value(samples);
    std::string residual = "residual: rms " + formatSignificant(result.residualRms, 4) + " A，实测峰值 " +
                           formatSignificant(result.measuredPeak, 6) + " A 的 " +
                           formatSignificant(100.0 * result.residualRms / result.measuredPeak, 3) + " %，噪声 " +
                           formatSignificant(result.residualNoise, 3) + " A";
    // Told only from kToldCorrelation (1.2) samples per independent sample upwards.
    if (result.samplesPerIndependent >= kToldCorrelation)
        residual += "；噪声前后相关，约每 " + formatSignificant(result.samplesPerIndependent, 2) +
                    " 个数据点相当于一个独立的数据点，标准差已相应放大";
    value(residual);
    std::string velocity = "velocity: 模型 " + formatSignificant(result.modelVelocity, 6) + " m/s";
    // The measured velocity and the miss in sigmas appear only when a velocity was given.
    if (settings.velocity)
        velocity += "，实测 " + formatShortest(*settings.velocity) + " ± " + formatSignificant(result.velocitySigma, 2) +
                    " m/s（相差 " +
                    formatSignificant(std::abs(result.modelVelocity - *settings.velocity) / result.velocitySigma, 2) +
                    " 个标准差）";
    value(velocity);
    std::string shots = "shots: " + std::to_string(result.shots);
    // The continuous model runs without a pass bound, so its failures are worded without the pass
    // limit.
    if (result.failedShots && settings.model.continuous())
        shots += "（其中 " + std::to_string(result.failedShots) + " 次出错，按失败计）";
    else if (result.failedShots)
        shots += "（其中 " + std::to_string(result.failedShots) + " 次出错或超出每次 " +
                 std::to_string(result.passBudget) + " 步的限制，按失败计）";
    value(shots);
    // modelLine may give nothing; a model line is added only when it gives one.
    if (const auto model = modelLine(settings.model))
        value(*model);

    const std::size_t gradient = launcherParamIndex(&LauncherParams::inductanceGradient);
    // Without a measured velocity, asking to fit the inductance gradient always draws this
    // warning.
    if (!settings.velocity && std::find(settings.fitted.begin(), settings.fitted.end(), gradient) != settings.fitted.end())
        warn("电感梯度几乎不改变电流，单凭波形无法确定，不予采用；" + wording.velocityHint);
    for (const FittedParam& fitted : result.params) {
        // The spread is the sigma as a percentage of the value, followed by the text kept from
        // result.texts.
        if (!fitted.determined)
            warn(optionOf(fitted.param) + " 未由数据确定（" +
                 (fitted.param == gradient && !settings.velocity ? std::string("没有实测速度；") : std::string()) +
                 "标准差为值的 " +
                 formatSignificant(100.0 * fitted.sigma / fitted.value, 2) + " %），" + wording.keptStart + " " +
                 result.texts[fitted.param] + " " + paramDisplayUnit(fitted.param));
    }
    // The noise is floored at 1e-4 of the peak so a near-zero noise estimate cannot inflate the
    // ratio: a peak of 10000 A floors it at 1 A, so an rms of 5 A gives 5.
    const double ratio = result.residualRms / std::max(result.residualNoise, 1e-4 * result.measuredPeak);
    if (ratio > kHonestNoises)
        warn("残差的均方根是噪声的 " + formatSignificant(ratio, 3) + " 倍：模型不能完全解释这条波形，标准差不可信");
    // More than 1 % of the samples counts as a misfit: with 2000 samples, 21 or more outliers.
    if (double(result.samplesOutliers) > kOutlierShare * double(result.used.size()))
        warn(std::to_string(result.samplesOutliers) + " 个数据点与模型相差过远：这不只是尖峰，模型与波形对不上");
    for (const FitRefusal& refusal : result.refusals) {
        // The heading goes before the first refusal only, so a fit with no refusals adds neither.
        if (&refusal == &result.refusals.front())
            lines.push_back({FitReportLine::Kind::Refusal, "refused: 不采用任何拟合值"});
        lines.push_back({FitReportLine::Kind::Refusal, "refused: " + refusalText(refusal, result, settings, wording)});
    }
    return lines;
}

} // namespace quarvel
