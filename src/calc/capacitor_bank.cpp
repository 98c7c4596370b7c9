/*
 * Derives a bank's resistance, capacitance, voltage and stored energy from one cell's figures and
 * the two counts. Each Input is called in the order its formula reads, so when several fields hold
 * bad text, the first one the formula meets is the one reported.
 */
#include "calc/capacitor_bank.h"

namespace quarvel::calc {

Real bankEsr(const Input& cellEsr, const Input& parallelCount, const Input& seriesCount)
{
    const Real esr = cellEsr();
    const Real perString = esr / parallelCount();
    return perString * seriesCount();
}

Real bankCapacitance(const Input& cellCapacitance, const Input& parallelCount, const Input& seriesCount)
{
    const Real capacitance = cellCapacitance();
    const Real parallel = capacitance * parallelCount();
    return parallel / seriesCount();
}

Real bankVoltage(const Input& cellVoltage, const Input& seriesCount)
{
    const Real voltage = cellVoltage();
    return voltage * seriesCount();
}

Real bankEnergy(const Input& cellCapacitance, const Input& cellVoltage, const Input& seriesCount,
                const Input& parallelCount)
{
    // With C in µF and volts divided by 1000, the product comes out in joules: 2200 µF at 400 V
    // gives 1100 × 0.4² = 176 J per cell.
    const Real halfCapacitance = cellCapacitance() / 2.0;
    const Real kilovolts = cellVoltage() / 1000.0;
    const Real cell = halfCapacitance * (kilovolts * kilovolts);
    const Real string = cell * seriesCount();
    return string * parallelCount();
}

} // namespace quarvel::calc
