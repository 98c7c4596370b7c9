// The studies in the continuous model: the batch runs each design's shot as
// runShot solves it alone, and the sweep, the optimiser, the design rounding
// and the fit take their model from their settings.

#include "core/continuous/continuous.h"
#include "core/shot.h"
#include "studies/batch.h"
#include "studies/cancel_watch.h"
#include "studies/design_rounding.h"
#include "studies/fit_report.h"
#include "studies/optimizer.h"
#include "studies/search_status.h"
#include "studies/sweep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace quarvel {
namespace {

constexpr ModelChoice kContinuous{ModelKind::Continuous, kDefaultTolerance};

ParamTexts textsWith(std::size_t param, const std::string& text)
{
    ParamTexts texts = defaultParamTexts();
    texts[param] = text;
    return texts;
}

// A few designs: ordinary ones, one whose text is no number, one that fails
// in its discharge, one with a coarse step the continuous model leaves aside.
std::vector<ParamTexts> mixedDesigns()
{
    const std::size_t voltage = launcherParamIndex(&LauncherParams::chargeVoltage);
    const std::size_t mass = launcherParamIndex(&LauncherParams::projectileMass);
    const std::size_t step = launcherParamIndex(&LauncherParams::timeStep);
    return {defaultParamTexts(),        textsWith(voltage, "250"), textsWith(mass, "abc"),
            textsWith(voltage, "-1"),   textsWith(step, "100000"), textsWith(mass, "3")};
}

// Every design's shot in the batch is the one runShot gives alone, to the
// last bit: outcome, figures, or the same error.
TEST(ContinuousBatch, EachShotIsRunShotAlone)
{
    const std::vector<ParamTexts> designs = mixedDesigns();
    std::vector<BatchShot> shots(designs.size());
    std::vector<int> handed(designs.size(), 0);
    CancelWatch watch(nullptr);
    runBatch(designs, watch, kDischargePassLimit, [&](std::size_t i, BatchShot&& shot) {
        ++handed[i];
        shots[i] = std::move(shot);
    }, kContinuous);

    for (std::size_t i = 0; i < designs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(handed[i], 1);
        EXPECT_FALSE(shots[i].cancelled);
        std::vector<std::string> figures;
        try {
            const ShotRun alone = runShot(
                designs[i], [&](const ShotFigureInfo&, const std::string& text) { figures.push_back(text); }, nullptr,
                nullptr, kContinuous);
            ASSERT_FALSE(shots[i].error) << shots[i].error->message();
            ASSERT_TRUE(shots[i].outcome);
            EXPECT_EQ(*shots[i].outcome, alone.outcome);
            EXPECT_EQ(shots[i].figures, figures);
            ASSERT_TRUE(shots[i].result);
        } catch (const RuntimeError& error) {
            ASSERT_TRUE(shots[i].error);
            EXPECT_EQ(shots[i].error->kind(), error.kind());
            EXPECT_EQ(shots[i].error->message(), error.message());
            EXPECT_EQ(shots[i].figures, figures);
        }
    }
    EXPECT_TRUE(shots[2].error);  // "abc"
    EXPECT_TRUE(shots[3].error);  // a negative voltage
    // The coarse step is not used: the same shot as the default's.
    EXPECT_EQ(shots[4].outcome, shots[0].outcome);
    // And the continuous model is another model than the scheme's.
    CancelWatch schemeWatch(nullptr);
    std::optional<DischargeOutcome> scheme;
    runBatch(std::span(designs).first(1), schemeWatch, kDischargePassLimit,
             [&](std::size_t, BatchShot&& shot) { scheme = shot.outcome; });
    ASSERT_TRUE(scheme);
    EXPECT_NE(*scheme, *shots[0].outcome);
}

TEST(ContinuousBatch, ACancelledWatchHandsEveryShotOnCancelled)
{
    const std::vector<ParamTexts> designs = mixedDesigns();
    const std::atomic<bool> cancel{true};
    CancelWatch watch(&cancel);
    std::size_t cancelled = 0;
    runBatch(designs, watch, kDischargePassLimit, [&](std::size_t, BatchShot&& shot) { cancelled += shot.cancelled; },
             kContinuous);
    EXPECT_EQ(cancelled, designs.size() - 1); // all but the text that is no number, refused before any shot
}

// The evaluations, spread over threads, are each design's own, whatever the threads.
TEST(ContinuousBatch, EvaluationsDoNotDependOnTheThreads)
{
    const std::size_t voltage = launcherParamIndex(&LauncherParams::chargeVoltage);
    std::vector<ParamTexts> designs;
    for (int v = 100; v <= 400; v += 20)
        designs.push_back(textsWith(voltage, std::to_string(v)));
    const std::vector<Quantity> quantities{*findQuantity("exitVelocity"), *findQuantity("peakCurrent")};
    const std::vector<Evaluation> one = evaluateDesigns(designs, quantities, 1, nullptr, kDischargePassLimit, kContinuous);
    const std::vector<Evaluation> two = evaluateDesigns(designs, quantities, 2, nullptr, kDischargePassLimit, kContinuous);
    ASSERT_EQ(one.size(), designs.size());
    for (std::size_t i = 0; i < designs.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(one[i].error);
        EXPECT_EQ(one[i].values, two[i].values);
        ShotResult result;
        const ShotRun alone = runShot(designs[i], [](const ShotFigureInfo&, const std::string&) {}, nullptr, nullptr,
                                      kContinuous);
        EXPECT_EQ(one[i].values[0], alone.outcome.finalVelocity);
    }

    // The sweep likewise.
    const std::vector<SweepAxis> axes{sweepAxis(voltage, 100, 400, 7)};
    std::vector<std::vector<std::string>> rows1(7), rows2(7);
    runSweep(defaultParamTexts(), axes, 1, [&](std::size_t i, const SweepPoint& p) { rows1[i] = p.figures; }, {}, nullptr,
             kContinuous);
    runSweep(defaultParamTexts(), axes, 2, [&](std::size_t i, const SweepPoint& p) { rows2[i] = p.figures; }, {}, nullptr,
             kContinuous);
    EXPECT_EQ(rows1, rows2);
    std::vector<std::string> figures;
    runShot(textsWith(voltage, "150"), [&](const ShotFigureInfo&, const std::string& text) { figures.push_back(text); },
            nullptr, nullptr, kContinuous);
    EXPECT_EQ(rows1[1], figures);
}

OptimizerSettings smallSearch()
{
    OptimizerSettings settings;
    settings.base = defaultParamTexts();
    settings.varied = {{launcherParamIndex(&LauncherParams::chargeVoltage), 100.0, 500.0},
                       {launcherParamIndex(&LauncherParams::capacitance), 5000.0, 40000.0}};
    settings.objective = *findQuantity("exitVelocity");
    settings.goal = Goal::Maximize;
    settings.limits = {{*findQuantity("stored-energy"), Limit::Sense::AtMost, 1000.0}};
    settings.budget = 24;
    settings.threads = 2;
    settings.model = kContinuous;
    return settings;
}

// The optimiser's shots, and the rounding's, are solved in the model of its
// settings; no pass factor bounds them.
TEST(ContinuousOptimizer, FindsDesignsInItsModel)
{
    const OptimizerSettings settings = smallSearch();
    const OptimizerResult result = optimizeDesign(settings);
    ASSERT_TRUE(result.best);
    EXPECT_EQ(result.passBudget, kDischargePassLimit);
    const ShotRun shot = runShot(result.best->texts, [](const ShotFigureInfo&, const std::string&) {}, nullptr, nullptr,
                                 kContinuous);
    EXPECT_EQ(result.best->objective, shot.outcome.finalVelocity);

    const RoundedDesign rounded = roundFoundDesign(settings, *result.best);
    ASSERT_FALSE(rounded.cancelled);
    const ShotRun again = runShot(rounded.design.texts, [](const ShotFigureInfo&, const std::string&) {}, nullptr,
                                  nullptr, kContinuous);
    EXPECT_EQ(rounded.design.objective, again.outcome.finalVelocity);

    // A tolerance outside (0, 1) is refused before any shot.
    OptimizerSettings bad = settings;
    bad.model.tolerance = 0.0;
    EXPECT_THROW(optimizeDesign(bad), RuntimeError);
}

TEST(ContinuousFitReport, SaysWhichModelOnlyForTheContinuousOne)
{
    EXPECT_EQ(modelLine(ModelChoice{}), std::nullopt);
    EXPECT_EQ(modelLine(kContinuous), "model: continuous 1e-09");
    EXPECT_EQ(modelLine(ModelChoice{ModelKind::Continuous, 2.5e-7}), "model: continuous 2.5e-07");

    FitResult result;
    result.texts = defaultParamTexts();
    result.params = {{launcherParamIndex(&LauncherParams::initialResistance), 1.4, 0.01, true}};
    result.measuredPeak = 40000.0;
    result.residualRms = 500.0;
    result.residualNoise = 500.0;
    result.shots = 30;
    result.failedShots = 2;
    result.passBudget = 12345;
    FitSettings settings;
    settings.start = defaultParamTexts();
    settings.fitted = {launcherParamIndex(&LauncherParams::initialResistance)};
    std::vector<std::string> scheme;
    for (const FitReportLine& line : fitReport(result, settings, commandLineWording()))
        scheme.push_back(line.text);
    settings.model = kContinuous;
    std::vector<std::string> continuous;
    for (const FitReportLine& line : fitReport(result, settings, commandLineWording()))
        continuous.push_back(line.text);

    // One line more, right after the shots; the shots of the continuous model have no pass limit to tell.
    ASSERT_EQ(continuous.size(), scheme.size() + 1);
    std::size_t shots = 0;
    while (shots < scheme.size() && scheme[shots].rfind("shots: ", 0) != 0)
        ++shots;
    ASSERT_LT(shots, scheme.size());
    EXPECT_EQ(scheme[shots], "shots: 30（其中 2 次出错或超出每次 12345 步的限制，按失败计）");
    EXPECT_EQ(continuous[shots], "shots: 30（其中 2 次出错，按失败计）");
    EXPECT_EQ(continuous[shots + 1], "model: continuous 1e-09");
    for (std::size_t i = shots + 1; i < scheme.size(); ++i)
        EXPECT_EQ(continuous[i + 1], scheme[i]);
}

} // namespace
} // namespace quarvel
