#include "core/continuous/continuous.h"
#include "core/continuous/step_error.h"
#include "core/shot.h"
#include "core/shot_curves.h"
#include "core/shot_result.h"
#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include "support/runtime_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarvel {
namespace {

void discard(const ShotFigureInfo&, const std::string&) {}

// Runs f, which must throw a RuntimeError of kind whose message holds part.
void expectErrorWith(ErrorKind kind, const std::string& part, const std::function<void()>& f)
{
    try {
        f();
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.kind(), kind) << error.message();
        EXPECT_NE(error.message().find(part), std::string::npos) << error.message();
    }
}

// A design by the texts that differ from the defaults.
struct Design {
    const char* name;
    std::vector<std::pair<double LauncherParams::*, const char*>> texts;
};

void PrintTo(const Design& d, std::ostream* out)
{
    *out << d.name;
}

ParamTexts textsOf(const Design& d)
{
    ParamTexts texts = defaultParamTexts();
    for (const auto& [field, text] : d.texts)
        texts[launcherParamIndex(field)] = text;
    return texts;
}

ShotResult figuresOf(const ParamTexts& texts, const ModelChoice& model = {}, DischargeOutcome* outcome = nullptr)
{
    const LauncherParams params = launcherParamsFromTexts(quarvel::textsOf(texts));
    const DischargeOutcome shot = simulateInModel(params, model);
    if (outcome)
        *outcome = shot;
    return computeShotResult(params, shot, bankTexts(texts), discard);
}

// The continuous model is the limit of the stepping as its step goes to 0.
// The stepping's error is first order in the step, so its Richardson
// extrapolation R(Δt) = 2·f(Δt/2) − f(Δt) at Δt = 1 ns is that limit to within
// what is left; the continuous model must agree with it to 2·10⁻⁶ of each
// figure's size in the shot. A figure's size is the figure itself, or, for
// what a shot leaves over or loses, the size of what it is a part of: the
// stored energy ½·C·V_0² for the energies left or lost, 100 % for their
// shares, the charge voltage for the capacitor's, the peak current for the
// lowest current.
// What is left is not all of higher order: each phase of the stepping ends
// at the first pass past its crossing, somewhere within one step of it, and
// that part of the error does not extrapolate away. Its size shows in how far
// R(2 ns) and R(1 ns) disagree, which is allowed besides.
// The same holds for what the design checks take from a shot: the action
// integral of each phase and of both (their size the whole shot's), the
// diode phase's peak current and the largest current rate (their own size).
class ContinuousAgreesWithTheSteppingsLimit : public testing::TestWithParam<Design> {};

TEST_P(ContinuousAgreesWithTheSteppingsLimit, EveryFigure)
{
    ParamTexts texts = textsOf(GetParam());
    const LauncherParams params = launcherParamsFromTexts(quarvel::textsOf(texts));
    DischargeOutcome continuousShot;
    const ShotResult continuous = figuresOf(texts, {ModelKind::Continuous, kDefaultTolerance}, &continuousShot);
    std::vector<ShotResult> stepped; // at 2, 1 and 0.5 ns
    std::vector<DischargeOutcome> steppedShots;
    for (const char* step : {"2", "1", "0.5"}) {
        texts[launcherParamIndex(&LauncherParams::timeStep)] = step;
        stepped.push_back(figuresOf(texts, {}, &steppedShots.emplace_back()));
    }

    const double V0 = params.chargeVoltage;
    const double stored = (0.5 * params.capacitance) * (V0 * V0);
    const double peak = continuous.peakCurrent.value_or(0.0);
    const std::array<double, 18> sizes = {
        0.0,    0.0,   0.0, 0.0, 0.0, 0.0,        // peaks, exit velocity and energy, efficiency
        stored, 100.0, stored, 100.0, 0.0, stored, 100.0, // losses, leftovers, their shares, time
        V0,     stored, 100.0, V0, peak,          // the capacitor's leftovers, the lowest current
    };
    for (std::size_t i = 0; i < shotFigureTable.size(); ++i) {
        SCOPED_TRACE(std::string(shotFigureTable[i].name));
        const auto f = [&](std::size_t k) { return stepped[k].figure(i).value_or(0.0); };
        const double limit = 2.0 * f(2) - f(1);
        const double coarser = 2.0 * f(1) - f(0);
        const double value = continuous.figure(i).value_or(0.0);
        const double size = std::max(std::fabs(limit), sizes[i]);
        EXPECT_NEAR(value, limit, 2e-6 * size + std::fabs(limit - coarser))
            << "2 ns: " << formatShortest(f(0)) << ", 1 ns: " << formatShortest(f(1))
            << ", 0.5 ns: " << formatShortest(f(2));
    }

    const auto action = [](const DischargeOutcome& o) { return o.capacitorAction + o.diodeAction; };
    const double G = action(continuousShot);
    ASSERT_GT(G, 0.0);
    struct Check {
        const char* name;
        double (*of)(const DischargeOutcome&);
        double size;
    };
    const Check checks[] = {
        {"action", +action, G},
        {"capacitorAction", [](const DischargeOutcome& o) { return o.capacitorAction; }, G},
        {"diodeAction", [](const DischargeOutcome& o) { return o.diodeAction; }, G},
        {"highestDiodeCurrent", [](const DischargeOutcome& o) { return o.highestDiodeCurrent; }, 0.0},
        {"highestCurrentRate", [](const DischargeOutcome& o) { return o.highestCurrentRate; }, 0.0},
    };
    for (const Check& check : checks) {
        SCOPED_TRACE(check.name);
        const auto f = [&](std::size_t k) { return check.of(steppedShots[k]); };
        const double limit = 2.0 * f(2) - f(1);
        const double coarser = 2.0 * f(1) - f(0);
        const double size = std::max(std::fabs(limit), check.size);
        EXPECT_NEAR(check.of(continuousShot), limit, 2e-6 * size + std::fabs(limit - coarser))
            << "2 ns: " << formatShortest(f(0)) << ", 1 ns: " << formatShortest(f(1))
            << ", 0.5 ns: " << formatShortest(f(2));
    }
}

// Designs that end each way: the inductor energy spent in the diode phase
// (the defaults), the projectile off the rails in the capacitor phase and in
// the diode phase, and a current that rings below 0 (a diode drop above the
// charge voltage, so that the capacitor phase runs until the rail's end).
INSTANTIATE_TEST_SUITE_P(
    Designs, ContinuousAgreesWithTheSteppingsLimit,
    testing::Values(Design{"EnergySpent", {}},
                    Design{"RailExitInCapacitorPhase",
                           {{&LauncherParams::railLength, "30"}, {&LauncherParams::initialVelocity, "200"}}},
                    Design{"RailExitInDiodePhase", {{&LauncherParams::railLength, "180"}}},
                    Design{"RingingCurrent",
                           {{&LauncherParams::diodeDrop, "400"},
                            {&LauncherParams::initialVelocity, "100"},
                            {&LauncherParams::railLength, "100"}}}),
    [](const testing::TestParamInfo<Design>& info) { return std::string(info.param.name); });

TEST(SimulateContinuous, DesignsEndTheWayTheirNamesSay)
{
    const LauncherParams defaults = defaultLauncherParams();
    const DischargeOutcome spent = simulateContinuous(defaults);
    EXPECT_GT(spent.diodePasses, 0u);
    EXPECT_LT(spent.finalPosition, defaults.railLength);
    EXPECT_EQ(spent.finalCurrent, 0.0); // the energy spent exactly, where the stepping leaves a crumb
    EXPECT_NEAR(spent.finalCapacitorVoltage, -defaults.diodeDrop, 1e-9);

    LauncherParams ringing = launcherParamsFromTexts(quarvel::textsOf(textsOf(
        {"", {{&LauncherParams::diodeDrop, "400"}, {&LauncherParams::initialVelocity, "100"}, {&LauncherParams::railLength, "100"}}})));
    const DischargeOutcome rings = simulateContinuous(ringing);
    EXPECT_LT(rings.lowestCurrent, -1000.0);
    EXPECT_EQ(rings.diodePasses, 0u);
    EXPECT_NEAR(rings.finalPosition, ringing.railLength, 1e-12);
}

// The extremes are those of the continuous curves, between the solver's
// steps: the peak current is where dI/dt = 0, and no curve point passes it.
TEST(SimulateContinuous, CurvesKeepTheExtremesAndTheEnds)
{
    ShotCurves curves;
    const DischargeOutcome o = simulateContinuous(defaultLauncherParams(), kDefaultTolerance, nullptr, &curves);
    ASSERT_GT(curves.samples.size(), 100u);
    EXPECT_EQ(curves.samples.front().t, 0.0);
    EXPECT_TRUE(std::is_sorted(curves.samples.begin(), curves.samples.end(),
                               [](const CurveSample& a, const CurveSample& b) { return a.t < b.t; }));
    double highest = 0.0;
    for (const CurveSample& s : curves.samples)
        highest = std::max(highest, s.I);
    EXPECT_EQ(highest, o.highestCurrent.value());
    EXPECT_EQ(curves.samples.back().t, o.finalTime);
    EXPECT_EQ(curves.samples.back().v, o.finalVelocity);
    ASSERT_TRUE(curves.diodePhaseStart);
    EXPECT_GT(*curves.diodePhaseStart, 0.1e-3);

    // The outcome is the same with or without curves, also where the current
    // rings through several extremes.
    EXPECT_EQ(o, simulateContinuous(defaultLauncherParams()));
    LauncherParams ringing = defaultLauncherParams();
    ringing.diodeDrop = 400.0;
    ringing.initialVelocity = 100.0;
    ringing.railLength = 0.1;
    ShotCurves ringingCurves;
    EXPECT_EQ(simulateContinuous(ringing, kDefaultTolerance, nullptr, &ringingCurves), simulateContinuous(ringing));
}

// A launcher that cannot start fails as the stepping fails, by kind,
// parameter and cause; so does one that overflows or never ends, by kind.
struct FaultCase {
    const char* name;
    std::function<void(LauncherParams&)> change;
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

class ContinuousFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(ContinuousFaults, AreTheSteppingsErrors)
{
    LauncherParams p = defaultLauncherParams();
    GetParam().change(p);
    std::optional<RuntimeError> stepped;
    try {
        simulateDischarge(p, 2'000'000);
    } catch (const RuntimeError& error) {
        stepped = error;
    }
    ASSERT_TRUE(stepped);
    try {
        simulateContinuous(p);
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.kind(), stepped->kind()) << error.what();
        EXPECT_EQ(error.param(), stepped->param());
        EXPECT_EQ(error.cause(), stepped->cause());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ContinuousFaults,
    testing::Values(FaultCase{"ZeroMass", [](LauncherParams& p) { p.projectileMass = 0; }},
                    FaultCase{"ZeroCapacitance", [](LauncherParams& p) { p.capacitance = 0; }},
                    FaultCase{"ZeroRailLength", [](LauncherParams& p) { p.railLength = 0; }},
                    FaultCase{"ZeroMinimumInductance", [](LauncherParams& p) { p.minInductance = 0; }},
                    FaultCase{"ZeroRailLengthWithoutCharge",
                              [](LauncherParams& p) {
                                  p.railLength = 0;
                                  p.chargeVoltage = -1;
                              }},
                    FaultCase{"HugeChargeVoltage", [](LauncherParams& p) { p.chargeVoltage = 1e307; }},
                    FaultCase{"CapacitorPhaseNeverEnds",
                              [](LauncherParams& p) {
                                  p.inductanceGradient = 0;
                                  p.initialResistance = 10;
                                  p.maxResistance = 10;
                              }},
                    FaultCase{"StandingStill", [](LauncherParams& p) { p.chargeVoltage = 0; }}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(SimulateContinuous, RefusesWhatItCannotSolve)
{
    const LauncherParams p = defaultLauncherParams();
    for (double tolerance : {0.0, -1e-9, 1.0, std::nan("")}) {
        SCOPED_TRACE(tolerance);
        expectErrorWith(ErrorKind::InvalidArgument, "容差必须在 0 和 1 之间", [&] { simulateContinuous(p, tolerance); });
    }
    // A tolerance below what a double resolves: no step meets it.
    expectErrorWith(ErrorKind::RunLimit, "找不到满足容差 1e-300 的步长", [&] { simulateContinuous(p, 1e-300); });
    // The bound on steps, and the time step unused.
    expectErrorWith(ErrorKind::RunLimit, "连续模型计算了 10 步",
                    [&] { simulateContinuous(p, kDefaultTolerance, nullptr, nullptr, 10); });
    LauncherParams noStep = p;
    noStep.timeStep = 0.0;
    EXPECT_EQ(simulateContinuous(noStep), simulateContinuous(p));
}

TEST(SimulateContinuous, StopsWhenTheObserverSays)
{
    struct Stop : RunObserver {
        int asked = 0;
        bool keepGoing(std::uint64_t, double, double, double) override { return ++asked < 2; }
    } stop;
    LauncherParams slow = defaultLauncherParams(); // a damped circuit that never ends, in short steps
    slow.inductanceGradient = 0;
    slow.initialResistance = 10;
    slow.maxResistance = 10;
    EXPECT_THROW(simulateContinuous(slow, kDefaultTolerance, &stop), RunCancelled);
    EXPECT_EQ(stop.asked, 2);
}

// The step's error, measured: small at the default step, the judged figures
// over 1 % at a coarse one, and the warning says so and gives a finer step
// that brings them within.
TEST(StepError, MeasuresTheChosenStep)
{
    ParamTexts texts = defaultParamTexts();
    const auto measure = [&texts] {
        return measureStepError(launcherParamsFromTexts(quarvel::textsOf(texts)), bankTexts(texts));
    };
    const StepErrorReport fine = measure();
    for (std::size_t i : kStepJudgedFigures)
        EXPECT_LT(std::fabs(fine.figures[i].deviation.value()), 1e-3) << shotFigureTable[i].name;
    EXPECT_FALSE(measuredStepWarning(fine, launcherParamsFromTexts(quarvel::textsOf(texts))));
    EXPECT_FALSE(fine.figures[17].deviation); // the lowest current is 0 in both
    EXPECT_EQ(fine.figures[3].scheme, figuresOf(texts).exitVelocity);

    texts[launcherParamIndex(&LauncherParams::timeStep)] = "1000";
    const LauncherParams coarseParams = launcherParamsFromTexts(quarvel::textsOf(texts));
    const StepErrorReport coarse = measure();
    const std::optional<std::string> warning = measuredStepWarning(coarse, coarseParams);
    ASSERT_TRUE(warning);
    EXPECT_NE(warning->find("时间步长 1000 ns 对这个电路太粗"), std::string::npos) << *warning;
    EXPECT_EQ(stepWarning(coarseParams, bankTexts(texts)), warning);

    // The step it names is fine enough.
    const std::string marker = "可信的时间步长约为 ";
    const std::size_t at = warning->find(marker);
    ASSERT_NE(at, std::string::npos);
    const std::string step = warning->substr(at + marker.size(), warning->find(" ns", at) - at - marker.size());
    texts[launcherParamIndex(&LauncherParams::timeStep)] = step;
    EXPECT_FALSE(stepWarning(launcherParamsFromTexts(quarvel::textsOf(texts)), bankTexts(texts))) << step;
}

} // namespace
} // namespace quarvel
