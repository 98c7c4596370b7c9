#pragma once

#include "calc/input.h"

namespace quarvel::calc {

// A capacitor bank of identical cells: seriesCount cells in series make a
// string, parallelCount strings in parallel make the bank. The counts need not
// be whole numbers.

// Internal resistance of the bank, mΩ: (cellEsr ÷ parallelCount) × seriesCount.
Real bankEsr(const Input& cellEsr, const Input& parallelCount, const Input& seriesCount);

// Capacitance of the bank, µF: (cellCapacitance × parallelCount) ÷ seriesCount.
Real bankCapacitance(const Input& cellCapacitance, const Input& parallelCount, const Input& seriesCount);

// Voltage of the bank, V: cellVoltage × seriesCount.
Real bankVoltage(const Input& cellVoltage, const Input& seriesCount);

// Energy stored in the bank, J: (((cellCapacitance ÷ 2) × (cellVoltage ÷ 1000)²) × seriesCount) × parallelCount,
// the energy ½·C·U² of one cell (C in µF, U in V) times the number of cells.
Real bankEnergy(const Input& cellCapacitance, const Input& cellVoltage, const Input& seriesCount,
                const Input& parallelCount);

} // namespace quarvel::calc
