/*
 * Turns a shot's outcome into an energy balance. energyLedger computes what the capacitor gave up
 * (D), fills each sink from the outcome, and leaves the difference as the remainder. ledgerShares
 * walks ledgerLines through their member pointers and gives each sink, and the subtracted growth,
 * as a percentage of D. gradientNote compares L' with the rails' growth rate s and returns a note
 * only when the two differ.
 */
#include "core/energy_ledger.h"

#include "core/model.h"
#include "platform/number_text.h"

#include <cmath>

namespace quarvel {

EnergyLedger energyLedger(const LauncherParams& p, const DischargeOutcome& o)
{
    EnergyLedger ledger;
    const double V0 = p.chargeVoltage;
    const double Vc = o.finalCapacitorVoltage;
    ledger.drawnEnergy = 0.5 * p.capacitance * (V0 * V0 - Vc * Vc);
    const double v = o.finalVelocity;
    const double v0 = p.initialVelocity;
    ledger.kineticEnergyGained = 0.5 * p.projectileMass * (v * v - v0 * v0);
    ledger.resistanceLoss = o.resistiveLossEnergy;
    ledger.esrLoss = o.esrLossEnergy;
    ledger.diodeLoss = o.diodeLossEnergy;
    // (E9) as the shot's figure has it: ½·L(x)·I² where the projectile ended.
    ledger.inductorEnergy = model::inductorEnergy(model::Launcher(p), o.finalCurrent, o.finalPosition).value();
    ledger.inductanceGrowth = o.inductanceGrowthEnergy;
    // The growth is taken off the sinks because the model stores ½·I²·dL without charging it to
    // the capacitor, so a remainder near 0 means the sinks explain D.
    ledger.unaccounted = ledger.drawnEnergy - (ledger.kineticEnergyGained + ledger.resistanceLoss + ledger.esrLoss +
                                               ledger.diodeLoss + ledger.inductorEnergy - ledger.inductanceGrowth);
    ledger.inductanceGradient = p.inductanceGradient;
    ledger.growthGradient = (p.maxInductance - p.minInductance) / p.railLength;
    return ledger;
}

namespace {

// A line's share of what the capacitor gave up: 100·E/D, %; −100·E/D for the subtracted line.
double sharePercent(const EnergyLedger& ledger, const LedgerLine& line)
{
    const double share = ledger.*line.value / ledger.drawnEnergy * 100.0;
    return line.role == LedgerRole::Subtracted ? -share : share;
}

} // namespace

std::vector<LedgerShare> ledgerShares(const EnergyLedger& ledger)
{
    std::vector<LedgerShare> shares;
    // A D of exactly 0 would be the divisor in sharePercent, so the function returns an empty list
    // instead of any shares.
    if (ledger.drawnEnergy == 0.0)
        return shares;
    for (const LedgerLine& line : ledgerLines) {
        if (line.role == LedgerRole::Sink || line.role == LedgerRole::Subtracted)
            shares.push_back({&line, sharePercent(ledger, line)});
    }
    return shares;
}

std::optional<std::string> gradientNote(const EnergyLedger& ledger)
{
    const double a = ledger.inductanceGradient;
    const double s = ledger.growthGradient;
    // The tolerance is relative, 1e-9 of the larger magnitude. When both gradients are 0 the test
    // 0 <= 0 holds, so no note is given.
    if (std::fabs(a - s) <= 1e-9 * std::max(std::fabs(a), std::fabs(s)))
        return std::nullopt;
    return "电感梯度 L' = " + formatNumber(a * 1e6) + " µH/m，而电感沿导轨的增长率 s = (最大电感 − 最小电感) ÷ 轨道长度 = " +
           formatNumber(s * 1e6) + " µH/m。实际的发射器中两者是同一个量，请核对它们的来源。";
}

} // namespace quarvel
