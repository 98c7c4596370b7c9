// The report of a fit, as the command line writes it and the fit window lists it.

#include "studies/fit_report.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quarvel {
namespace {


// Three fitted parameters: the resistances, well determined but strongly
// correlated, and the gradient, not determined.
FitResult threeParameterFit()
{
    // The figures are chosen so each line shows its rounding: sigmas print with two significant
    // digits, 0.0213 as 0.021 and 0.0187 as 0.019, while the fitted values keep all their digits.
    FitResult result;
    result.texts = defaultParamTexts();
    // The gradient's start text, 0.65, differs from its fitted 0.61, so the last warning can be
    // seen to report the kept start value and not the fit.
    result.texts[launcherParamIndex(&LauncherParams::inductanceGradient)] = "0.65";
    // The gradient's flag is the only false one, and its sigma of 0.4 against a value of 0.61
    // gives the 66 % in the last warning (0.4 / 0.61 ≈ 0.656).
    result.params = {
        {launcherParamIndex(&LauncherParams::initialResistance), 1.40213, 0.0213, true},
        {launcherParamIndex(&LauncherParams::capacitorEsr), 1.19876, 0.0187, true},
        {launcherParamIndex(&LauncherParams::inductanceGradient), 0.61, 0.4, false},
    };
    // Row-major 3×3 with a unit diagonal: (0,1) = -0.8213 reaches the 0.8 threshold and prints as
    // -0.821, while (1,2) = 0.79 and (0,2) = 0.1 produce no line.
    result.correlation = {1.0, -0.8213, 0.1, -0.8213, 1.0, 0.79, 0.1, 0.79, 1.0};
    result.offset = 4.0312e-6;
    result.offsetSigma = 0.0213e-6;
    // With the peak below, 871.27 / 43561 gives the 2.00 % on the residual line, and the rms
    // prints as 871.3.
    result.residualRms = 871.27;
    result.measuredPeak = 43561.0;
    result.modelVelocity = 119.2346;
    result.shots = 187;
    // Only the two resistances are adopted, so the gradient's line takes a different form from
    // theirs, with its value printed to six decimals.
    result.params[0].adopted = result.params[1].adopted = true;
    result.adopted = true;
    result.baseline = FitBaseline::Constant;
    // The baseline is reported relative to the peak: 120.5 / 43561 ≈ 0.277 %.
    result.baselineOffset = 120.5;
    result.baselineOffsetSigma = 31.0;
    result.residualNoise = 860.0;
    // 1989 flags are set, and 1975 used plus 14 clipped make that same 1989, the total the samples
    // line counts.
    result.used.assign(1989, 1);
    result.samplesUsed = 1975;
    result.samplesClipped = 14;
    return result;
}

std::vector<std::string> texts(const std::vector<FitReportLine>& lines)
{
    std::vector<std::string> out;
    for (const FitReportLine& line : lines)
        out.push_back(line.text);
    return out;
}

// The settings of that fit: the three fitted, no velocity measured.
FitSettings threeParameterSettings()
{
    // No velocity is set, which is what brings the gradient warning to the end of the first
    // report.
    FitSettings settings;
    settings.start = defaultParamTexts();
    settings.fitted = {launcherParamIndex(&LauncherParams::initialResistance), launcherParamIndex(&LauncherParams::capacitorEsr),
                       launcherParamIndex(&LauncherParams::inductanceGradient)};
    return settings;
}

TEST(FitReport, TellsValuesCorrelationsAndWarningsInTheCommandLinesWords)
{
    const std::vector<FitReportLine> lines = fitReport(threeParameterFit(), threeParameterSettings(), commandLineWording());
    const std::vector<std::string> expected{
        "fit: initial-resistance = 1.40213 ± 0.021 mΩ（一倍标准差）",
        "fit: capacitor-esr = 1.19876 ± 0.019 mΩ（一倍标准差）",
        "fit: inductance-gradient 未确定，未采用：0.610000 ± 0.40 µH/m（一倍标准差）",
        // Only the pair at |ρ| ≥ 0.8; 0.79 is not told.
        "correlation: initial-resistance / capacitor-esr = -0.821（两者的误差强相关，只有二者的组合被波形确定得较好）",
        "offset: 4.03120 ± 0.021 µs",
        "baseline: 120.5 ± 31 A（实测峰值的 0.277 %）",
        "samples: 用了 1989 个数据点中的 1975 个；削顶的 14 个未计入",
        "residual: rms 871.3 A，实测峰值 43561.0 A 的 2.00 %，噪声 860 A",
        "velocity: 模型 119.235 m/s",
        "shots: 187",
        "warning: 电感梯度几乎不改变电流，单凭波形无法确定，不予采用；请给出实测的出口速度（--velocity）",
        "warning: inductance-gradient 未由数据确定（没有实测速度；标准差为值的 66 %），设计文件中保留初值 0.65 µH/m",
    };
    EXPECT_EQ(texts(lines), expected);
    using Kind = FitReportLine::Kind;
    // Every line is a value line except the correlation, fourth after the three fits, and the two
    // warnings at the end.
    std::vector<Kind> kinds(lines.size(), Kind::Value);
    kinds[3] = Kind::Correlation;
    kinds[kinds.size() - 2] = kinds.back() = Kind::Warning;
    ASSERT_EQ(lines.size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(lines[i].kind, kinds[i]) << lines[i].text;
}

TEST(FitReport, AMeasuredVelocityIsToldAndSilencesTheGradientWarning)
{
    FitResult result = threeParameterFit();
    // Marked determined and adopted, the gradient prints like the resistances, and its
    // undetermined warning disappears.
    result.params[2].determined = result.params[2].adopted = true;
    // With no correlation matrix, no correlation line is printed at all, so the offset line
    // follows the fits directly.
    result.correlation.clear(); // a singular normal matrix
    // This prints as 1.2 on the velocity line, and the gap is (119.2346 - 118.5) / 1.185 ≈ 0.62
    // sigmas.
    result.velocitySigma = 1.185;
    // The name function takes the table's raw names, so parameters appear as initialResistance
    // rather than initial-resistance; the second text ends the gradient warning where the command
    // line names its velocity option.
    FitReportWording wording{[](std::size_t param) { return std::string(launcherParamTable[param].name); },
                             "（填写速度）", "（保留）"};
    FitSettings settings = threeParameterSettings();
    settings.velocity = 118.5;
    const std::vector<std::string> lines = texts(fitReport(result, settings, wording));
    const std::vector<std::string> expected{
        "fit: initialResistance = 1.40213 ± 0.021 mΩ（一倍标准差）",
        "fit: capacitorEsr = 1.19876 ± 0.019 mΩ（一倍标准差）",
        "fit: inductanceGradient = 0.610000 ± 0.40 µH/m（一倍标准差）",
        "offset: 4.03120 ± 0.021 µs",
        "baseline: 120.5 ± 31 A（实测峰值的 0.277 %）",
        "samples: 用了 1989 个数据点中的 1975 个；削顶的 14 个未计入",
        "residual: rms 871.3 A，实测峰值 43561.0 A 的 2.00 %，噪声 860 A",
        "velocity: 模型 119.235 m/s，实测 118.5 ± 1.2 m/s（相差 0.62 个标准差）",
        "shots: 187",
    };
    EXPECT_EQ(lines, expected);

    // Without the velocity the window's words stand where the command line's would.
    settings.velocity.reset();
    // Even with the gradient marked determined, a missing velocity brings the gradient warning
    // back as the last line.
    const std::vector<std::string> unmeasured = texts(fitReport(result, settings, wording));
    EXPECT_EQ(unmeasured.back(), "warning: 电感梯度几乎不改变电流，单凭波形无法确定，不予采用；（填写速度）");
}

// A search that did not converge is told beside the sigmas, which belong to
// the best point it met; one that converged, or was cancelled, is not.
TEST(FitReport, ASearchThatDidNotConvergeIsWarnedBesideTheSigmas)
{
    const struct {
        SearchStatus status;
        std::optional<std::string> warning;
    } rows[] = {
        {{SearchStatus::End::Converged, 4}, std::nullopt},
        {{SearchStatus::End::Budget, 5},
         "warning: 寻优用完了 400 次发射的限额，未收敛；以上的值和标准差是在找到的最佳点上求得的，未必是最优"},
        {{SearchStatus::End::Failed, -4},
         "warning: 寻优失败：NLopt 因舍入误差无法继续（NLOPT_ROUNDOFF_LIMITED）；以上的值和标准差是在找到的最佳点上求得的，未必是最优"},
        {{SearchStatus::End::Failed, -1},
         "warning: 寻优失败：NLopt 无法继续（NLOPT_FAILURE）；以上的值和标准差是在找到的最佳点上求得的，未必是最优"},
    };
    // This is the report with the fixture's default search status; a converged search must produce
    // exactly these lines.
    const std::vector<FitReportLine> plain = fitReport(threeParameterFit(), threeParameterSettings(), commandLineWording());
    for (const auto& row : rows) {
        FitResult result = threeParameterFit();
        result.search = row.status;
        const std::vector<FitReportLine> lines = fitReport(result, threeParameterSettings(), commandLineWording());
        if (!row.warning) {
            EXPECT_EQ(texts(lines), texts(plain));
            continue;
        }
        // A failed or budget-ended search adds exactly one warning line and moves the rest down by
        // one.
        ASSERT_EQ(lines.size(), plain.size() + 1);
        EXPECT_EQ(lines[3].text, *row.warning); // right after the three fitted values
        EXPECT_EQ(lines[3].kind, FitReportLine::Kind::Warning);
        EXPECT_EQ(lines[4].text, plain[3].text);
    }
}

// The library's results as the status tells them.
TEST(SearchStatus, NamesTheLibrarysResult)
{
    const struct {
        int code;
        SearchStatus::End end;
        std::string name, text;
    } rows[] = {
        {1, SearchStatus::End::Converged, "NLOPT_SUCCESS", "寻优已收敛"},
        {4, SearchStatus::End::Converged, "NLOPT_XTOL_REACHED", "寻优已收敛"},
        {3, SearchStatus::End::Converged, "NLOPT_FTOL_REACHED", "寻优已收敛"},
        {5, SearchStatus::End::Budget, "NLOPT_MAXEVAL_REACHED", "寻优用完了 200 次发射的限额，未收敛"},
        {-5, SearchStatus::End::Cancelled, "NLOPT_FORCED_STOP", "寻优已取消"},
        {-4, SearchStatus::End::Failed, "NLOPT_ROUNDOFF_LIMITED", "寻优失败：NLopt 因舍入误差无法继续（NLOPT_ROUNDOFF_LIMITED）"},
        {-3, SearchStatus::End::Failed, "NLOPT_OUT_OF_MEMORY", "寻优失败：NLopt 内存不足（NLOPT_OUT_OF_MEMORY）"},
        {-2, SearchStatus::End::Failed, "NLOPT_INVALID_ARGS", "寻优失败：NLopt 认为寻优的设置无效（NLOPT_INVALID_ARGS）"},
        {-9, SearchStatus::End::Failed, "NLOPT_结果 -9", "寻优失败：NLopt 无法继续（NLOPT_结果 -9）"},
    };
    for (const auto& row : rows) {
        // Codes 1, 3 and 4 read as converged, 5 as budget spent, -5 as cancelled, and the other
        // negative codes here as failed; an unknown code such as -9 is still named, with its
        // number in the name.
        const SearchStatus status = searchStatusOf(row.code);
        EXPECT_EQ(status.end, row.end) << row.code;
        EXPECT_EQ(status.code, row.code);
        EXPECT_EQ(nloptResultName(row.code), row.name);
        // The shot count given here, 200, is the one the budget text quotes.
        EXPECT_EQ(searchStatusText(status, 200), row.text);
    }
}

} // namespace
} // namespace quarvel
