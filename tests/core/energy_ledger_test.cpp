/*
 * Tests that the energy ledger built from a simulated shot balances: the energy drawn from the
 * capacitor should equal the kinetic energy, the losses and the energy left in the inductance,
 * minus the inductance growth, within a small remainder. They also check that ledgerShares turns
 * the ledger into ordered percentages and that gradientNote speaks only when the inductance rise
 * along the rails disagrees with the inductance gradient.
 */
#include "core/energy_ledger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace quarvel {
namespace {

// Sums every destination of the energy; inductanceGrowth is the only line taken away. The tests
// compare the drawn energy against this total.
double sinks(const EnergyLedger& l)
{
    return l.kineticEnergyGained + l.resistanceLoss + l.esrLoss + l.diodeLoss + l.inductorEnergy - l.inductanceGrowth;
}

TEST(EnergyLedger, DefaultShotCloses)
{
    // D 960.99 J = 10.96 kinetic + 599.44 + 344.53 + 9.86 diode + 0 left − 3.96 growth, and a little.
    const LauncherParams p = defaultLauncherParams();
    // The ledger needs both the parameters and the outcome of the same shot, so each test
    // simulates first and passes both in.
    const EnergyLedger l = energyLedger(p, simulateDischarge(p));
    EXPECT_NEAR(l.drawnEnergy, 960.99, 0.005);
    EXPECT_NEAR(l.kineticEnergyGained, 10.96, 0.005);
    EXPECT_NEAR(l.resistanceLoss, 599.44, 0.005);
    EXPECT_NEAR(l.esrLoss, 344.53, 0.005);
    EXPECT_NEAR(l.diodeLoss, 9.86, 0.005);
    EXPECT_LT(l.inductorEnergy, 1e-6);
    EXPECT_NEAR(l.inductanceGrowth, 3.96, 0.005);
    // The remainder is about 0.02 % of the 960.99 J drawn.
    EXPECT_NEAR(l.unaccounted / l.drawnEnergy, 0.0002, 0.0001);
    // The remainder is exactly what the sinks leave of the drawn energy, so no seventh line hides
    // in it.
    EXPECT_DOUBLE_EQ(l.unaccounted, l.drawnEnergy - sinks(l));
}

TEST(EnergyLedger, ConstantInductanceClosesWithoutTheGrowthLine)
{
    LauncherParams p = defaultLauncherParams();
    // With equal minimum and maximum inductance there is no rise to account for, so the growth
    // line must be exactly 0.
    p.maxInductance = p.minInductance;
    const EnergyLedger l = energyLedger(p, simulateDischarge(p));
    EXPECT_EQ(l.inductanceGrowth, 0.0);
    EXPECT_LT(std::fabs(l.unaccounted) / l.drawnEnergy, 0.001);
}

TEST(EnergyLedger, ClosesAcrossDesigns)
{
    const std::function<void(LauncherParams&)> designs[] = {
        [](LauncherParams& p) { p.chargeVoltage = 450; },
        [](LauncherParams& p) { p.projectileMass = 0.005; },
        [](LauncherParams& p) { p.railLength = 0.1; },        // leaves the rails with energy still in the inductance
        [](LauncherParams& p) { p.initialVelocity = 50; },
        [](LauncherParams& p) { p.inductanceGradient = 1e-6; },
        [](LauncherParams& p) { p.capacitance = 0.005; p.diodeDrop = 1.2; },
    };
    // Each design changes one or two defaults; every variant must still close within 0.1 %.
    for (const auto& change : designs) {
        LauncherParams p = defaultLauncherParams();
        change(p);
        const EnergyLedger l = energyLedger(p, simulateDischarge(p));
        EXPECT_LT(std::fabs(l.unaccounted) / l.drawnEnergy, 0.001) << l.unaccounted << " of " << l.drawnEnergy;
    }
}

TEST(EnergyLedgerShares, AddUpToTheDrawnEnergyWithTheRemainder)
{
    // Default shot: 1.14 % kinetic, 62.38 % and 35.85 % in the resistances,
    // 1.03 % diode, nothing left in the inductance, −0.41 % growth.
    const LauncherParams p = defaultLauncherParams();
    const EnergyLedger l = energyLedger(p, simulateDischarge(p));
    // The six lines come in the fixed order checked below, and the subtracted growth line is last.
    const std::vector<LedgerShare> shares = ledgerShares(l);
    ASSERT_EQ(shares.size(), 6u);
    const char* const names[] = {"kineticEnergyGained", "resistanceLoss", "esrLoss",
                                 "diodeLoss", "inductorEnergy", "inductanceGrowth"};
    const double percents[] = {1.14, 62.38, 35.85, 1.03, 0.0, -0.41};
    double sum = 0.0;
    for (std::size_t i = 0; i < shares.size(); ++i) {
        EXPECT_EQ(shares[i].line->name, names[i]);
        EXPECT_NEAR(shares[i].percent, percents[i], 0.005) << names[i];
        sum += shares[i].percent;
    }
    EXPECT_EQ(shares.back().line->role, LedgerRole::Subtracted);
    // The shares plus the remainder, as a percentage of the drawn energy, make 100 % to within
    // rounding.
    EXPECT_NEAR(sum + l.unaccounted / l.drawnEnergy * 100.0, 100.0, 1e-9);

    // Nothing drawn, no shares.
    EXPECT_TRUE(ledgerShares(EnergyLedger{}).empty());
}

TEST(EnergyLedger, SaysWhenTheGrowthDiffersFromTheGradient)
{
    const LauncherParams p = defaultLauncherParams();
    const auto note = gradientNote(energyLedger(p, simulateDischarge(p)));
    ASSERT_TRUE(note.has_value());
    EXPECT_NE(note->find("L' = 0.6 µH/m"), std::string::npos) << *note;
    EXPECT_NE(note->find("s = (最大电感 − 最小电感) ÷ 轨道长度 = 1 µH/m"), std::string::npos) << *note;

    LauncherParams consistent = p;
    // 0.5 µH + 0.6 µH/m · 0.3 m = 0.68 µH makes the slope (max − min) ÷ length equal the gradient,
    // so no note is given. The defaults give (0.8 − 0.5) ÷ 0.3 = 1 µH/m against 0.6.
    consistent.maxInductance = p.minInductance + p.inductanceGradient * p.railLength; // 0.68 µH
    EXPECT_FALSE(gradientNote(energyLedger(consistent, simulateDischarge(consistent))).has_value());
}

TEST(EnergyLedger, KeepingItNeverChangesTheShot)
{
    // The extra sums sit beside the outcome; the figures' inputs are those of
    // the shot itself (pinned to the last digit elsewhere).
    const LauncherParams p = defaultLauncherParams();
    const DischargeOutcome o = simulateDischarge(p);
    // The outcome carries the diode and growth sums, and the pass count still matches the pinned
    // default shot.
    EXPECT_GT(o.diodeLossEnergy, 0.0);
    EXPECT_GT(o.inductanceGrowthEnergy, 0.0);
    EXPECT_EQ(o.capacitorPasses, 19207u);
}

} // namespace
} // namespace quarvel
