/*
 * Checks curve recording during a discharge. When simulateDischarge is given a ShotCurves, it
 * fills it with samples of time, current, capacitor voltage, velocity, position and force, thinned
 * by a power-of-two stride. The tests confirm that recording leaves the outcome unchanged. They
 * check that the start, the peak current, the end of the capacitor phase and the final state are
 * kept, and that a failing or cancelled run keeps what it recorded up to that point. A
 * parameterised suite repeats these checks over designs chosen to end in each of three ways.
 * Further tests cover a long run, runShot, CSV output and difference labels.
 */
#include "core/shot_curves.h"

#include "core/discharge.h"
#include "core/shot.h"
#include "platform/runtime_error.h"

#include "support/runtime_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quarvel {
namespace {

// The state a shot ends in, as a curve sample.
CurveSample finalState(const DischargeOutcome& o, const LauncherParams& p)
{
    // The force uses the same grouping, (0.5·gradient)·(I·I), as the check on every sample below,
    // so the last sample can be compared for exact equality.
    const double I = o.finalCurrent;
    return {o.finalTime, I, o.finalCapacitorVoltage, o.finalVelocity, o.finalPosition,
            (0.5 * p.inductanceGradient) * (I * I)};
}

// How a design's shot ends.
enum class Ending { LeavesInCapacitorPhase, LeavesInDiodePhase, EnergySpent };

// A launcher design: a change applied to the default parameters, and the way its shot is expected
// to end.
struct DesignCase {
    const char* name;
    std::function<void(LauncherParams&)> change;
    Ending ending;
};

// Lets gtest print a parameter by its name; a std::function member has no useful printed form.
void PrintTo(const DesignCase& c, std::ostream* out)
{
    *out << c.name;
}

class RecordedShot : public testing::TestWithParam<DesignCase> {
protected:
    // Each test gets fresh default parameters with only this case's change applied.
    LauncherParams params() const
    {
        LauncherParams p = defaultLauncherParams();
        GetParam().change(p);
        return p;
    }
};

TEST_P(RecordedShot, StepsAsTheShotWithoutCurves)
{
    const LauncherParams p = params();
    ShotCurves curves;
    // The pass limit and a null observer are passed explicitly so the curves can be given; the
    // whole outcome must equal that of a run without curves.
    const DischargeOutcome recorded = simulateDischarge(p, kDischargePassLimit, nullptr, &curves);
    const DischargeOutcome plain = simulateDischarge(p);
    EXPECT_EQ(recorded, plain);

    // Leaving in the capacitor phase means no diode passes and a final position past the rail.
    // Spending the energy means diode passes and a final position still on the rail.
    switch (GetParam().ending) {
    case Ending::LeavesInCapacitorPhase:
        EXPECT_EQ(plain.diodePasses, 0u);
        EXPECT_GT(plain.finalPosition, p.railLength);
        break;
    case Ending::LeavesInDiodePhase:
        EXPECT_GT(plain.diodePasses, 0u);
        EXPECT_GT(plain.finalPosition, p.railLength);
        break;
    case Ending::EnergySpent:
        EXPECT_GT(plain.diodePasses, 0u);
        EXPECT_LE(plain.finalPosition, p.railLength);
        break;
    }
}

TEST_P(RecordedShot, KeepsTheStartThePeakAndTheEndsOfThePhases)
{
    const LauncherParams p = params();
    ShotCurves curves;
    const DischargeOutcome o = simulateDischarge(p, kDischargePassLimit, nullptr, &curves);
    const std::vector<CurveSample>& s = curves.samples;
    ASSERT_GE(s.size(), 2u);
    EXPECT_LE(s.size(), kMaxCurveSamples);
    EXPECT_EQ(curves.railLength, p.railLength);
    // The stride between regular samples must be a power of two, that is, have exactly one bit
    // set.
    EXPECT_EQ(std::popcount(curves.stride), 1) << curves.stride;

    // The first sample is the exact initial state: time, current, position and force at zero, the
    // charge voltage and the initial velocity.
    EXPECT_EQ(s.front(), (CurveSample{0.0, 0.0, p.chargeVoltage, p.initialVelocity, 0.0, 0.0}));
    EXPECT_EQ(s.back(), finalState(o, p));
    // Sample times must rise strictly, so no pass is sampled twice.
    for (std::size_t i = 1; i < s.size(); ++i)
        ASSERT_LT(s[i - 1].t, s[i].t) << "sample " << i;
    for (const CurveSample& sample : s)
        ASSERT_EQ(sample.F, (0.5 * p.inductanceGradient) * (sample.I * sample.I));

    // The capacitor phase ends where V_C last changed; the diode phase starts there.
    const auto capacitorEnd = std::find_if(s.begin(), s.end(), [&](const CurveSample& sample) {
        return sample.Vc == o.finalCapacitorVoltage;
    });
    // Some sample must carry the final capacitor voltage, because the sample where the capacitor
    // phase ends is always kept.
    ASSERT_NE(capacitorEnd, s.end());
    if (o.diodePasses > 0) {
        ASSERT_TRUE(curves.diodePhaseStart.has_value());
        EXPECT_EQ(*curves.diodePhaseStart, capacitorEnd->t);
    } else {
        EXPECT_FALSE(curves.diodePhaseStart.has_value());
        // With no diode phase, the capacitor phase's last sample is the last sample of all.
        EXPECT_EQ(capacitorEnd + 1, s.end());
    }

    // The peak of the capacitor phase's current is the figure, to the last digit.
    const auto peak = std::max_element(s.begin(), capacitorEnd + 1,
                                       [](const CurveSample& a, const CurveSample& b) { return a.I < b.I; });
    // Comparing bit patterns is stricter than ==: the kept peak must be the very double reported
    // as the highest current. value() throws if no highest current was set.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(peak->I), std::bit_cast<std::uint64_t>(o.highestCurrent.value()));
}

// The lambda names each instantiated test after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Designs, RecordedShot,
    testing::Values(DesignCase{"Defaults", [](LauncherParams&) {}, Ending::EnergySpent},
                    DesignCase{"HighVoltageShortRail",
                               [](LauncherParams& p) {
                                   // 2000 V on a 5 cm rail: the projectile is expected to leave
                                   // before the diode phase starts.
                                   p.chargeVoltage = 2000;
                                   p.railLength = 0.05;
                               },
                               Ending::LeavesInCapacitorPhase},
                    DesignCase{"ShortRail", [](LauncherParams& p) { p.railLength = 0.1; }, Ending::LeavesInDiodePhase},
                    DesignCase{"TenthOfANanosecondOnShortRails",
                               [](LauncherParams& p) {
                                   // A 0.1 ns step on a 3 mm rail, with a high voltage, is
                                   // expected to leave in the capacitor phase.
                                   p.timeStep = 1e-10;
                                   p.chargeVoltage = 2000;
                                   p.railLength = 0.003;
                               },
                               Ending::LeavesInCapacitorPhase},
                    DesignCase{"BigStep", [](LauncherParams& p) { p.timeStep = 1e-6; }, Ending::EnergySpent}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShotCurves, LongShotKeepsBetweenHalfAndAllOfTheSamples)
{
    LauncherParams p = defaultLauncherParams();
    p.timeStep = 1e-9; // about 2.1 million passes
    ShotCurves curves;
    const DischargeOutcome o = simulateDischarge(p, kDischargePassLimit, nullptr, &curves);
    // Even with far more passes than room, the kept samples number between half of
    // kMaxCurveSamples and all of it.
    EXPECT_GE(curves.samples.size(), kMaxCurveSamples / 2);
    EXPECT_LE(curves.samples.size(), kMaxCurveSamples);
    // The regular samples are stride passes apart: the run's passes over the
    // stride make about as many samples.
    const std::uint64_t passes = o.capacitorPasses + o.diodePasses;
    // passes / stride is integer division. The tolerance of 4 leaves room for samples kept outside
    // the regular spacing, such as the start, the peak, the phase end and the end.
    EXPECT_NEAR(double(passes / curves.stride), double(curves.samples.size()), 4.0);
    EXPECT_EQ(curves.samples.back(), finalState(o, p));
    // Decimation never drops the peak, and never leaves two samples of one pass.
    const auto peak = std::max_element(curves.samples.begin(), curves.samples.end(),
                                       [](const CurveSample& a, const CurveSample& b) { return a.I < b.I; });
    EXPECT_EQ(std::bit_cast<std::uint64_t>(peak->I), std::bit_cast<std::uint64_t>(o.highestCurrent.value()));
    // adjacent_find with !(a.t < b.t) finds the first pair whose times do not rise strictly; end()
    // means there is none.
    EXPECT_EQ(std::adjacent_find(curves.samples.begin(), curves.samples.end(),
                                 [](const CurveSample& a, const CurveSample& b) { return !(a.t < b.t); }),
              curves.samples.end());
}

// runShot starts from the default texts, discards its figures and has no observer. Its curves and
// outcome must match a direct discharge with the default parameters.
TEST(ShotCurves, RunShotRecordsTheDischargesCurves)
{
    ShotCurves fromShot;
    const ShotRun run = runShot(defaultParamTexts(), [](const ShotFigureInfo&, const std::string&) {}, nullptr,
                                &fromShot);
    ShotCurves fromDischarge;
    EXPECT_EQ(simulateDischarge(defaultLauncherParams(), kDischargePassLimit, nullptr, &fromDischarge), run.outcome);
    EXPECT_EQ(fromShot, fromDischarge);
}

// Whether every sample of `full` up to time t is among `partial`'s.
bool holdsAllUpTo(const std::vector<CurveSample>& partial, const std::vector<CurveSample>& full, double t)
{
    // Samples of full later than t are ignored. Each earlier one must appear in partial, compared
    // by exact equality.
    return std::all_of(full.begin(), full.end(), [&](const CurveSample& s) {
        return s.t > t || std::find(partial.begin(), partial.end(), s) != partial.end();
    });
}

// Cancels the run at its first check, by returning false from keepGoing.
class StopAtFirstAsk : public RunObserver {
public:
    bool keepGoing(std::uint64_t, double, double, double) override { return false; }
};

TEST(ShotCurves, FailingShotKeepsWhatItRecorded)
{
    const LauncherParams defaults = defaultLauncherParams();
    ShotCurves full;
    const DischargeOutcome o = simulateDischarge(defaults, kDischargePassLimit, nullptr, &full);

    {
        // The expected error is DivisionByZero with this exact message, raised in pass 2 of the
        // capacitor phase.
        SCOPED_TRACE("an inductance that falls to 0 in the second pass");
        LauncherParams p = defaults;
        p.minInductance = 1e-6;
        p.maxInductance = -1e-6;
        p.railLength = 2e-8;
        p.initialVelocity = 1;
        ShotCurves curves;
        support::expectRuntimeError(ErrorKind::DivisionByZero, "除数为零：除数为 0（电容放电阶段第 2 步）",
                                    [&] { simulateDischarge(p, kDischargePassLimit, nullptr, &curves); });
        // The second sample is the state after one pass: time equal to the step, position equal to
        // initial velocity times the step.
        ASSERT_EQ(curves.samples.size(), 2u); // the start and the first pass
        EXPECT_EQ(curves.samples[1].t, p.timeStep);
        EXPECT_EQ(curves.samples[1].x, p.initialVelocity * p.timeStep);
    }
    {
        SCOPED_TRACE("the pass limit met where the diode phase would start");
        ShotCurves curves;
        // A pass limit equal to the full run's capacitor passes throws a RuntimeError where the
        // diode phase would begin. The last recorded sample is then the full run's diode phase
        // start, carrying its final capacitor voltage.
        EXPECT_THROW(simulateDischarge(defaults, o.capacitorPasses, nullptr, &curves), RuntimeError);
        ASSERT_FALSE(curves.samples.empty());
        EXPECT_EQ(curves.samples.back().t, full.diodePhaseStart.value());
        EXPECT_EQ(curves.samples.back().Vc, o.finalCapacitorVoltage);
        EXPECT_TRUE(holdsAllUpTo(curves.samples, full.samples, curves.samples.back().t));
    }
    {
        SCOPED_TRACE("stopped by the observer at its first look");
        ShotCurves curves;
        StopAtFirstAsk observer;
        EXPECT_THROW(simulateDischarge(defaults, kDischargePassLimit, &observer, &curves), RunCancelled);
        // The start plus one sample per pass up to the first ask, all of them also present in the
        // uncancelled run.
        ASSERT_EQ(curves.samples.size(), kObserverInterval + 1);
        EXPECT_TRUE(holdsAllUpTo(curves.samples, full.samples, curves.samples.back().t));
    }
}

TEST(CurvesCsv, WritesTheSamplesInTheColumnsUnits)
{
    // The fields are, in order: samples, diode phase start, rail length and stride, as the nullopt
    // in the second example shows.
    const ShotCurves curves{{{0.0, 0.0, 310.0, 0.0, 0.0, 0.0}, {1.5e-4, 43042.5, -0.7, 148.25, 0.272, 555.75}},
                            0.0, 0.3, 1};
    // With a single entry there is no shot column. Seconds become ms (1.5e-4 to 0.15), A become kA
    // (43042.5 to 43.0425) and m become mm (0.272 to 272); volts, m/s and newtons stay as they
    // are.
    EXPECT_EQ(curvesCsv({{"默认", curves}}), "t (ms),I (kA),V_C (V),v (m/s),x (mm),F (N)\n"
                                             "0,0,310,0,0,0\n"
                                             "0.15,43.0425,-0.7,148.25,272,555.75\n");

    const ShotCurves one{{{1e-3, 2000.0, 1.0, 2.0, 0.5, 3.0}}, std::nullopt, 0.3, 1};
    // With several entries a leading shot column holds each label. A label with a quote and an
    // ASCII comma is quoted, with its quotes doubled. The full-width comma in the first label is
    // not a separator, so that label stays unquoted.
    EXPECT_EQ(curvesCsv({{"电容 30000 uF，电感梯度 0.4 uH/m", one}, {"a \"b\", c", one}, {"plain", one}}),
              "shot,t (ms),I (kA),V_C (V),v (m/s),x (mm),F (N)\n"
              "电容 30000 uF，电感梯度 0.4 uH/m,1,2,1,2,500,3\n"
              "\"a \"\"b\"\", c\",1,2,1,2,500,3\n"
              "plain,1,2,1,2,500,3\n");
}

TEST(DifferenceLabel, NamesEachDifferingTextWithItsUnit)
{
    const ParamTexts reference = defaultParamTexts();
    // Builds a copy of the reference texts, replacing the text of each given field, located by its
    // member pointer.
    auto with = [&](std::initializer_list<std::pair<double LauncherParams::*, std::string>> changes) {
        ParamTexts texts = reference;
        for (const auto& [field, text] : changes)
            texts[launcherParamIndex(field)] = text;
        return texts;
    };
    const struct {
        const char* name;
        ParamTexts shot;
        const char* label;
    } cases[] = {
        {"Same", reference, "与对照相同"},
        {"VoltsInCapitals", with({{&LauncherParams::chargeVoltage, "400"}}), "电容器电压 400 V"},
        {"TwoInTableOrder",
         with({{&LauncherParams::capacitance, "30000"}, {&LauncherParams::inductanceGradient, "0.4"}}),
         "电感梯度 0.4 µH/m，电容 30000 µF"},
        {"AsciiBrackets", with({{&LauncherParams::maxInductance, "0.9"}}), "最大电感 0.9 µH"},
        {"OtherUnitsAsTheyStand",
         with({{&LauncherParams::projectileMass, "2"},
               {&LauncherParams::capacitorEsr, "1"},
               {&LauncherParams::initialVelocity, "5"},
               {&LauncherParams::diodeDrop, "1"},
               {&LauncherParams::timeStep, "1"}}),
         "子弹重量 2 g，电容内阻 1 mΩ，初速度 5 m/s，二极管压降 1 V，时间步长 1 ns"},
        {"BlanksDifferButAreNotShown", with({{&LauncherParams::railLength, " 300\t"}}), "轨道长度 300 mm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(differenceLabel(reference, c.shot), c.label);
    }
}

} // namespace
} // namespace quarvel
