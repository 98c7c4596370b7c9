#pragma once

#include "core/discharge.h"
#include "core/launcher_params.h"

#include <array>
#include <cstddef>
#include <tuple>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// The eighteen figures of a shot, in display units, in the order in which
// they are computed and shown: each under its own field, and, by its place in
// shotFigureTable, in `figures`, which computeShotResult fills figure by
// figure through the same write that hands the figure's text on, by the
// figure's name, so that a figure's value by place is always the one shown
// under its name.
struct ShotResult {
    double peakPower = 0.0;               // MW
    double peakForce = 0.0;               // N
    std::optional<double> peakCurrent;    // A; unset when no current above 0 flowed
    double exitVelocity = 0.0;            // m/s
    double exitKineticEnergy = 0.0;       // J
    double conversionEfficiency = 0.0;    // % of the energy the capacitor gave up
    double resistanceLoss = 0.0;          // J
    double resistanceLossRatio = 0.0;     // %
    double inductorEnergy = 0.0;          // J
    double inductorEnergyRatio = 0.0;     // %
    double accelerationTime = 0.0;        // µs
    double esrLoss = 0.0;                 // J
    double esrLossRatio = 0.0;            // %
    double capacitorVoltage = 0.0;        // V
    double capacitorEnergy = 0.0;         // J
    double capacitorEnergyRatio = 0.0;    // % of the initial capacitor energy
    std::optional<double> reverseVoltage; // V; unset when V_C never fell below 0
    double minimumCurrent = 0.0;          // A

    // Every figure by its place in shotFigureTable (unset where the field is).
    std::array<std::optional<double>, 18> figures{};

    // Figure i in the order of shotFigureTable.
    std::optional<double> figure(std::size_t i) const { return figures.at(i); }

    friend bool operator==(const ShotResult&, const ShotResult&) = default;
};

// Which way a figure improves, so that a sweep can mark its best point: more
// is better of a speed or an efficiency, less of a loss, a leftover or a time.
// The peak current is neither: what it may be is a limit of the bank and the
// switch, not a goal, and a sweep marks its highest and lowest points alike.
enum class FigureBetter { Higher, Lower, Neither };

// One figure as the results window labels it.
struct ShotFigureInfo {
    std::string_view name;  // the ShotResult field, "peakPower"
    std::string_view label; // "峰值功率（MW）"
    FigureBetter better;    // whether more of it is better, or less, or neither
};

inline constexpr std::array<ShotFigureInfo, 18> shotFigureTable{{
    {"peakPower", "峰值功率（MW）", FigureBetter::Higher},
    {"peakForce", "峰值受力（N）", FigureBetter::Higher},
    {"peakCurrent", "峰值电流（A）", FigureBetter::Neither},
    {"exitVelocity", "出口速度（m/s)", FigureBetter::Higher},
    {"exitKineticEnergy", "出口动能（J）", FigureBetter::Higher},
    {"conversionEfficiency", "转换效率（%）", FigureBetter::Higher},
    {"resistanceLoss", "电阻损耗（J）", FigureBetter::Lower},
    {"resistanceLossRatio", "电阻损耗率（%）", FigureBetter::Lower},
    {"inductorEnergy", "电感能量（J）", FigureBetter::Lower},
    {"inductorEnergyRatio", "电感剩余率（%）", FigureBetter::Lower},
    {"accelerationTime", "加速时间（us）", FigureBetter::Lower},
    {"esrLoss", "内阻损耗（J）", FigureBetter::Lower},
    {"esrLossRatio", "内阻损耗率（%）", FigureBetter::Lower},
    {"capacitorVoltage", "电容电压（v）", FigureBetter::Higher},
    {"capacitorEnergy", "电容能量（J）", FigureBetter::Lower},
    {"capacitorEnergyRatio", "电容剩余率（%）", FigureBetter::Lower},
    {"reverseVoltage", "反向电压（v）", FigureBetter::Higher},
    {"minimumCurrent", "最小电流（A）", FigureBetter::Higher},
}};
static_assert(std::tuple_size_v<decltype(ShotResult::figures)> == shotFigureTable.size());

// The entry of a figure by its name ("peakCurrent").
const ShotFigureInfo& shotFigure(std::string_view name);

// The charge voltage (V) and the capacitance (µF) as their fields hold them;
// two figures convert them again.
struct BankTexts {
    std::string chargeVoltage;
    std::string capacitance;
};

// The bank's two texts among the thirteen: every shot, alone or in a batch,
// takes them from here.
BankTexts bankTexts(const ParamTextOf& textOf);
BankTexts bankTexts(const ParamTexts& texts);

// Receives each figure's text the moment it is made, before the next figure
// is computed: a figure that fails leaves the earlier ones written.
using FigureSink = std::function<void(const ShotFigureInfo& figure, const std::string& text)>;

// Computes the eighteen figures of a shot in order, handing each to the sink
// as text (an unset figure as empty text). Throws RuntimeError at the first
// failing step, for instance a division by the energy drawn from the
// capacitor when it gave up none.
ShotResult computeShotResult(const LauncherParams& params, const DischargeOutcome& outcome, const BankTexts& bank,
                             const FigureSink& sink);

} // namespace quarvel
