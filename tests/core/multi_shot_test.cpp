/*
 * Checks that simulateDischarges, which runs a batch of launcher designs together on one lane set,
 * gives each design exactly the result simulateDischarge gives it alone. The lone results come
 * first, through singleShot, which returns a thrown RuntimeError as the result. The batch then
 * runs once on every lane set this processor has, and expectSameResult compares outcomes bit for
 * bit and errors field by field. Fixed designs cover each way a shot ends or fails and random
 * designs cover the wider parameter space. Further tests cover observer callbacks, cancellation,
 * and how a lane set is named or chosen through QUARVEL_DISCHARGE_LANES.
 */
#include "core/lanes/multi_shot.h"
#include "core/shot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace quarvel {
namespace {

// Every lane set this processor can run.
std::vector<LaneSet> laneSetsHere()
{
    std::vector<LaneSet> sets;
    // Unavailable sets are skipped, so every test runs on whatever the processor has; Scalar comes
    // first and the loops follow this order.
    for (LaneSet set : {LaneSet::Scalar, LaneSet::Sse2, LaneSet::Avx2}) {
        if (laneSetAvailable(set))
            sets.push_back(set);
    }
    return sets;
}

// The shot as simulateDischarge runs it alone.
DischargeResult singleShot(const LauncherParams& p, std::uint64_t passLimit)
{
    // DischargeResult holds an outcome or a RuntimeError, so catching the error and returning it
    // gives the lone run the same shape as each element of the batch result.
    try {
        return simulateDischarge(p, passLimit);
    } catch (const RuntimeError& error) {
        return error;
    }
}

// An outcome's numbers bit for bit (0 and −0 differ), with whether each
// tracker is set.
std::vector<std::uint64_t> bitsOf(const DischargeOutcome& o)
{
    std::vector<std::uint64_t> bits;
    // Comparing bit patterns makes NaN equal to itself and tells 0 from −0, so any change in the
    // order of floating-point steps between lanes and the lone run shows up.
    for (double value : {o.finalCurrent, o.finalCapacitorVoltage, o.finalVelocity, o.finalPosition, o.finalTime,
                         o.highestPower.value(), o.highestCurrent.value(), o.lowestCurrent,
                         o.lowestCapacitorVoltage.value(), o.resistiveLossEnergy, o.esrLossEnergy, o.diodeLossEnergy,
                         o.inductanceGrowthEnergy, o.capacitorAction, o.diodeAction, o.highestDiodeCurrent,
                         o.highestCurrentRate})
        bits.push_back(std::bit_cast<std::uint64_t>(value));
    // The set flags follow the numbers, so trackers that hold equal numbers but differ in being
    // set still compare unequal.
    for (bool set : {o.highestPower.isSet(), o.highestCurrent.isSet(), o.lowestCapacitorVoltage.isSet()})
        bits.push_back(set);
    bits.push_back(o.capacitorPasses);
    bits.push_back(o.diodePasses);
    return bits;
}

void expectSameResult(const DischargeResult& lanes, const DischargeResult& alone)
{
    // A differing index means exactly one side holds an error, and that side's message is printed
    // to show why it failed.
    ASSERT_EQ(lanes.index(), alone.index())
        << (std::holds_alternative<RuntimeError>(lanes) ? std::get<RuntimeError>(lanes).message()
                                                         : std::get<RuntimeError>(alone).message());
    if (const auto* outcome = std::get_if<DischargeOutcome>(&alone)) {
        EXPECT_EQ(bitsOf(std::get<DischargeOutcome>(lanes)), bitsOf(*outcome));
        return;
    }
    // Every accessor is compared, so the lanes must reproduce the kind, the text and the
    // parameter, field and divisor the error names, not merely fail too.
    const RuntimeError& a = std::get<RuntimeError>(lanes);
    const RuntimeError& b = std::get<RuntimeError>(alone);
    EXPECT_EQ(a.kind(), b.kind());
    EXPECT_EQ(a.message(), b.message());
    EXPECT_EQ(a.context(), b.context());
    EXPECT_EQ(a.cause(), b.cause());
    EXPECT_EQ(a.detail(), b.detail());
    EXPECT_EQ(a.param(), b.param());
    EXPECT_EQ(a.field(), b.field());
    EXPECT_EQ(a.zeroDivisor(), b.zeroDivisor());
}

// Runs the designs together on every lane set, each against the single shot.
void expectAsSingleShots(const std::vector<LauncherParams>& designs, const std::vector<std::string>& names,
                         std::uint64_t passLimit)
{
    // The lone results are computed once and reused for each lane set.
    std::vector<DischargeResult> alone;
    for (const LauncherParams& p : designs)
        alone.push_back(singleShot(p, passLimit));
    for (LaneSet set : laneSetsHere()) {
        SCOPED_TRACE(std::string(laneSetName(set)));
        // nullptr means no observer.
        const std::vector<DischargeResult> lanes = simulateDischarges(designs, passLimit, nullptr, set);
        ASSERT_EQ(lanes.size(), designs.size());
        for (std::size_t i = 0; i < designs.size(); ++i) {
            SCOPED_TRACE(names[i]);
            expectSameResult(lanes[i], alone[i]);
        }
    }
}

// A named change applied to a fresh copy of the default parameters; parameters the change leaves
// alone keep their defaults.
struct Design {
    const char* name;
    std::function<void(LauncherParams&)> change;
};

// Designs that end every way a shot ends, after very different numbers of
// passes, and that fail every way the single shot fails.
const Design kDesigns[] = {
    {"Default", [](LauncherParams&) {}},
    {"LeavesTheRailsInTheCapacitorPhase", [](LauncherParams& p) { p.initialVelocity = 2000; }},
    {"CurrentTurningNegative",
     [](LauncherParams& p) {
         p.diodeDrop = 1000;
         p.initialVelocity = 100;
     }},
    {"LeavesTheRailsInTheDiodePhase",
     [](LauncherParams& p) {
         // No gradient and equal minimum and maximum inductance remove any growth of inductance
         // along the rails.
         p.inductanceGradient = 0;
         p.maxInductance = p.minInductance;
         p.diodeDrop = 0;
         p.initialVelocity = 100;
     }},
    {"CoarseStep", [](LauncherParams& p) { p.timeStep = 1e-7; }},
    {"FineStep", [](LauncherParams& p) { p.timeStep = 3e-9; }},
    {"OddStep", [](LauncherParams& p) { p.timeStep = 37e-9; }},
    {"HeavyProjectile", [](LauncherParams& p) { p.projectileMass = 0.05; }},
    {"LargeDiodeDrop", [](LauncherParams& p) { p.diodeDrop = 30; }},
    {"SmallBank",
     [](LauncherParams& p) {
         p.capacitance = 1e-4;
         p.chargeVoltage = 50;
     }},
    {"FirstPassOnlyMoves",
     [](LauncherParams& p) {
         p.initialVelocity = 1;
         // At 1 m/s the 0.5e-8 m rail takes 5e-9 s to cover, so the projectile can leave on its
         // first pass.
         p.railLength = 0.5e-8;
     }},
    {"NegativeRailLength", [](LauncherParams& p) { p.railLength = -0.3; }},
    {"ChargeBelowTheDiodeDrop", [](LauncherParams& p) { p.chargeVoltage = -1; }},
    {"BackwardsProjectile", [](LauncherParams& p) { p.initialVelocity = -3; }},
    {"NoCharge", [](LauncherParams& p) { p.chargeVoltage = 0; }},
    {"EnergyThatNeverRunsOut",
     [](LauncherParams& p) {
         p.inductanceGradient = 0;
         p.diodeDrop = 0;
         p.timeStep = 1e-6;
     }},
    {"ZeroMass", [](LauncherParams& p) { p.projectileMass = 0; }},
    {"ZeroCapacitance", [](LauncherParams& p) { p.capacitance = 0; }},
    {"ZeroRailLength", [](LauncherParams& p) { p.railLength = 0; }},
    {"ZeroMinimumInductance", [](LauncherParams& p) { p.minInductance = 0; }},
    {"ZeroMassAndCapacitance",
     [](LauncherParams& p) {
         p.projectileMass = 0;
         p.capacitance = 0;
     }},
    {"ZeroRailLengthWithoutCharge",
     [](LauncherParams& p) {
         p.railLength = 0;
         p.chargeVoltage = -1;
     }},
    {"InductanceFallingToZero",
     [](LauncherParams& p) {
         p.minInductance = 1e-6;
         p.maxInductance = -1e-6;
         p.railLength = 2e-8;
         p.initialVelocity = 1;
     }},
    {"NegativeInductanceLater",
     [](LauncherParams& p) {
         p.minInductance = 1e-7;
         p.maxInductance = -1e-6;
     }},
    {"HugeChargeVoltage", [](LauncherParams& p) { p.chargeVoltage = 1e307; }},
    {"ChargeBeyondADouble",
     [](LauncherParams& p) {
         // The charge C·V_0 is 1e10 · 1e300 = 1e310, beyond the largest double of about 1.8e308,
         // although each factor fits.
         p.chargeVoltage = 1e300;
         p.capacitance = 1e10;
     }},
    // A negative resistance feeds the circuit: the current grows until a
    // number overflows, thousands of passes in, in either phase.
    {"GrowingCurrentOverflowsInTheDiodePhase",
     [](LauncherParams& p) {
         p.initialResistance = -1;
         p.maxResistance = -1;
         p.capacitorEsr = 0;
         p.inductanceGradient = 0;
     }},
    {"GrowingCurrentOverflowsLaterInTheDiodePhase",
     [](LauncherParams& p) {
         p.initialResistance = -0.1;
         p.maxResistance = -0.1;
         p.capacitorEsr = 0;
         p.inductanceGradient = 0;
     }},
    {"GrowingRingingOverflowsInTheCapacitorPhase",
     [](LauncherParams& p) {
         p.capacitorEsr = -1;
         p.inductanceGradient = 0;
         // The capacitor phase ends only when its voltage falls below the negative diode drop, and
         // a drop of 1e300 keeps the growth in that phase.
         p.diodeDrop = 1e300;
     }},
    // (L_max − L_min)·x overflows where the projectile has got to, while
    // the current increment h·U/L(x) it divides stays finite (0): the second
    // pass fails.
    {"InductanceBeyondADoubleAlongTheRails",
     [](LauncherParams& p) {
         p.maxInductance = 1e300;
         p.railLength = 1e10;
         p.initialVelocity = 1e17;
     }},
    {"ZeroTimeStep", [](LauncherParams& p) { p.timeStep = 0; }},
    {"NegativeTimeStep", [](LauncherParams& p) { p.timeStep = -1e-8; }},
    {"MassNotANumber", [](LauncherParams& p) { p.projectileMass = std::nan(""); }},
    {"CapacitorPhaseNeverEnds",
     [](LauncherParams& p) {
         p.inductanceGradient = 0;
         p.initialResistance = 10;
         p.maxResistance = 10;
     }},
    {"DiodePhaseNeverEnds",
     [](LauncherParams& p) {
         p.inductanceGradient = 0;
         p.diodeDrop = -1;
     }},
    // Steps so small against the circuit that the run can only meet its
    // bound: told at a checkpoint, in the lanes as alone.
    {"StepOf1e-300ns", [](LauncherParams& p) { p.timeStep = 1e-309; }},
    {"TinyStepWithAMovingProjectile",
     [](LauncherParams& p) {
         p.timeStep = 1e-29;
         p.initialVelocity = 100;
     }},
    {"TinyStepWithACurrentThatSettles",
     [](LauncherParams& p) {
         p.timeStep = 1e-15;
         p.initialResistance = 10;
         p.maxResistance = 10;
     }},
    {"HugeInductance",
     [](LauncherParams& p) {
         p.minInductance = 1e6;
         p.maxInductance = 1e6;
     }},
    // Found unable to end only as the bound draws near.
    {"StepOf1e-3ns", [](LauncherParams& p) { p.timeStep = 1e-12; }},
};

TEST(SimulateDischarges, EachShotAsTheSingleShotGivesIt)
{
    std::vector<LauncherParams> designs;
    std::vector<std::string> names;
    for (const Design& d : kDesigns) {
        // Each design starts from the defaults, so a change lambda only has to touch the
        // parameters it tests.
        LauncherParams p = defaultLauncherParams();
        d.change(p);
        designs.push_back(p);
        names.push_back(d.name);
    }
    // A bound the slowest shots run into, in the capacitor phase and in the
    // diode phase, and one the fine step's shot passes.
    expectAsSingleShots(designs, names, 800'000);
    // Alone, and with a bound the default shot meets exactly and misses by one.
    const std::uint64_t defaultPasses = 19207 + 190860;
    // 19207 and 190860 are the default shot's capacitor-phase and diode-phase pass counts, so the
    // bounds test the limit at the exact total, one below it, at the end of the capacitor phase
    // and at zero.
    for (std::uint64_t limit : {defaultPasses, defaultPasses - 1, std::uint64_t(19207), std::uint64_t(0)})
        expectAsSingleShots({designs[0]}, {"Default, bound " + std::to_string(limit)}, limit);
}

// A design drawn at random: most within what a launcher has, some far out.
LauncherParams randomDesign(std::mt19937_64& random)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Draws log-uniformly, so every decade of the range is equally likely: from 10 to 1000, a unit
    // draw of 0.5 gives 10 · 100^0.5 = 100.
    const auto logUniform = [&](double from, double to) {
        return from * std::pow(to / from, unit(random));
    };
    LauncherParams p;
    p.inductanceGradient = logUniform(0.05e-6, 2e-6);
    p.projectileMass = logUniform(0.1e-3, 50e-3);
    p.initialResistance = logUniform(0.1e-3, 20e-3);
    p.capacitorEsr = logUniform(0.1e-3, 20e-3);
    // The maxima are drawn as multiples of the starting values, so a factor under 1 can put the
    // maximum below the minimum.
    p.maxResistance = p.initialResistance * logUniform(0.5, 4);
    p.minInductance = logUniform(0.1e-6, 5e-6);
    p.maxInductance = p.minInductance * logUniform(0.8, 3);
    p.chargeVoltage = logUniform(10, 1000);
    p.capacitance = logUniform(100e-6, 0.1);
    p.railLength = logUniform(0.01, 1);
    // About 70 % of designs start at rest, and about 10 % have no diode drop.
    p.initialVelocity = unit(random) < 0.7 ? 0.0 : logUniform(1, 1000);
    p.diodeDrop = unit(random) < 0.1 ? 0.0 : logUniform(0.1, 5);
    p.timeStep = logUniform(10e-9, 200e-9);
    // Now and then one parameter far out: 0, negative or huge.
    if (unit(random) < 0.15) {
        // The table's pointer to member lets any listed parameter be pushed out of range through
        // one code path.
        const LauncherParamInfo& info = launcherParamTable[random() % launcherParamTable.size()];
        const double value = p.*info.field;
        // Four of the extremes scale the drawn value and one is absolute; 1e308 sits just under
        // the largest double.
        const double extremes[] = {0.0, -value, value * 1e150, value * 1e-150, 1e308};
        p.*info.field = extremes[random() % std::size(extremes)];
    }
    return p;
}

TEST(SimulateDischarges, RandomDesignsAsTheSingleShotGivesThem)
{
    // A fixed seed gives the same 300 designs on each run with the same standard library, so a
    // failing design's number can be reproduced.
    std::mt19937_64 random(20261213);
    std::vector<LauncherParams> designs;
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        designs.push_back(randomDesign(random));
        names.push_back("design " + std::to_string(i));
    }
    expectAsSingleShots(designs, names, 300'000);
}

// Remembers what it is told, and stops the run at its n-th question.
struct Listener : RunObserver {
    // The default of −1 never equals a record count, so a default Listener never stops the run.
    explicit Listener(int stopAt = -1) : stopAt(stopAt) {}
    bool keepGoing(std::uint64_t passes, double t, double x, double railLength) override
    {
        heard.emplace_back(passes, t, x, railLength);
        // Returns false on the stopAt-th call, counting from 1.
        return int(heard.size()) != stopAt;
    }
    int stopAt;
    std::vector<std::tuple<std::uint64_t, double, double, double>> heard;
};

TEST(SimulateDischarges, TheObserverHearsEachShotAsItsOwnRunTellsIt)
{
    std::vector<LauncherParams> designs;
    for (double mass : {1e-3, 2e-3, 0.5e-3}) {
        LauncherParams p = defaultLauncherParams();
        p.projectileMass = mass;
        designs.push_back(p);
    }
    // A different step gives the third design its own pass times, so the three designs' records
    // stay apart.
    designs[2].timeStep = 20e-9;
    Listener alone;
    for (const LauncherParams& p : designs)
        simulateDischarge(p, kDischargePassLimit, &alone);
    // The lanes may interleave the designs' callbacks in any order, so both records are sorted and
    // only the set of calls, with repeats, has to match.
    std::sort(alone.heard.begin(), alone.heard.end());
    for (LaneSet set : laneSetsHere()) {
        SCOPED_TRACE(std::string(laneSetName(set)));
        Listener lanes;
        simulateDischarges(designs, kDischargePassLimit, &lanes, set);
        std::sort(lanes.heard.begin(), lanes.heard.end());
        EXPECT_EQ(lanes.heard, alone.heard);
    }
}

TEST(SimulateDischarges, TheObserverStopsTheWholeCall)
{
    const std::vector<LauncherParams> designs(20, defaultLauncherParams());
    for (LaneSet set : laneSetsHere()) {
        SCOPED_TRACE(std::string(laneSetName(set)));
        Listener third(3);
        // One false from the observer ends every design in the batch and surfaces as RunCancelled;
        // exactly three records show that no lane asks again after the stop.
        EXPECT_THROW(simulateDischarges(designs, kDischargePassLimit, &third, set), RunCancelled);
        EXPECT_EQ(third.heard.size(), 3u);
    }
}

TEST(LaneSets, NamedAndAvailable)
{
    EXPECT_TRUE(laneSetAvailable(LaneSet::Scalar));
    // Automatic has to resolve to a set the processor can run.
    EXPECT_TRUE(laneSetAvailable(automaticLaneSet()));
    for (LaneSet set : {LaneSet::Automatic, LaneSet::Scalar, LaneSet::Sse2, LaneSet::Avx2})
        EXPECT_EQ(laneSetNamed(laneSetName(set)), set);
    EXPECT_FALSE(laneSetNamed("avx512").has_value());
    // An empty batch, with the other arguments left at their defaults, yields an empty result.
    EXPECT_TRUE(simulateDischarges({}).empty());
}

TEST(LaneSets, TheEnvironmentPicksOneTheProcessorHas)
{
    // Without the variable, the automatic choice is the widest available set.
    ASSERT_EQ(::unsetenv("QUARVEL_DISCHARGE_LANES"), 0);
    const LaneSet widest = automaticLaneSet();
    EXPECT_EQ(widest, laneSetAvailable(LaneSet::Avx2)   ? LaneSet::Avx2
                      : laneSetAvailable(LaneSet::Sse2) ? LaneSet::Sse2
                                                        : LaneSet::Scalar);
    ASSERT_EQ(::setenv("QUARVEL_DISCHARGE_LANES", "scalar", 1), 0);
    EXPECT_EQ(automaticLaneSet(), LaneSet::Scalar);
    ASSERT_EQ(::setenv("QUARVEL_DISCHARGE_LANES", "sse2", 1), 0);
    // sse2 is honoured only where the processor has SSE2; otherwise the choice falls back to the
    // widest set.
    EXPECT_EQ(automaticLaneSet(), laneSetAvailable(LaneSet::Sse2) ? LaneSet::Sse2 : widest);
    EXPECT_EQ(laneSetEnvironmentProblem(), std::nullopt);
    // An unknown name is ignored for the choice but reported as a problem.
    ASSERT_EQ(::setenv("QUARVEL_DISCHARGE_LANES", "wide", 1), 0);
    EXPECT_EQ(automaticLaneSet(), widest);
    EXPECT_NE(laneSetEnvironmentProblem(), std::nullopt);
    // Asking for AVX2 on a processor without it is also reported, which this processor can only
    // test when AVX2 is missing.
    if (!laneSetAvailable(LaneSet::Avx2)) {
        ASSERT_EQ(::setenv("QUARVEL_DISCHARGE_LANES", "avx2", 1), 0);
        EXPECT_NE(laneSetEnvironmentProblem(), std::nullopt);
    }
    // The variable is removed at the end so later tests see the default choice and no reported
    // problem.
    ASSERT_EQ(::unsetenv("QUARVEL_DISCHARGE_LANES"), 0);
    EXPECT_EQ(automaticLaneSet(), widest);
    EXPECT_EQ(laneSetEnvironmentProblem(), std::nullopt);
}

} // namespace
} // namespace quarvel
