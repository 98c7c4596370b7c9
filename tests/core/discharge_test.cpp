#include "core/discharge.h"
#include "core/run_bounds.h"
#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include "support/runtime_errors.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

namespace quarvel {
namespace {

LauncherParams defaults()
{
    return defaultLauncherParams();
}

TEST(SimulateDischarge, DefaultShot)
{
    const DischargeOutcome o = simulateDischarge(defaults());

    // The capacitor phase ends after about 0.19 ms, the diode phase when the
    // inductor energy is spent at about 2.1 ms, short of the 0.3 m rail.
    EXPECT_NEAR(double(o.capacitorPasses), 19200, 100);
    EXPECT_NEAR(double(o.diodePasses), 191000, 500);
    EXPECT_LT(o.finalCapacitorVoltage, -0.7);
    EXPECT_NEAR(o.finalCapacitorVoltage, -0.71394, 5e-6);
    EXPECT_NEAR(o.finalPosition, 0.272, 5e-4);
    EXPECT_LT(o.finalPosition, 0.3);
    EXPECT_NEAR(o.finalTime, 2100.7e-6, 0.05e-6);
    EXPECT_NEAR(o.finalVelocity, 148.06, 0.005);
    EXPECT_NEAR(o.highestCurrent.value(), 43042, 0.5);
    EXPECT_NEAR(o.highestPower.value(), 8.2428e6, 50);
    EXPECT_EQ(o.lowestCurrent, 0.0);
    EXPECT_EQ(o.lowestCapacitorVoltage.value(), o.finalCapacitorVoltage);
    EXPECT_NEAR(o.resistiveLossEnergy, 599.44, 0.005);
    EXPECT_NEAR(o.esrLossEnergy, 344.53, 0.005);
    EXPECT_GT(o.finalCurrent, 0.0);
    EXPECT_LT(o.finalCurrent, 1.0); // what the last pass left of the inductor energy
}

TEST(SimulateDischarge, DefaultShotIsBitReproducible)
{
    // Every formula is evaluated as written, left to right, squares as x * x,
    // without fused multiply-add: these are the digits on every machine.
    const DischargeOutcome o = simulateDischarge(defaults());
    EXPECT_EQ(o.capacitorPasses, 19207u);
    EXPECT_EQ(o.diodePasses, 190860u);
    EXPECT_EQ(formatNumber(o.finalCurrent), "0.0495645512696906");
    EXPECT_EQ(formatNumber(o.finalCapacitorVoltage), "-0.713935713975016");
    EXPECT_EQ(formatNumber(o.finalVelocity), "148.059994099359");
    EXPECT_EQ(formatNumber(o.finalPosition), "0.272123187644186");
    EXPECT_EQ(formatNumber(o.finalTime), "0.0021006699999955");
    EXPECT_EQ(formatNumber(o.highestPower.optional()), "8242756.16475121");
    EXPECT_EQ(formatNumber(o.highestCurrent.optional()), "43042.2102655402");
    EXPECT_EQ(formatNumber(o.resistiveLossEnergy), "599.44068221467");
    EXPECT_EQ(formatNumber(o.esrLossEnergy), "344.534648997773");
}

TEST(SimulateDischarge, ResistorInductorCapacitorCircuitFollowsTheClosedForm)
{
    // With no inductance gradient the projectile never moves (v_0 = 0), and
    // the capacitor phase is a series RLC discharge:
    //   I(t) = V_0/(ω·L) · e^(−α·t) · sin(ω·t),  α = R/(2L),  ω = √(1/(L·C) − α²),
    // whose peak lies at t_p = atan(ω/α)/ω.
    LauncherParams p = defaults();
    p.inductanceGradient = 0.0;
    p.maxInductance = p.minInductance;
    const double L = p.minInductance;
    const double R = p.initialResistance + p.capacitorEsr;
    const double alpha = R / (2 * L);
    const double omega = std::sqrt(1 / (L * p.capacitance) - alpha * alpha);
    const double tPeak = std::atan(omega / alpha) / omega;
    const double peak = p.chargeVoltage / (omega * L) * std::exp(-alpha * tPeak) * std::sin(omega * tPeak);

    const DischargeOutcome o = simulateDischarge(p);
    EXPECT_NEAR(o.highestCurrent.value(), peak, peak * 2e-4);
    EXPECT_EQ(o.finalPosition, 0.0);
    EXPECT_EQ(o.finalVelocity, 0.0);
    // V_C = V_0·e^(−α·t)·(cos ω·t + (α/ω)·sin ω·t) crosses 0 at ω·t = π − atan(ω/α);
    // the capacitor phase ends a little later, when V_C falls below −V_d.
    const double tZero = (M_PI - std::atan(omega / alpha)) / omega;
    EXPECT_NEAR(double(o.capacitorPasses) * p.timeStep, tZero, tZero * 0.01);
}

TEST(SimulateDischarge, LossesAccountForTheEnergyWithoutMotionalWork)
{
    // No gradient (no force, no motional voltage), no diode drop and a
    // constant inductance: the energy the capacitor gave up goes into the two
    // resistances and what the inductance still holds when the projectile,
    // coasting at v_0, leaves the rails in the diode phase.
    LauncherParams p = defaults();
    p.inductanceGradient = 0.0;
    p.maxInductance = p.minInductance;
    p.diodeDrop = 0.0;
    p.initialVelocity = 100.0;
    const DischargeOutcome o = simulateDischarge(p);
    ASSERT_GT(o.diodePasses, 0u);
    ASSERT_GT(o.finalPosition, p.railLength);

    const double V0 = p.chargeVoltage;
    const double Vc = o.finalCapacitorVoltage;
    const double drawn = 0.5 * p.capacitance * (V0 * V0 - Vc * Vc);
    const double left = 0.5 * p.minInductance * o.finalCurrent * o.finalCurrent;
    EXPECT_NEAR(o.resistiveLossEnergy + o.esrLossEnergy + left, drawn, drawn * 1e-3);
}

TEST(SimulateDischarge, FirstPassOnlyMovesTheProjectile)
{
    // The stage values and the stage step start at 0, so the first pass leaves
    // I = 0 and V_C = V_0 and moves the projectile by v_0·Δt; a rail shorter
    // than that ends the shot after that one pass.
    LauncherParams p = defaults();
    p.initialVelocity = 1.0;
    p.railLength = 0.5e-8;
    const DischargeOutcome o = simulateDischarge(p);
    EXPECT_EQ(o.capacitorPasses, 1u);
    EXPECT_EQ(o.diodePasses, 0u);
    EXPECT_EQ(o.finalCurrent, 0.0);
    EXPECT_EQ(o.finalCapacitorVoltage, 310.0);
    EXPECT_EQ(o.finalPosition, 1e-8);
    EXPECT_EQ(o.finalTime, 1e-8);
    EXPECT_EQ(o.finalVelocity, 1.0);
    EXPECT_FALSE(o.highestPower.isSet());   // P = V_0 · 0 is not above 0
    EXPECT_FALSE(o.highestCurrent.isSet());
    EXPECT_FALSE(o.lowestCapacitorVoltage.isSet());
    EXPECT_EQ(o.resistiveLossEnergy, 0.0);
}

TEST(SimulateDischarge, NoPassWhenAPhaseTestFailsAtOnce)
{
    // A rail length below 0, or a charge voltage below −V_d: neither phase
    // runs a pass and the outcome holds the initial values.
    for (const auto& change : {std::function<void(LauncherParams&)>([](LauncherParams& p) { p.railLength = -0.3; }),
                               std::function<void(LauncherParams&)>([](LauncherParams& p) { p.chargeVoltage = -1; })}) {
        LauncherParams p = defaults();
        p.initialVelocity = 5.0;
        change(p);
        const DischargeOutcome o = simulateDischarge(p);
        EXPECT_EQ(o.capacitorPasses + o.diodePasses, 0u);
        EXPECT_EQ(o.finalCurrent, 0.0);
        EXPECT_EQ(o.finalCapacitorVoltage, p.chargeVoltage);
        EXPECT_EQ(o.finalVelocity, 5.0);
        EXPECT_EQ(o.finalPosition, 0.0);
        EXPECT_EQ(o.finalTime, 0.0);
        EXPECT_FALSE(o.highestPower.isSet());
        EXPECT_FALSE(o.highestCurrent.isSet());
        EXPECT_FALSE(o.lowestCapacitorVoltage.isSet());
        EXPECT_EQ(o.lowestCurrent, 0.0);
    }
}

TEST(SimulateDischarge, ProjectileLeavingDuringTheCapacitorPhaseSkipsTheDiodePhase)
{
    LauncherParams p = defaults();
    p.initialVelocity = 2000.0; // leaves the 0.3 m rail after about 0.15 ms
    const DischargeOutcome o = simulateDischarge(p);
    EXPECT_GT(o.capacitorPasses, 0u);
    EXPECT_EQ(o.diodePasses, 0u);
    EXPECT_GT(o.finalPosition, p.railLength);
    EXPECT_GE(o.finalCapacitorVoltage, -p.diodeDrop);
    EXPECT_GT(o.finalCurrent, 1000.0); // the current was still flowing
}

TEST(SimulateDischarge, CurrentTurningNegativeStillPushesTheProjectile)
{
    // A diode drop this large keeps the capacitor phase going while the
    // circuit rings, until the projectile leaves the rails.
    LauncherParams p = defaults();
    p.diodeDrop = 1000.0;
    p.initialVelocity = 100.0;
    const DischargeOutcome o = simulateDischarge(p);
    EXPECT_LT(o.lowestCurrent, -1000.0);
    EXPECT_EQ(o.diodePasses, 0u);
    EXPECT_GT(o.finalPosition, p.railLength);
    EXPECT_LT(o.lowestCapacitorVoltage.value(), 0.0);
    EXPECT_GT(o.finalVelocity, 100.0);
}

struct FaultCase {
    const char* name;
    std::function<void(LauncherParams&)> change;
    ErrorKind kind;
    const char* message;
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

class SimulateDischargeFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(SimulateDischargeFaults, StopWithTheFirstFailure)
{
    LauncherParams p = defaults();
    GetParam().change(p);
    EXPECT_RUNTIME_ERROR(GetParam().kind, GetParam().message, simulateDischarge(p, 300'000));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SimulateDischargeFaults,
    testing::Values(
        // In the first pass: the stage acceleration, the stage capacitor
        // voltage, both position formulas and the first current increment are
        // 0/0. The parameter whose 0 is the divisor is the likely cause.
        FaultCase{"ZeroMass", [](LauncherParams& p) { p.projectileMass = 0; }, ErrorKind::Overflow,
                  "溢出：0 除以 0（电容放电阶段第 1 步）：“子弹重量（g）”为 0"},
        FaultCase{"ZeroCapacitance", [](LauncherParams& p) { p.capacitance = 0; }, ErrorKind::Overflow,
                  "溢出：0 除以 0（电容放电阶段第 1 步）：“电容（uF）”为 0"},
        FaultCase{"ZeroRailLength", [](LauncherParams& p) { p.railLength = 0; }, ErrorKind::Overflow,
                  "溢出：0 除以 0（电容放电阶段第 1 步）：“轨道长度（mm）”为 0"},
        FaultCase{"ZeroMinimumInductance", [](LauncherParams& p) { p.minInductance = 0; }, ErrorKind::Overflow,
                  "溢出：0 除以 0（电容放电阶段第 1 步）：“最小电感（uH）”为 0"},
        // Several zeros: the first division by one of them fails, and names it.
        FaultCase{"ZeroMassAndCapacitance",
                  [](LauncherParams& p) {
                      p.projectileMass = 0;
                      p.capacitance = 0;
                  },
                  ErrorKind::Overflow, "溢出：0 除以 0（电容放电阶段第 1 步）：“电容（uF）”为 0"},
        // No capacitor pass, and the inductor energy at x = 0 needs 0/0.
        FaultCase{"ZeroRailLengthWithoutCharge",
                  [](LauncherParams& p) {
                      p.railLength = 0;
                      p.chargeVoltage = -1;
                  },
                  ErrorKind::Overflow, "溢出：0 除以 0（二极管续流阶段开始时）：“轨道长度（mm）”为 0"},
        // An inductance that falls to exactly 0 halfway along the rails,
        // where the first pass has moved the projectile.
        FaultCase{"InductanceFallingToZero",
                  [](LauncherParams& p) {
                      p.minInductance = 1e-6;
                      p.maxInductance = -1e-6;
                      p.railLength = 2e-8;
                      p.initialVelocity = 1;
                  },
                  ErrorKind::DivisionByZero, "除数为零：除数为 0（电容放电阶段第 2 步）"},
        FaultCase{"HugeChargeVoltage", [](LauncherParams& p) { p.chargeVoltage = 1e307; }, ErrorKind::Overflow,
                  "溢出：运算结果超出了双精度数的范围（电容放电阶段第 2 步）"},
        // A time step that is not above 0 never ends a run: refused before the first pass.
        FaultCase{"ZeroTimeStep", [](LauncherParams& p) { p.timeStep = 0; }, ErrorKind::InvalidArgument,
                  "无效的过程调用或参数：“时间步长（ns）”：时间步长必须大于 0，否则放电计算永远不会结束"},
        FaultCase{"NegativeTimeStep", [](LauncherParams& p) { p.timeStep = -1e-8; }, ErrorKind::InvalidArgument,
                  "无效的过程调用或参数：“时间步长（ns）”：时间步长必须大于 0，否则放电计算永远不会结束"},
        // A heavily damped circuit with the projectile at rest: V_C settles
        // above −V_d and the capacitor phase never ends.
        FaultCase{"CapacitorPhaseNeverEnds",
                  [](LauncherParams& p) {
                      p.inductanceGradient = 0;
                      p.initialResistance = 10;
                      p.maxResistance = 10;
                  },
                  ErrorKind::RunLimit,
                  "计算未结束：放电计算了 300000 步仍未结束：电容电压始终未降到负的二极管压降以下，弹丸也未离开导轨"},
        // A negative diode drop feeds the inductance: its energy never runs out.
        FaultCase{"DiodePhaseNeverEnds",
                  [](LauncherParams& p) {
                      p.inductanceGradient = 0;
                      p.diodeDrop = -1;
                  },
                  ErrorKind::RunLimit,
                  "计算未结束：放电计算了 300000 步仍未结束：电感能量始终未耗尽，弹丸也未离开导轨"}),
    [](const auto& info) { return std::string(info.param.name); });

// A run whose state stops changing can never end: it stops with the run-limit
// error at once (with the full bound of 10^8 passes these would take minutes).
TEST(SimulateDischarge, RunThatStandsStillEndsAtOnce)
{
    const struct {
        const char* name;
        std::function<void(LauncherParams&)> change;
        const char* message;
    } cases[] = {
        {"NoCharge", [](LauncherParams& p) { p.chargeVoltage = 0; },
         "计算未结束：放电计算到第 32769 步时状态已不再变化，永远不会结束：电容电压始终未降到负的二极管压降以下，"
         "弹丸也未离开导轨。发射器始终静止：电容没有电荷，回路没有电流，弹丸不动（“电容器电压（v）”和“初速度（m/s）”为 0）"},
        // Without force or diode drop the inductor energy decays into
        // numbers too small to change any more.
        {"EnergyThatNeverRunsOut",
         [](LauncherParams& p) {
             p.inductanceGradient = 0;
             p.diodeDrop = 0;
             p.timeStep = 1e-6;
         },
         "计算未结束：放电计算到第 180225 步时状态已不再变化，永远不会结束：电感能量始终未耗尽，弹丸也未离开导轨"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherParams p = defaults();
        c.change(p);
        EXPECT_RUNTIME_ERROR(ErrorKind::RunLimit, c.message, simulateDischarge(p));
    }
}

// Stops a run that gets past a number of passes: a run that should have
// ended long before fails with RunCancelled instead of going on for minutes.
class StopAfter : public RunObserver {
public:
    explicit StopAfter(std::uint64_t passes) : passes_(passes) {}
    bool keepGoing(std::uint64_t passes, double, double, double) override { return passes < passes_; }

private:
    std::uint64_t passes_;
};

// A time step so small against the circuit that in 10^8 passes the charge and
// the projectile hardly move: the run could only reach its bound (minutes of
// passes), and gives the bound's error at its second checkpoint, naming the
// time step.
TEST(SimulateDischarge, RunThatCannotEndWithinItsBoundEndsAtOnce)
{
    const std::string message = "计算未结束：“时间步长（ns）”：放电计算到第 32768 步时已可断定 100000000 步之内"
                                "不会结束：电容电压始终未降到负的二极管压降以下，弹丸也未离开导轨。时间步长对这组参数"
                                "太小：余下的步数里电容电压和弹丸都几乎不动";
    const struct {
        const char* name;
        std::function<void(LauncherParams&)> change;
    } cases[] = {
        // 10^-300 ns: the current's growth is all that is left of a pass.
        {"StepOf1e-300ns", [](LauncherParams& p) { p.timeStep = 1e-309; }},
        {"StepOf1e-20nsWithAMovingProjectile",
         [](LauncherParams& p) {
             p.timeStep = 1e-29;
             p.initialVelocity = 100;
         }},
        {"StepOf1e-6nsWithACurrentThatSettles",
         [](LauncherParams& p) {
             p.timeStep = 1e-15;
             p.initialResistance = 10;
             p.maxResistance = 10;
         }},
        // A quarter period of √(L·C) ≈ 141 s: 10^10 passes of 10 ns.
        {"HugeInductance",
         [](LauncherParams& p) {
             p.minInductance = 1e6;
             p.maxInductance = 1e6;
         }},
    };
    StopAfter observer(std::uint64_t(1) << 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherParams p = defaults();
        c.change(p);
        EXPECT_RUNTIME_ERROR(ErrorKind::RunLimit, message, simulateDischarge(p, kDischargePassLimit, &observer));
        try {
            simulateDischarge(p, kDischargePassLimit, &observer);
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.param(), launcherParamIndex(&LauncherParams::timeStep));
        } catch (const RunCancelled&) {
        }
    }
}

TEST(RunBounds, SumsThatCouldOverflowBeforeTheBoundKeepTheRunGoing)
{
    using Sums = std::array<double, 2>;
    EXPECT_TRUE(sumsStayFinite(Sums{1.0, 2.0}, Sums{1.0, 2.0}, kDischargePassLimit)); // unchanged: for ever
    EXPECT_TRUE(sumsStayFinite(Sums{0.0, 5.0}, Sums{1e-8, 5.0}, kDischargePassLimit)); // time in 10 ns steps
    EXPECT_FALSE(sumsStayFinite(Sums{0.0, 5.0}, Sums{1e301, 5.0}, kDischargePassLimit));
    EXPECT_TRUE(sumsStayFinite(Sums{0.0, 5.0}, Sums{1e301, 5.0}, 10));
    EXPECT_FALSE(sumsStayFinite(Sums{0.0, 1e308}, Sums{0.0, 1.7e308}, 1));
}

TEST(SimulateDischarge, PassLimitCountsBothPhases)
{
    const DischargeOutcome full = simulateDischarge(defaults());
    const std::uint64_t passes = full.capacitorPasses + full.diodePasses;
    EXPECT_EQ(simulateDischarge(defaults(), passes), full);
    EXPECT_THROW(simulateDischarge(defaults(), passes - 1), RuntimeError);
}

} // namespace
} // namespace quarvel
