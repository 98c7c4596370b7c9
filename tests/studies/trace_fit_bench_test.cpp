// The fit to traces such as a real bench records: a known launcher's shot
// with what a bench adds to it (a baseline offset and drift, an 8-bit scope
// that clips the peak, the spikes of the switch closing, a Rogowski coil's
// droop, the current going on after the projectile has left, correlated
// noise), and what the fit must refuse to adopt.

#include "core/discharge.h"
#include "studies/optimizer.h"
#include "studies/fit_report.h"
#include "studies/trace_fit.h"

#include "support/synthetic_trace.h"
#include "platform/runtime_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace quarvel {
namespace {


const std::size_t kGradient = launcherParamIndex(&LauncherParams::inductanceGradient);
const std::size_t kResistance = launcherParamIndex(&LauncherParams::initialResistance);
const std::size_t kEsr = launcherParamIndex(&LauncherParams::capacitorEsr);

// The launcher of the sample traces at a 20 ns step, so that a fit takes a
// second or two.
ParamTexts truthTexts()
{
    ParamTexts texts = defaultParamTexts();
    texts[kGradient] = "0.5";
    texts[kResistance] = "1.4";
    texts[kEsr] = "1.2";
    texts[launcherParamIndex(&LauncherParams::timeStep)] = "20";
    return texts;
}

const std::pair<std::size_t, double> kTruth[] = {{kGradient, 0.5}, {kResistance, 1.4}, {kEsr, 1.2}};

// The three values 30 % off, each its own way, the chronograph 0.5 % fast.
FitSettings threeParamSettings(const ParamTexts& truth, double velocity)
{
    FitSettings settings;
    settings.start = truth;
    settings.start[kGradient] = "0.65";
    settings.start[kResistance] = "0.98";
    settings.start[kEsr] = "1.56";
    settings.fitted = {kGradient, kResistance, kEsr};
    settings.velocity = velocity * 1.005;
    return settings;
}

const FittedParam& fittedOf(const FitResult& result, std::size_t param)
{
    return *std::find_if(result.params.begin(), result.params.end(),
                         [param](const FittedParam& fitted) { return fitted.param == param; });
}

bool saysSomething(const std::vector<FitReportLine>& lines, FitReportLine::Kind kind, const std::string& part)
{
    return std::any_of(lines.begin(), lines.end(), [&](const FitReportLine& line) {
        return line.kind == kind && line.text.find(part) != std::string::npos;
    });
}

std::string reportText(const std::vector<FitReportLine>& lines)
{
    std::string text;
    for (const FitReportLine& line : lines)
        text += line.text + "\n";
    return text;
}

// ------------------------------------------------------------ bench traces

struct BenchCase {
    const char* name;
    support::SyntheticSettings synthetic;
    const char* railLength;       // mm; the sample launcher's 300 when empty
    FitBaseline baseline;
    std::optional<double> droop;  // s, the fit's integrator
    double within;                // every parameter within this share of its truth
    double sigmas;                // and this many of its stated sigmas
};

class BenchTraces : public ::testing::TestWithParam<BenchCase> {};

// Each artefact alone, and a bench's usual mixture, from 30 % off: every
// parameter near its truth, the truth within its stated sigmas, adopted.
TEST_P(BenchTraces, RecoverTheLauncherWithinTheirSigmas)
{
    const BenchCase& c = GetParam();
    ParamTexts truth = truthTexts();
    if (*c.railLength)
        truth[launcherParamIndex(&LauncherParams::railLength)] = c.railLength;
    const support::SyntheticShot shot = support::synthesizeShot(truth, c.synthetic);
    FitSettings settings = threeParamSettings(truth, shot.velocity);
    settings.baseline = c.baseline;
    settings.rogowskiDroop = c.droop;
    const FitResult result = fitTrace(support::traceOf(shot), settings);
    const std::string report = reportText(fitReport(result, settings, commandLineWording()));

    for (const auto& [param, value] : kTruth) {
        const FittedParam& fitted = fittedOf(result, param);
        SCOPED_TRACE(launcherParamTable[param].option);
        EXPECT_NEAR(fitted.value, value, c.within * value) << report;
        EXPECT_LE(std::abs(fitted.value - value), c.sigmas * fitted.sigma) << report;
        EXPECT_TRUE(fitted.adopted) << report;
    }
    EXPECT_TRUE(result.adopted) << report;
    EXPECT_TRUE(result.refusals.empty()) << report;
    EXPECT_LE(result.residualRms, kHonestNoises * result.residualNoise) << report;
    std::size_t clipped = 0;
    for (const unsigned char mark : shot.clipped)
        clipped += mark;
    EXPECT_EQ(result.samplesClipped, clipped);
    EXPECT_EQ(result.modelExited, shot.exited);
}

support::SyntheticSettings offsetOf(double share, std::size_t preTrigger)
{
    support::SyntheticSettings settings;
    settings.offset = 3.7e-6;
    settings.preTrigger = preTrigger;
    settings.baselineShare = share;
    return settings;
}

support::SyntheticSettings driftOf(double share)
{
    support::SyntheticSettings settings;
    settings.driftShare = share;
    return settings;
}

support::SyntheticSettings clippedAt(double share)
{
    support::SyntheticSettings settings;
    settings.bits = 8;
    settings.clipShare = share;
    return settings;
}

support::SyntheticSettings droopOf(double tau)
{
    support::SyntheticSettings settings;
    settings.droopTau = tau;
    return settings;
}

// Rails half as long: the projectile leaves with about 1 kA flowing, which
// then dies away through the muzzle's arc in 0.1 ms.
support::SyntheticSettings leavingWithCurrent()
{
    support::SyntheticSettings settings;
    settings.tailTime = 3e-4;
    settings.tailTau = 1e-4;
    return settings;
}

INSTANTIATE_TEST_SUITE_P(
    TraceFit, BenchTraces,
    ::testing::Values(
        BenchCase{"OffsetPlus3Percent", offsetOf(0.03, 0), "", FitBaseline::Constant, {}, 0.02, 3.0},
        BenchCase{"OffsetMinus3PercentAfter2000PreTrigger", offsetOf(-0.03, 2000), "", FitBaseline::Constant, {}, 0.02, 3.0},
        BenchCase{"Drift2PercentLinear", driftOf(0.02), "", FitBaseline::Linear, {}, 0.03, 3.0},
        BenchCase{"EightBitClippedAt90Percent", clippedAt(0.9), "", FitBaseline::Constant, {}, 0.015, 3.0},
        BenchCase{"EightBitClippedAt95Percent", clippedAt(0.95), "", FitBaseline::Constant, {}, 0.015, 3.0},
        BenchCase{"BenchMixture", support::benchMixture(), "", FitBaseline::Linear, {}, 0.02, 3.0},
        BenchCase{"RogowskiDroop10ms", droopOf(0.01), "", FitBaseline::Constant, 0.01, 0.02, 3.0},
        BenchCase{"RogowskiDroop20ms", droopOf(0.02), "", FitBaseline::Constant, 0.02, 0.02, 3.0},
        BenchCase{"LeavesTheRailsWithCurrent", leavingWithCurrent(), "150", FitBaseline::Constant, {}, 0.03, 3.0}),
    [](const auto& info) { return std::string(info.param.name); });

// An oversampled record: the noise correlated from sample to sample (0.774,
// about 7.8 samples to one independent). The sigmas widen by the
// correlation the residuals show, so the truth stays within them; the
// residual is compared with the noise's whole size, not its sample-to-sample
// part, so the fit is neither warned of nor refused.
TEST(TraceFit, CorrelatedNoiseWidensTheSigmas)
{
    support::SyntheticSettings synthetic;
    synthetic.correlation = 0.774;
    const ParamTexts truth = truthTexts();
    const support::SyntheticShot shot = support::synthesizeShot(truth, synthetic);
    const FitSettings settings = threeParamSettings(truth, shot.velocity);
    const FitResult result = fitTrace(support::traceOf(shot), settings);
    const std::vector<FitReportLine> report = fitReport(result, settings, commandLineWording());

    EXPECT_GT(result.samplesPerIndependent, 5.0);
    EXPECT_LT(result.samplesPerIndependent, 11.0);
    EXPECT_LT(result.noise, 0.6 * result.residualNoise); // the sample-to-sample part alone is far smaller
    for (const auto& [param, value] : kTruth) {
        const FittedParam& fitted = fittedOf(result, param);
        SCOPED_TRACE(launcherParamTable[param].option);
        EXPECT_LE(std::abs(fitted.value - value), 3.0 * fitted.sigma) << reportText(report);
    }
    EXPECT_TRUE(result.adopted) << reportText(report);
    EXPECT_TRUE(saysSomething(report, FitReportLine::Kind::Value, "噪声前后相关")) << reportText(report);
    EXPECT_FALSE(saysSomething(report, FitReportLine::Kind::Warning, "")) << reportText(report);
}

// A 3 % offset fitted without a baseline: the model cannot explain the trace
// (its residual 1.2 times the noise), which the report says, and the values
// are off by far more than their sigmas; with the baseline they are not.
TEST(TraceFit, ResidualAboveTheNoiseIsWarned)
{
    const ParamTexts truth = truthTexts();
    const support::SyntheticShot shot = support::synthesizeShot(truth, offsetOf(0.03, 0));
    FitSettings settings = threeParamSettings(truth, shot.velocity);
    settings.baseline = FitBaseline::None;
    const FitResult result = fitTrace(support::traceOf(shot), settings);
    const std::vector<FitReportLine> report = fitReport(result, settings, commandLineWording());
    EXPECT_GT(result.residualRms, kHonestNoises * result.residualNoise);
    EXPECT_TRUE(saysSomething(report, FitReportLine::Kind::Warning, "模型不能完全解释这条波形，标准差不可信"))
        << reportText(report);
    EXPECT_TRUE(saysSomething(report, FitReportLine::Kind::Value, "baseline: 不拟合")) << reportText(report);
}

// Without a velocity the gradient is never adopted, however small its sigma
// comes out. (On this trace a model whose projectile left the rails early,
// its current cut to zero there, made the gradient look determined to
// 0.3 %, 126 sigmas from its truth.)
TEST(TraceFit, GradientWithoutVelocityIsNeverAdopted)
{
    support::SyntheticSettings synthetic;
    synthetic.seed = 14;
    const ParamTexts truth = truthTexts();
    const support::SyntheticShot shot = support::synthesizeShot(truth, synthetic);
    FitSettings settings = threeParamSettings(truth, shot.velocity);
    settings.velocity.reset();
    const FitResult result = fitTrace(support::traceOf(shot), settings);
    const FittedParam& gradient = fittedOf(result, kGradient);
    EXPECT_FALSE(gradient.determined);
    EXPECT_FALSE(gradient.adopted);
    EXPECT_EQ(result.texts[kGradient], "0.65");
    EXPECT_TRUE(fittedOf(result, kResistance).adopted);
    EXPECT_TRUE(result.adopted);
    const std::vector<FitReportLine> report = fitReport(result, settings, commandLineWording());
    EXPECT_TRUE(saysSomething(report, FitReportLine::Kind::Value, "fit: inductance-gradient 未确定，未采用："))
        << reportText(report);
    EXPECT_TRUE(saysSomething(report, FitReportLine::Kind::Warning, "没有实测速度")) << reportText(report);
}

// ------------------------------------------------------------ the noise

// The trace's noise from its second differences leaves out the clipped
// samples and the spikes of the switch closing.
TEST(TraceFit, TraceNoiseIgnoresClippingAndSpikes)
{
    support::SyntheticSettings synthetic = support::benchMixture();
    synthetic.spikeShare = 1.0;
    const support::SyntheticShot shot = support::synthesizeShot(truthTexts(), synthetic);
    const double noise = traceNoise(support::traceOf(shot));
    EXPECT_NEAR(noise, 0.02 * shot.peak, 0.1 * 0.02 * shot.peak);
}

// ------------------------------------------------------------ refusals

// A fit whose shots may run only as many passes as the starting shot's: every
// shot that needs more fails, and the search still ends with an answer. The
// progress is told after every shot, the shots counting up to the result's.
TEST(TraceFit, ShotsPastThePassBudgetFail)
{
    const ParamTexts truth = truthTexts();
    const support::SyntheticShot shot = support::synthesizeShot(truth, support::SyntheticSettings{});
    FitSettings settings;
    settings.start = truth;
    settings.start[kEsr] = "1.5";
    settings.fitted = {kEsr};
    settings.passFactor = 1;
    std::vector<std::size_t> told;
    const FitResult result = fitTrace(support::traceOf(shot), settings, nullptr,
                                      [&told](std::size_t shots, double) { told.push_back(shots); });
    const DischargeOutcome start = simulateDischarge(launcherParamsFromTexts(textsOf(settings.start)));
    EXPECT_EQ(result.passBudget, start.capacitorPasses + start.diodePasses);
    EXPECT_LE(result.mostPasses, result.passBudget);
    EXPECT_GT(result.failedShots, 0u);
    EXPECT_TRUE(saysSomething(fitReport(result, settings, commandLineWording()), FitReportLine::Kind::Value, "超出每次"));
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.back(), result.shots);
}

// Seven parameters on ten rows: the shots of the search may run ten times
// the start's passes, no more, so the search ends after its budget of shots
// however slow the shots at the corners of its box; with more unknowns than
// the rows can tell, nothing is adopted.
TEST(TraceFit, SevenParametersOnTenRowsEndWithinTheirBudgets)
{
    ParamTexts truth = defaultParamTexts();
    truth[launcherParamIndex(&LauncherParams::timeStep)] = "100";
    support::SyntheticSettings synthetic;
    synthetic.points = 10;
    synthetic.offset = 0.0;
    const support::SyntheticShot shot = support::synthesizeShot(truth, synthetic);
    const Trace trace = support::traceOf(shot);
    ASSERT_EQ(trace.t.size(), 10u);
    FitSettings settings;
    settings.start = truth;
    settings.fitted = {kGradient,
                       launcherParamIndex(&LauncherParams::projectileMass),
                       kResistance,
                       kEsr,
                       launcherParamIndex(&LauncherParams::maxResistance),
                       launcherParamIndex(&LauncherParams::capacitance),
                       launcherParamIndex(&LauncherParams::railLength)};
    settings.budget = 120;
    const FitResult result = fitTrace(trace, settings);
    const DischargeOutcome start = simulateDischarge(launcherParamsFromTexts(textsOf(truth)));
    EXPECT_EQ(result.passBudget, FitSettings::kDefaultPassFactor * (start.capacitorPasses + start.diodePasses));
    EXPECT_LE(result.mostPasses, result.passBudget);
    // The budget, the second search's least, the start, the two analyses and the Jacobian.
    EXPECT_LE(result.shots, settings.budget + 4 * 8 + 3 + 2 * 7);
    EXPECT_FALSE(result.adopted);
    EXPECT_TRUE(std::any_of(result.refusals.begin(), result.refusals.end(), [](const FitRefusal& refusal) {
        return refusal.kind == FitRefusal::Kind::NothingDetermined;
    }));
    EXPECT_EQ(result.texts, truth);
}

// The report's lines, in order and of their kinds, for a result that nothing
// is adopted from: a value on its bound, the residual far above the noise.
TEST(TraceFit, ReportTellsWhyNothingIsAdopted)
{
    FitSettings settings;
    settings.start = defaultParamTexts();
    settings.fitted = {kResistance, kEsr};
    settings.velocity = 120.0;
    FitResult result;
    result.texts = settings.start;
    result.params = {FittedParam{kResistance, 1.34597, 0.0039, true, false, 0, 0.12, 12.0},
                     FittedParam{kEsr, 15.0, 0.49, true, false, 1, 0.15, 15.0}};
    result.correlation = {1.0, -0.93, -0.93, 1.0};
    result.refusals = {{FitRefusal::Kind::OnBound, kEsr}, {FitRefusal::Kind::ResidualOverNoise, 0}};
    result.offset = 4e-6;
    result.offsetSigma = 2e-7;
    result.baseline = FitBaseline::Constant;
    result.residualRms = 3000.0;
    result.residualNoise = 800.0;
    result.measuredPeak = 40000.0;
    result.modelVelocity = 119.0;
    result.velocitySigma = 1.2;
    result.used.assign(2000, 1);
    result.samplesUsed = 1990;
    result.samplesClipped = 10;
    result.shots = 150;
    const std::vector<FitReportLine> lines = fitReport(result, settings, commandLineWording());

    std::vector<std::string> prefixes;
    for (const FitReportLine& line : lines)
        prefixes.push_back(line.text.substr(0, line.text.find(':')));
    EXPECT_EQ(prefixes, (std::vector<std::string>{"fit", "fit", "correlation", "offset", "baseline", "samples",
                                                  "residual", "velocity", "shots", "warning", "refused", "refused",
                                                  "refused"}))
        << reportText(lines);
    EXPECT_EQ(lines[1].text, "fit: capacitor-esr = 15.0000 ± 0.49 mΩ（一倍标准差；在寻找范围的上界上；未采用）");
    EXPECT_EQ(lines[9].kind, FitReportLine::Kind::Warning);
    EXPECT_NE(lines[9].text.find("3.75 倍"), std::string::npos) << lines[9].text;
    EXPECT_EQ(lines[10].kind, FitReportLine::Kind::Refusal);
    EXPECT_NE(lines[11].text.find("capacitor-esr 停在寻找范围的上界 15 mΩ（初值的 10 倍）上"), std::string::npos)
        << lines[11].text;
    EXPECT_NE(lines[11].text.find("--fit-range"), std::string::npos);
    EXPECT_NE(lines[12].text.find("是噪声 800 A 的 3.75 倍"), std::string::npos) << lines[12].text;
}

TEST(TraceFit, RefusesSettingsItCannotRun)
{
    const support::SyntheticShot shot = support::synthesizeShot(truthTexts(), support::SyntheticSettings{});
    const Trace trace = support::traceOf(shot);
    FitSettings settings = threeParamSettings(truthTexts(), shot.velocity);
    settings.velocity = 1e300;
    EXPECT_THROW(fitTrace(trace, settings), RuntimeError);
    settings = threeParamSettings(truthTexts(), shot.velocity);
    settings.range = 1.0;
    EXPECT_THROW(fitTrace(trace, settings), RuntimeError);
    settings = threeParamSettings(truthTexts(), shot.velocity);
    settings.rogowskiDroop = 0.0;
    EXPECT_THROW(fitTrace(trace, settings), RuntimeError);
    settings = threeParamSettings(truthTexts(), shot.velocity);
    Trace clipped = trace;
    clipped.clipped.assign(clipped.t.size(), 1);
    EXPECT_THROW(fitTrace(clipped, settings), RuntimeError);
}

// ------------------------------------------------------------ the optimiser

// The optimiser's shots may run passFactor times the base design's passes:
// with a factor of 1, the designs of the box that need more fail (a larger
// inductance lengthens the shot), the others run.
TEST(OptimizerPassBudget, ShotsPastItFail)
{
    OptimizerSettings settings;
    settings.base = defaultParamTexts();
    settings.base[launcherParamIndex(&LauncherParams::timeStep)] = "100";
    settings.varied = {{launcherParamIndex(&LauncherParams::maxInductance), 0.55, 1.6}}; // above 0.8 uH, more passes
    settings.objective = *findQuantity("exitVelocity");
    settings.budget = 20;
    settings.passFactor = 1;
    const OptimizerResult result = optimizeDesign(settings);
    const DischargeOutcome base = simulateDischarge(launcherParamsFromTexts(textsOf(settings.base)));
    EXPECT_EQ(result.passBudget, base.capacitorPasses + base.diodePasses);
    EXPECT_GT(result.failedShots, 0u);
    EXPECT_LT(result.failedShots, result.evaluations);
    ASSERT_TRUE(result.firstError);
    EXPECT_EQ(result.firstError->kind(), ErrorKind::RunLimit);
}

} // namespace
} // namespace quarvel
