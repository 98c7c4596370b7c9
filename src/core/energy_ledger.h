#pragma once

// Where the energy of a shot went: what the capacitor gave up, and the sinks
// that account for it.

#include "core/discharge.h"
#include "core/launcher_params.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

struct EnergyLedger {
    double drawnEnergy = 0.0;         // D = (½·C)·(V_0² − V_C²), J: what the capacitor gave up
    double kineticEnergyGained = 0.0; // ½·m·(v² − v_0²), J
    double resistanceLoss = 0.0;      // in the circuit resistance, J
    double esrLoss = 0.0;             // in the capacitor's internal resistance, J
    double diodeLoss = 0.0;           // in the diode, J
    double inductorEnergy = 0.0;      // ½·L(x)·I² left in the inductance, J
    // The energy ½·I²·dL that the inductance stores by growing along the rails
    // in the capacitor phase: the circuit's motional voltage ½·L'·v·I does not
    // charge it to the capacitor, so it is owed by the model itself, J.
    double inductanceGrowth = 0.0;
    // D − (kinetic + the three losses + what is left − the growth), J.
    double unaccounted = 0.0;

    double inductanceGradient = 0.0; // L', H/m
    double growthGradient = 0.0;     // s = (L_max − L_min)/ℓ, H/m
};

// The ledger of a shot, in plain doubles (it reports; it never stops a shot).
EnergyLedger energyLedger(const LauncherParams& params, const DischargeOutcome& outcome);

// What a line is to the balance D = sinks − subtracted + unaccounted.
enum class LedgerRole {
    Drawn,      // D itself
    Sink,       // where part of D went
    Subtracted, // taken off the sinks
    Remainder,  // what the sinks leave unexplained
};

// One line of the ledger as it is printed and shown.
struct LedgerLine {
    std::string_view name;  // "drawnEnergy"
    std::string_view label; // as the ledger window shows it
    double EnergyLedger::*value;
    LedgerRole role;
};

inline constexpr std::array<LedgerLine, 8> ledgerLines{{
    {"drawnEnergy", "电容释放的能量", &EnergyLedger::drawnEnergy, LedgerRole::Drawn},
    {"kineticEnergyGained", "弹丸获得的动能", &EnergyLedger::kineticEnergyGained, LedgerRole::Sink},
    {"resistanceLoss", "电阻损耗", &EnergyLedger::resistanceLoss, LedgerRole::Sink},
    {"esrLoss", "内阻损耗", &EnergyLedger::esrLoss, LedgerRole::Sink},
    {"diodeLoss", "二极管损耗", &EnergyLedger::diodeLoss, LedgerRole::Sink},
    {"inductorEnergy", "电感剩余能量", &EnergyLedger::inductorEnergy, LedgerRole::Sink},
    {"inductanceGrowth", "减：电感增长储能（未计入电容）", &EnergyLedger::inductanceGrowth, LedgerRole::Subtracted},
    {"unaccounted", "未计入", &EnergyLedger::unaccounted, LedgerRole::Remainder},
}};

// A sink or the subtracted line as a share of what the capacitor gave up.
struct LedgerShare {
    const LedgerLine* line;
    double percent; // 100·E/D, %; the subtracted line negative, as the balance takes it
};

// The sinks and the subtracted line in the ledger's order, each as its share
// of D, so that they and the remainder's share add up to 100 %. None when the
// capacitor gave up nothing.
std::vector<LedgerShare> ledgerShares(const EnergyLedger& ledger);

// A note when the inductance's growth along the rails differs from the
// inductance gradient: in a real launcher they are one quantity, so a design
// that gives them differently should say why.
std::optional<std::string> gradientNote(const EnergyLedger& ledger);

} // namespace quarvel
