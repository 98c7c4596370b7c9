#include "studies/trace_file.h"
#include "studies/trace_fit.h"

#include "support/scratch.h"
#include "support/synthetic_trace.h"
#include "platform/file_io.h"
#include "platform/runtime_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <string>

namespace quarvel {
namespace {

std::string tracePath(const std::string& name)
{
    return std::string(QUARVEL_TRACES) + "/" + name;
}


const std::size_t kGradient = launcherParamIndex(&LauncherParams::inductanceGradient);
const std::size_t kResistance = launcherParamIndex(&LauncherParams::initialResistance);
const std::size_t kEsr = launcherParamIndex(&LauncherParams::capacitorEsr);

// ---------------------------------------------------------------- fitting

// The launcher of the sample traces, its step coarser so that the tests run
// quickly; a synthetic truth is made with the same step.
ParamTexts truthTexts(const char* timeStep)
{
    ParamTexts texts = defaultParamTexts();
    texts[kGradient] = "0.5";
    texts[kResistance] = "1.4";
    texts[kEsr] = "1.2";
    texts[launcherParamIndex(&LauncherParams::timeStep)] = timeStep;
    return texts;
}

// The truth's three values 30 % off, each in its own direction.
ParamTexts startTexts(const char* timeStep)
{
    ParamTexts texts = truthTexts(timeStep);
    texts[kGradient] = "0.65";
    texts[kResistance] = "0.98";
    texts[kEsr] = "1.56";
    return texts;
}

FitSettings threeParamSettings(const char* timeStep, std::optional<double> velocity)
{
    FitSettings settings;
    settings.start = startTexts(timeStep);
    settings.fitted = {kGradient, kResistance, kEsr};
    settings.velocity = velocity;
    settings.threads = 2;
    return settings;
}

double valueOf(const FitResult& result, std::size_t param)
{
    for (const FittedParam& fitted : result.params) {
        if (fitted.param == param)
            return fitted.value;
    }
    return NAN;
}

struct SampleFitCase {
    const char* name;
    const char* file;
    TraceColumns columns;
};

class SampleTraceFits : public ::testing::TestWithParam<SampleFitCase> {};

TEST_P(SampleTraceFits, RecoverTheThreeParametersFrom30PercentOff)
{
    const SampleFitCase& c = GetParam();
    const Trace trace = readTraceFile(tracePath(c.file), c.columns);
    const FitResult result = fitTrace(trace, threeParamSettings("20", 119.23));
    // Within 4 %: the shunt's noise leaves its ESR 3.4 % low (at the traces'
    // own 2 ns step too), the others come within 2 %.
    EXPECT_NEAR(valueOf(result, kGradient), 0.5, 0.5 * 0.04);
    EXPECT_NEAR(valueOf(result, kResistance), 1.4, 1.4 * 0.04);
    EXPECT_NEAR(valueOf(result, kEsr), 1.2, 1.2 * 0.04);
    EXPECT_LT(result.residualRms / result.measuredPeak, 0.03);
}

INSTANTIATE_TEST_SUITE_P(
    TraceFit, SampleTraceFits,
    ::testing::Values(SampleFitCase{"ShuntTwoHeaders", "shunt-two-headers.csv", {1, 2, 1.0, 10000.0}},
                      SampleFitCase{"RogowskiFiveColumns", "rogowski-five-columns.csv", {4, 5, 1.0, 1000.0}},
                      SampleFitCase{"AmperesMicroseconds", "amperes-microseconds.txt", {1, 2, 1e-6, 1.0}}),
    [](const auto& info) { return std::string(info.param.name); });

Trace syntheticTrace(const support::SyntheticShot& shot)
{
    return readTrace(shot.text, TraceColumns{1, 2, 1e-6, 1.0}, "synthetic");
}

// A synthetic shot of 2 000 samples with 2 % noise and a 3.7 µs trigger
// offset, the chronograph 0.5 % fast: the three parameters from 30 % off come
// within 2 % of the truth, and the truth lies within two stated sigmas.
TEST(TraceFit, RecoversASyntheticShotWithinItsUncertainties)
{
    support::SyntheticSettings synthetic;
    synthetic.offset = 3.7e-6;
    const support::SyntheticShot shot = support::synthesizeShot(truthTexts("20"), synthetic);
    const FitResult result = fitTrace(syntheticTrace(shot), threeParamSettings("20", shot.velocity * 1.005));

    const std::pair<std::size_t, double> truth[] = {{kGradient, 0.5}, {kResistance, 1.4}, {kEsr, 1.2}};
    ASSERT_EQ(result.params.size(), 3u);
    for (const auto& [param, value] : truth) {
        const FittedParam& fitted = *std::find_if(result.params.begin(), result.params.end(),
                                                  [param](const FittedParam& p) { return p.param == param; });
        SCOPED_TRACE(launcherParamTable[param].option);
        EXPECT_NEAR(fitted.value, value, 0.02 * value);
        EXPECT_TRUE(fitted.determined);
        EXPECT_LE(std::abs(fitted.value - value), 2.0 * fitted.sigma);
    }
    // The resistance and the ESR trade against each other: only the diode
    // phase, without the ESR, tells them apart.
    ASSERT_EQ(result.correlation.size(), 9u);
    EXPECT_NEAR(result.correlation[0], 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(result.correlation[1 * 3 + 2], result.correlation[2 * 3 + 1]);
    EXPECT_LT(result.correlation[1 * 3 + 2], -0.5);
    EXPECT_NEAR(result.offset, 3.7e-6, 0.2e-6);
    EXPECT_LE(std::abs(result.offset - 3.7e-6), 3.0 * result.offsetSigma);
    EXPECT_NEAR(result.noise, 0.02 * shot.peak, 0.002 * shot.peak);
}

// The trigger offset alone, with one parameter: recovered to a fraction of a
// sample's interval.
TEST(TraceFit, RecoversTheTriggerOffset)
{
    support::SyntheticSettings synthetic;
    synthetic.offset = 6.3e-6;
    synthetic.noiseShare = 0.01;
    const support::SyntheticShot shot = support::synthesizeShot(truthTexts("20"), synthetic);
    FitSettings settings;
    settings.start = truthTexts("20");
    settings.start[kResistance] = "1.8";
    settings.fitted = {kResistance};
    const FitResult result = fitTrace(syntheticTrace(shot), settings);
    EXPECT_NEAR(result.offset, 6.3e-6, 0.1e-6);
    EXPECT_NEAR(valueOf(result, kResistance), 1.4, 0.02 * 1.4);
    EXPECT_EQ(result.texts[kResistance], formatShortest(valueOf(result, kResistance)));
    EXPECT_EQ(result.search.end, SearchStatus::End::Converged) << result.search.code;

    // The same search held to a few shots stops at its budget, and says so.
    FitSettings held = settings;
    held.budget = 5;
    const FitResult stopped = fitTrace(syntheticTrace(shot), held);
    EXPECT_EQ(stopped.search, (SearchStatus{SearchStatus::End::Budget, 5})); // NLOPT_MAXEVAL_REACHED
}

// The Jacobian's shots run in threads, each into its own place: the answer
// is the same to the bit whatever the threads.
TEST(TraceFit, AnswerDoesNotDependOnTheThreads)
{
    const support::SyntheticShot shot = support::synthesizeShot(truthTexts("20"), support::SyntheticSettings{});
    const Trace trace = syntheticTrace(shot);
    FitSettings settings = threeParamSettings("20", shot.velocity);
    settings.threads = 1;
    const FitResult alone = fitTrace(trace, settings);
    settings.threads = 3;
    const FitResult threaded = fitTrace(trace, settings);
    ASSERT_EQ(alone.params.size(), threaded.params.size());
    for (std::size_t k = 0; k < alone.params.size(); ++k) {
        EXPECT_EQ(alone.params[k].value, threaded.params[k].value);
        EXPECT_EQ(alone.params[k].sigma, threaded.params[k].sigma);
    }
    EXPECT_EQ(alone.offsetSigma, threaded.offsetSigma);
    EXPECT_EQ(alone.texts, threaded.texts);
    EXPECT_EQ(alone.shots, threaded.shots);
}

// Without a measured velocity the gradient is left undetermined and keeps its
// starting text, while the resistances are still found.
TEST(TraceFit, GradientWithoutVelocityIsUndetermined)
{
    const support::SyntheticShot shot = support::synthesizeShot(truthTexts("20"), support::SyntheticSettings{});
    const FitResult result = fitTrace(syntheticTrace(shot), threeParamSettings("20", std::nullopt));
    const FittedParam& gradient = result.params[0];
    EXPECT_EQ(gradient.param, kGradient);
    EXPECT_FALSE(gradient.determined);
    EXPECT_GT(gradient.sigma, kUndeterminedShare * gradient.value);
    EXPECT_EQ(result.texts[kGradient], "0.65");
}

// A cancel from another thread, in the middle of the search, ends it marked
// cancelled, with the starting texts.
TEST(TraceFit, CancelEndsTheSearch)
{
    const support::SyntheticShot shot = support::synthesizeShot(truthTexts("20"), support::SyntheticSettings{});
    const Trace trace = syntheticTrace(shot);
    const FitSettings settings = threeParamSettings("20", shot.velocity);
    std::atomic<bool> cancel{false};
    std::jthread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel = true;
    });
    const FitResult result = fitTrace(trace, settings, &cancel);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.search.end, SearchStatus::End::Cancelled);
    EXPECT_EQ(result.texts, settings.start);
}

// ---------------------------------------------------------------- the sigmas

// A model linear in its unknowns has the covariance σ²(XᵀX)⁻¹ exactly. The
// reading here is c + g·(t − offset)·(1 + t/T), linear in the offset and the
// baseline c: X's columns are −g·(1 + t/T) (per second of offset) and 1 (per
// ampere). The fit's route to its sigmas, the offset's column by central
// differences per kOffsetScale and the rows divided by s, must give the same
// to rounding: were the offset's step changed in the shift and not in the
// divisor, the offset's sigma would be off by that factor.
TEST(FitSigmas, LinearModelGivesItsClosedFormCovariance)
{
    const std::size_t n = 41;
    const double N = double(n);
    const double g = 2.5e6;   // A/s
    const double T = 40e-6;   // s
    const double offset = 3e-6;
    const double sigma = 0.37;       // A, the residuals' s (times √κ)
    const double baselineUnit = 7.0; // A per unit of the baseline's column
    std::vector<double> t(n), x(n);
    for (std::size_t i = 0; i < n; ++i) {
        t[i] = 1e-6 * double(i);
        x[i] = -g * (1.0 + t[i] / T);
    }
    const auto modelAt = [&](double at) {
        std::vector<double> readings(n);
        for (std::size_t i = 0; i < n; ++i)
            readings[i] = (g * (t[i] - at)) * (1.0 + t[i] / T);
        return readings;
    };
    const std::vector<double> offsetColumn = fitdetail::offsetColumn(modelAt, offset);
    ASSERT_EQ(offsetColumn.size(), n);
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_NEAR(offsetColumn[i], x[i] * kOffsetScale, 1e-8 * std::abs(x[i] * kOffsetScale)) << i;

    // The closed form.
    double sxx = 0.0, sx = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sxx += x[i] * x[i];
        sx += x[i];
    }
    const double det = sxx * N - sx * sx;
    const double offsetVariance = sigma * sigma * N / det;     // s²
    const double baselineVariance = sigma * sigma * sxx / det; // A²
    const double crossCovariance = -sigma * sigma * sx / det;  // s·A

    const std::vector<double> baselineColumn(n, baselineUnit);
    const std::vector<double> covariance = fitdetail::leastSquaresCovariance({offsetColumn, baselineColumn}, n, sigma);
    ASSERT_EQ(covariance.size(), 4u);
    EXPECT_NEAR(std::sqrt(covariance[0]) * kOffsetScale, std::sqrt(offsetVariance), 1e-9 * std::sqrt(offsetVariance));
    EXPECT_NEAR(std::sqrt(covariance[3]) * baselineUnit, std::sqrt(baselineVariance), 1e-9 * std::sqrt(baselineVariance));
    EXPECT_NEAR(covariance[1] * kOffsetScale * baselineUnit, crossCovariance, 1e-9 * std::abs(crossCovariance));
    EXPECT_NEAR(covariance[1], covariance[2], 1e-12 * std::abs(covariance[1]));

    // A row past the scaled ones (the velocity's) counts as it stands: here
    // one more reading of the baseline's column alone, of unit weight.
    std::vector<double> offsetWithRow = offsetColumn, baselineWithRow = baselineColumn;
    offsetWithRow.push_back(0.0);
    baselineWithRow.push_back(1.0);
    const std::vector<double> weighed = fitdetail::leastSquaresCovariance({offsetWithRow, baselineWithRow}, n, sigma);
    ASSERT_EQ(weighed.size(), 4u);
    const double k = kOffsetScale, s2 = sigma * sigma;
    const double a = sxx * k * k / s2, b = sx * k * baselineUnit / s2, d = N * baselineUnit * baselineUnit / s2 + 1.0;
    const double expected = d / (a * d - b * b); // per kOffsetScale²
    EXPECT_NEAR(weighed[0], expected, 1e-9 * expected);

    // No covariance where JᵀJ is singular or the rows' scale is not usable.
    EXPECT_TRUE(fitdetail::leastSquaresCovariance({baselineColumn, baselineColumn}, n, sigma).empty());
    EXPECT_TRUE(fitdetail::leastSquaresCovariance({offsetColumn, baselineColumn}, n, 0.0).empty());
}

TEST(TraceFit, RefusesWhatItCannotRun)
{
    const support::SyntheticShot shot = support::synthesizeShot(truthTexts("20"), support::SyntheticSettings{});
    const Trace trace = syntheticTrace(shot);
    FitSettings settings = threeParamSettings("20", std::nullopt);
    settings.fitted.clear();
    EXPECT_THROW(fitTrace(trace, settings), RuntimeError);
    settings = threeParamSettings("20", std::nullopt);
    settings.start[kEsr] = "0";
    EXPECT_THROW(fitTrace(trace, settings), RuntimeError);
}

} // namespace
} // namespace quarvel
