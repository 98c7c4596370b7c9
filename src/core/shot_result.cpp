#include "core/shot_result.h"

#include "core/model.h"
#include "platform/number_text.h"

#include <stdexcept>

namespace quarvel {

namespace {

// The place of a figure in shotFigureTable, by its name; a name that is no
// figure does not compile.
consteval std::size_t figureIndex(std::string_view name)
{
    for (std::size_t i = 0; i < shotFigureTable.size(); ++i) {
        if (shotFigureTable[i].name == name)
            return i;
    }
    throw std::invalid_argument("no such figure");
}

// Hands each figure to the sink under its own entry of the table, and keeps
// its value in the result's place of that entry.
class FigureWriter {
public:
    FigureWriter(const FigureSink& sink, ShotResult& result) : sink_(sink), result_(result) {}

    // Writes a figure and returns the text written.
    std::string write(std::size_t figure, std::optional<double> value)
    {
        result_.figures[figure] = value;
        std::string text = formatNumber(value);
        sink_(shotFigureTable[figure], text);
        return text;
    }

private:
    const FigureSink& sink_;
    ShotResult& result_;
};

} // namespace

const ShotFigureInfo& shotFigure(std::string_view name)
{
    for (const ShotFigureInfo& figure : shotFigureTable) {
        if (figure.name == name)
            return figure;
    }
    throw std::invalid_argument("no figure named " + std::string(name));
}

BankTexts bankTexts(const ParamTextOf& textOf)
{
    return BankTexts{textOf(launcherParamInfo(&LauncherParams::chargeVoltage)),
                     textOf(launcherParamInfo(&LauncherParams::capacitance))};
}

BankTexts bankTexts(const ParamTexts& texts)
{
    return bankTexts(textsOf(texts));
}

ShotResult computeShotResult(const LauncherParams& params, const DischargeOutcome& outcome, const BankTexts& bank,
                             const FigureSink& sink)
{
    const model::Launcher l(params);
    const Real v = outcome.finalVelocity;
    const Real Vc = outcome.finalCapacitorVoltage;
    ShotResult r;
    FigureWriter out(sink, r);

    // 1. Peak power, MW: highest P / 1000000.
    r.peakPower = (Real(outcome.highestPower.value()) / 1000000.0).value();
    out.write(figureIndex("peakPower"), r.peakPower);

    // 2. Peak force, N: (highest I² · L') / 2.
    const Real highestCurrent = outcome.highestCurrent.value();
    r.peakForce = (highestCurrent * highestCurrent * l.Lp / 2.0).value();
    out.write(figureIndex("peakForce"), r.peakForce);

    // 3. Peak current, A.
    r.peakCurrent = outcome.highestCurrent.optional();
    out.write(figureIndex("peakCurrent"), r.peakCurrent);

    // 4. Exit velocity, m/s.
    r.exitVelocity = v.value();
    out.write(figureIndex("exitVelocity"), r.exitVelocity);

    // 5. Exit kinetic energy, J: (½·m)·v².
    r.exitKineticEnergy = Real(0.5 * l.m * (v * v)).value();
    const double kineticEnergyShown = parseNumber(out.write(figureIndex("exitKineticEnergy"), r.exitKineticEnergy));

    // The energy the capacitor gave up, J: D = (½·C)·(V_0² − V_C²).
    const Real V0 = parseNumber(bank.chargeVoltage);
    const Real drawn = 0.5 * l.C * (V0 * V0 - Vc * Vc);

    // 6. Conversion efficiency, %: ((K − (½·m)·v_0²) / D) · 100, with K as shown.
    const Real gained = Real(kineticEnergyShown) - 0.5 * l.m * (l.v0 * l.v0);
    r.conversionEfficiency = Real(gained / drawn * 100.0).value();
    out.write(figureIndex("conversionEfficiency"), r.conversionEfficiency);

    // 7., 8. Loss in the circuit resistance, J, and its share of D, %.
    r.resistanceLoss = outcome.resistiveLossEnergy;
    out.write(figureIndex("resistanceLoss"), r.resistanceLoss);
    r.resistanceLossRatio = Real(Real(outcome.resistiveLossEnergy) / drawn * 100.0).value();
    out.write(figureIndex("resistanceLossRatio"), r.resistanceLossRatio);

    // 9., 10. Energy left in the inductance, J: (½·L(x))·I²; its share of D, %, as shown.
    r.inductorEnergy = model::inductorEnergy(l, outcome.finalCurrent, outcome.finalPosition).value();
    const double inductorEnergyShown = parseNumber(out.write(figureIndex("inductorEnergy"), r.inductorEnergy));
    r.inductorEnergyRatio = Real(Real(inductorEnergyShown) / drawn * 100.0).value();
    out.write(figureIndex("inductorEnergyRatio"), r.inductorEnergyRatio);

    // 11. Acceleration time, µs.
    r.accelerationTime = Real(Real(outcome.finalTime) * 1000000.0).value();
    out.write(figureIndex("accelerationTime"), r.accelerationTime);

    // 12., 13. Loss in the capacitor's internal resistance, J, and its share of D, %.
    r.esrLoss = outcome.esrLossEnergy;
    out.write(figureIndex("esrLoss"), r.esrLoss);
    r.esrLossRatio = Real(Real(outcome.esrLossEnergy) / drawn * 100.0).value();
    out.write(figureIndex("esrLossRatio"), r.esrLossRatio);

    // 14. Capacitor voltage at the end, V.
    r.capacitorVoltage = Vc.value();
    out.write(figureIndex("capacitorVoltage"), r.capacitorVoltage);

    // 15. Energy left in the capacitor, J: (V_C · V_C · c) / 2000000, c in µF as typed.
    const Real typedCapacitance = parseNumber(bank.capacitance);
    r.capacitorEnergy = (Vc * Vc * typedCapacitance / 2000000.0).value();
    out.write(figureIndex("capacitorEnergy"), r.capacitorEnergy);

    // 16. Share of the initial capacitor energy left, %: (V_C / V_0)² · 100.
    const Real voltageShare = Vc / V0;
    r.capacitorEnergyRatio = Real(voltageShare * voltageShare * 100.0).value();
    out.write(figureIndex("capacitorEnergyRatio"), r.capacitorEnergyRatio);

    // 17. Reverse voltage: the lowest V_C, V.
    r.reverseVoltage = outcome.lowestCapacitorVoltage.optional();
    out.write(figureIndex("reverseVoltage"), r.reverseVoltage);

    // 18. Minimum current, A.
    r.minimumCurrent = outcome.lowestCurrent;
    out.write(figureIndex("minimumCurrent"), r.minimumCurrent);
    return r;
}

} // namespace quarvel
