/*
 * Supplies the Chinese titles and descriptions shown for launcher parameters, shot figures,
 * energy-ledger lines and design-check quantities. Each set of descriptions is a constant table
 * keyed by the same names as the core info tables. A name with no entry gives an empty
 * description. figureTitle replaces the label-derived title with a fixed one for the three figures
 * that are what is left at the end. quantityCaption and quantityDescription choose the right table
 * by the Quantity's source and index.
 */
#include "ui/quantities.h"

#include "core/checks/design_checks.h"
#include "core/energy_ledger.h"
#include "core/shot_result.h"
#include "ui/text.h"

#include <array>
#include <string_view>
#include <tuple>

namespace quarvel::ui {

namespace {

// A name from a core info table, paired with the text shown for it.
struct Described {
    std::string_view name;
    std::string_view description;
};

// clang-format off
constexpr std::array<Described, 13> kParamDescriptions{{
    {"inductanceGradient", "导轨每米的电感 L′，单位 µH/m：推力 F = ½·L′·I² 和反电动势 ½·L′·v·I 由它决定（电流的大小由最小、最大电感决定）"},
    {"projectileMass", "弹丸（跨接两轨、载流的电枢）的质量，单位 g"},
    {"initialResistance", "弹丸在起点时回路的电阻 R₀（导轨、弹丸和连线，不含电容内阻），单位 mΩ；沿导轨直线变到最大电阻"},
    {"capacitorEsr", "电容器组的内阻 R_C（等效串联电阻），单位 mΩ；只在电容放电阶段起作用"},
    {"maxResistance", "弹丸到达导轨末端时回路的电阻 R_max，单位 mΩ"},
    {"minInductance", "弹丸在起点时回路的电感 L_min，单位 µH；沿导轨直线变到最大电感，决定电流的变化"},
    {"maxInductance", "弹丸到达导轨末端时回路的电感 L_max，单位 µH"},
    {"chargeVoltage", "电容器组充电后的电压 V₀，单位 V"},
    {"capacitance", "电容器组的总电容 C，单位 µF"},
    {"railLength", "弹丸在导轨上能走的长度 ℓ，单位 mm：走完即离开导轨"},
    {"initialVelocity", "通电时弹丸已有的速度 v₀，单位 m/s"},
    {"diodeDrop", "续流二极管的正向压降 V_d，单位 V：电容电压降到 −V_d 以下后，电流经二极管续流"},
    {"timeStep", "逐步计算放电的时间步长 Δt，单位 ns：越小越准，也越慢"},
}};

constexpr std::array<Described, 18> kFigureDescriptions{{
    {"peakPower", "电容放电阶段电容器输出功率 V_C·I 的最大值"},
    {"peakForce", "弹丸受到的最大推力 ½·L′·I²"},
    {"peakCurrent", "电容放电阶段回路电流的最大值"},
    {"exitVelocity", "计算结束时（弹丸离开导轨，或电流的能量耗尽）弹丸的速度"},
    {"exitKineticEnergy", "计算结束时弹丸的动能 ½·m·v²"},
    {"conversionEfficiency", "弹丸获得的动能占电容释放能量的百分比"},
    {"resistanceLoss", "回路电阻（导轨、弹丸和连线）上消耗的能量"},
    {"resistanceLossRatio", "电阻损耗占电容释放能量的百分比"},
    {"inductorEnergy", "计算结束时仍储存在回路电感中的能量 ½·L·I²"},
    {"inductorEnergyRatio", "剩余电感能量占电容释放能量的百分比"},
    {"accelerationTime", "从通电到计算结束的时间"},
    {"esrLoss", "电容器内阻上消耗的能量（只在电容放电阶段）"},
    {"esrLossRatio", "内阻损耗占电容释放能量的百分比"},
    {"capacitorVoltage", "电容放电阶段结束时电容器上剩下的电压（之后不再变化）"},
    {"capacitorEnergy", "放电结束时电容器中剩下的能量 ½·C·V_C²，不是发射前的储能"},
    {"capacitorEnergyRatio", "剩余电容能量占初始储能 ½·C·V₀² 的百分比"},
    {"reverseVoltage", "电容放电阶段电容电压的最低值（反向充电时为负）；电压始终不低于 0 时为空"},
    {"minimumCurrent", "电容放电阶段回路电流的最小值（0 或负值）"},
}};

// Looked up by ledgerLines' names. resistanceLoss, esrLoss and inductorEnergy also appear in
// kFigureDescriptions, but each table is searched on its own, so the ledger line and the figure
// keep different texts.
constexpr std::array<Described, 8> kLedgerDescriptions{{
    {"drawnEnergy", "电容器组在放电中放出的能量 ½·C·(V₀² − V_C²)"},
    {"kineticEnergyGained", "弹丸获得的动能 ½·m·(v² − v₀²)"},
    {"resistanceLoss", "回路电阻上消耗的能量（两个阶段）"},
    {"esrLoss", "电容器内阻上消耗的能量"},
    {"diodeLoss", "续流阶段二极管上消耗的能量"},
    {"inductorEnergy", "结束时仍在回路电感中的能量 ½·L·I²"},
    {"inductanceGrowth", "电容放电阶段电感沿导轨增长所储存、不由电容供给的能量 ½·I²·dL，从各去向中减去"},
    {"unaccounted", "释放的能量减去各去向后未能解释的部分（计算误差）"},
}};

// The figures whose titles say that they are what is left at the end.
constexpr std::array<Described, 3> kLeftAtTheEnd{{
    {"inductorEnergy", "剩余电感能量 (J)"},
    {"capacitorVoltage", "剩余电容电压 (V)"},
    {"capacitorEnergy", "剩余电容能量 (J)"},
}};
// clang-format on

template <std::size_t N>
std::string_view find(const std::array<Described, N>& table, std::string_view name)
{
    // A linear search in which the first entry with a matching name wins.
    for (const Described& entry : table) {
        if (entry.name == name)
            return entry.description;
    }
    // An unknown name gives an empty view, and so an empty QString.
    return {};
}

} // namespace

QString paramTitle(const LauncherParamInfo& info)
{
    return QString::fromStdString(quantityTitle(info.label));
}

QString paramDescription(const LauncherParamInfo& info)
{
    return toQString(find(kParamDescriptions, info.name));
}

QString figureTitle(std::size_t figure)
{
    // figure indexes shotFigureTable directly, so it must be within that table.
    const ShotFigureInfo& info = shotFigureTable[figure];
    const std::string_view left = find(kLeftAtTheEnd, info.name);
    // For example, inductorEnergy takes "剩余电感能量 (J)" from kLeftAtTheEnd, while peakForce gets its
    // title from its label.
    return left.empty() ? QString::fromStdString(quantityTitle(info.label)) : toQString(left);
}

QString figureDescription(std::size_t figure)
{
    return toQString(find(kFigureDescriptions, shotFigureTable[figure].name));
}

// index selects an entry of descriptions, which is sized by checkQuantityTable and read in that
// table's order. The texts are decoded as UTF-8.
QString checkQuantityDescription(std::size_t index)
{
    // clang-format off
    static const std::array<const char*, std::tuple_size_v<decltype(checkQuantityTable)>> descriptions{{
        "整次发射中电流平方对时间的积分 ∫I²dt，电流流经的每个导体都按它发热",
        "电容放电阶段的 ∫I²dt，开关承受的部分",
        "续流阶段的 ∫I²dt，续流二极管承受的部分",
        "续流阶段的最大电流，续流二极管承受的峰值",
        "电容放电阶段电流上升最快时的 dI/dt",
        "电容电压反向（低于 0）的最大幅度，以充电电压的百分数计",
        "电枢从 20 °C 起的温升，绝热、电流均匀分布；要在设计校核中给出电枢面积和材料",
        "导轨（炮尾处截面）从 20 °C 起的温升，绝热、电流均匀分布；要在设计校核中给出导轨截面积和材料",
    }};
    // clang-format on
    return QString::fromUtf8(descriptions[index]);
}

QString quantityCaption(const Quantity& quantity)
{
    // Each Source value has its own case; the trailing return {} is reached only by a value
    // outside them.
    switch (quantity.source) {
    case Quantity::Source::Figure: return figureTitle(quantity.index);
    // The stored energy has no table entry, so its caption is fixed text.
    case Quantity::Source::StoredEnergy: return QStringLiteral("初始储能 ½CV₀² (J)");
    case Quantity::Source::Ledger:
        // A ledger caption is its line's label between "能量平衡：" and the joule unit.
        return QStringLiteral("能量平衡：") + toQString(ledgerLines[quantity.index].label) + QStringLiteral(" (J)");
    case Quantity::Source::Check:
        return QStringLiteral("设计校核：") + QString::fromStdString(quantityTitle(checkQuantityTable[quantity.index].label));
    }
    return {};
}

QString quantityDescription(const Quantity& quantity)
{
    switch (quantity.source) {
    case Quantity::Source::Figure: return figureDescription(quantity.index);
    case Quantity::Source::StoredEnergy:
        return QStringLiteral("发射前电容器组储存的能量 ½·C·V₀²，只由电容和电容器电压决定");
    // Ledger descriptions are found by the line's name, not by its index.
    case Quantity::Source::Ledger: return toQString(find(kLedgerDescriptions, ledgerLines[quantity.index].name));
    case Quantity::Source::Check: return checkQuantityDescription(quantity.index);
    }
    return {};
}

} // namespace quarvel::ui
