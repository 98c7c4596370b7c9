#include "core/discharge.h"
#include "core/time_step.h"
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

namespace quarvel {
namespace {

// A launcher: the defaults with some parameters changed.
LauncherParams design(const std::function<void(LauncherParams&)>& change = {})
{
    LauncherParams p = defaultLauncherParams();
    if (change)
        change(p);
    return p;
}

struct TimeScaleCase {
    const char* name;
    LauncherParams params;
    std::optional<double> oscillation; // s
    std::optional<double> decay;       // s
    std::optional<double> largest;     // s
    const char* boundBy;               // the scale the warning names, or "" when there is none
    const char* suggested;             // the trustworthy step it names, ns
};

class CircuitTimeScalesOf : public testing::TestWithParam<TimeScaleCase> {};

TEST_P(CircuitTimeScalesOf, BoundTheStep)
{
    const TimeScaleCase& c = GetParam();
    const CircuitTimeScales scales = circuitTimeScales(c.params);
    ASSERT_EQ(scales.oscillation.has_value(), c.oscillation.has_value());
    if (c.oscillation) {
        EXPECT_NEAR(*scales.oscillation, *c.oscillation, *c.oscillation * 1e-12);
    }
    ASSERT_EQ(scales.decay.has_value(), c.decay.has_value());
    if (c.decay) {
        EXPECT_NEAR(*scales.decay, *c.decay, *c.decay * 1e-12);
    }
    const std::optional<double> largest = largestTrustworthyStep(c.params);
    ASSERT_EQ(largest.has_value(), c.largest.has_value());
    if (!c.largest) {
        // Nothing to measure the step against: no warning, however coarse.
        LauncherParams coarse = c.params;
        coarse.timeStep = 1.0;
        EXPECT_EQ(coarseStepWarning(coarse), std::nullopt);
        return;
    }
    EXPECT_NEAR(*largest, *c.largest, *c.largest * 1e-12);

    // A step at the bound passes; the next double above it draws the warning.
    LauncherParams p = c.params;
    p.timeStep = *largest;
    EXPECT_EQ(coarseStepWarning(p), std::nullopt);
    p.timeStep = std::nextafter(*largest, 1.0);
    const std::optional<std::string> warning = coarseStepWarning(p);
    ASSERT_TRUE(warning);
    EXPECT_NE(warning->find(c.boundBy), std::string::npos) << *warning;
    EXPECT_NE(warning->find("不超过 " + std::string(c.suggested) + " ns"), std::string::npos) << *warning;

    // The step it suggests, typed as such, draws no warning.
    p.timeStep = parseNumber(c.suggested) / 1e9;
    EXPECT_EQ(coarseStepWarning(p), std::nullopt);
}

// √(L_min·C) and L_min/(R_C + max(R_0, R_max)); the step within 1/300 of the
// first and 1/2 of the second.
INSTANTIATE_TEST_SUITE_P(
    Designs, CircuitTimeScalesOf,
    testing::Values(
        // 0.5 µH, 20000 µF: 100 µs; 0.5 µH over 3 mΩ: 166.7 µs.
        TimeScaleCase{"Defaults", design(), 100e-6, 0.5e-6 / 3e-3, 100e-6 / 300, "√(L_min·C) 约为 100 µs", "300"},
        // A smaller bank rings faster: √(0.5 µH · 2000 µF) = 31.6 µs.
        TimeScaleCase{"SmallBank", design([](LauncherParams& p) { p.capacitance = 2000e-6; }),
                      std::sqrt(0.5e-6 * 2000e-6), 0.5e-6 / 3e-3, std::sqrt(0.5e-6 * 2000e-6) / 300,
                      "√(L_min·C) 约为 31.6 µs", "100"},
        // The largest resistance counts, wherever it lies: 0.5 µH / (1.5 + 30) mΩ.
        TimeScaleCase{"ResistanceGrowsAlongTheRails", design([](LauncherParams& p) { p.maxResistance = 30e-3; }),
                      100e-6, 0.5e-6 / 31.5e-3, 100e-6 / 300, "√(L_min·C)", "300"},
        // Heavily damped: 0.5 µH over 2 Ω decays in 0.25 µs; the step within 125 ns.
        TimeScaleCase{"Overdamped", design([](LauncherParams& p) {
                          p.initialResistance = 1.0;
                          p.maxResistance = 0.5;
                          p.capacitorEsr = 1.0;
                      }),
                      100e-6, 0.25e-6, 0.125e-6, "L_min/R 约为 250 ns", "100"},
        // A step below 1 ns: √(0.01 µH · 1 µF) = 0.1 µs, within 0.333 ns.
        TimeScaleCase{"TinyCircuit", design([](LauncherParams& p) {
                          p.minInductance = 0.01e-6;
                          p.capacitance = 1e-6;
                      }),
                      0.1e-6, 0.01e-6 / 3e-3, 0.1e-6 / 300, "√(L_min·C) 约为 100 ns", "0.3"},
        // No resistance: only the oscillation bounds the step.
        TimeScaleCase{"NoResistance", design([](LauncherParams& p) {
                          p.initialResistance = 0.0;
                          p.maxResistance = 0.0;
                          p.capacitorEsr = 0.0;
                      }),
                      100e-6, std::nullopt, 100e-6 / 300, "√(L_min·C)", "300"},
        // A negative capacitance does not ring; the decay still bounds the step.
        TimeScaleCase{"NegativeCapacitance", design([](LauncherParams& p) { p.capacitance = -0.02; }), std::nullopt,
                      0.5e-6 / 3e-3, 0.5e-6 / 3e-3 / 2, "L_min/R 约为 167 µs", "80000"},
        // No inductance: no time scale at all.
        TimeScaleCase{"NoInductance", design([](LauncherParams& p) { p.minInductance = 0.0; }), std::nullopt,
                      std::nullopt, std::nullopt, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CoarseStepWarning, NamesTheStepTheScaleAndATrustworthyStep)
{
    // The default shot draws no warning; its step is 1/10000 of √(L_min·C).
    EXPECT_EQ(coarseStepWarning(design()), std::nullopt);

    // 100 µs: the exit velocity comes out ten times too high, with no other sign.
    const LauncherParams coarse = design([](LauncherParams& p) { p.timeStep = 100000e-9; });
    EXPECT_EQ(coarseStepWarning(coarse),
              "时间步长 100000 ns 对这个电路太粗（电路振荡的时间尺度 √(L_min·C) 约为 100 µs），"
              "出口速度等结果的误差可能超过 1%；可信的时间步长不超过 300 ns。");
    // 32 µs: too low by half.
    EXPECT_TRUE(coarseStepWarning(design([](LauncherParams& p) { p.timeStep = 32000e-9; })));

    // A step not above 0 is refused by the shot itself, not warned about.
    EXPECT_EQ(coarseStepWarning(design([](LauncherParams& p) { p.timeStep = 0.0; })), std::nullopt);
    EXPECT_EQ(coarseStepWarning(design([](LauncherParams& p) { p.timeStep = -1.0; })), std::nullopt);
}

// What the bound promises, on whole shots: at the largest trustworthy step the
// exit velocity is within 1 % of that of a step 30 times finer, and three times
// above it, no longer.
class TrustworthyStep : public testing::TestWithParam<std::pair<const char*, LauncherParams>> {};

TEST_P(TrustworthyStep, KeepsTheExitVelocityWithinOnePercent)
{
    LauncherParams p = GetParam().second;
    const double largest = *largestTrustworthyStep(p);
    const auto exitVelocity = [&p](double step) {
        p.timeStep = step;
        return simulateDischarge(p).finalVelocity;
    };
    const double reference = exitVelocity(largest / 30);
    EXPECT_LT(std::abs(exitVelocity(largest) - reference), 0.01 * reference);
    EXPECT_GT(std::abs(exitVelocity(3 * largest) - reference), 0.01 * reference);
}

INSTANTIATE_TEST_SUITE_P(
    Designs, TrustworthyStep,
    testing::Values(std::pair{"Defaults", design()},
                    std::pair{"SmallBank", design([](LauncherParams& p) { p.capacitance = 2000e-6; })},
                    std::pair{"HighVoltageSmallBank", design([](LauncherParams& p) {
                                  p.capacitance = 200e-6;
                                  p.minInductance = 2e-6;
                                  p.maxInductance = 3e-6;
                                  p.chargeVoltage = 2000.0;
                              })}),
    [](const auto& info) { return std::string(info.param.first); });

} // namespace
} // namespace quarvel
