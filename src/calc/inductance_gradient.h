#pragma once

#include "calc/input.h"

namespace quarvel::calc {

// Gradient factor of a plain pair of round rails, µH/m: µ0 ÷ π.
inline constexpr double kPlainRailsFactor = 0.4;
// Augmented rails carry twice the plain gradient.
inline constexpr double kAugmentedRailsFactor = 0.8;

// Inductance gradient of a pair of round rails of radius R with a gap l
// between their facing surfaces, µH/m: k · ln(l ÷ R + 1). Only l ÷ R counts,
// so both lengths may be in any one unit.
Real pairGradient(const Input& railGap, const Input& railRadius, double factor);

// The running total after adding one gradient, µH/m: totalGradient + pairGradient.
Real addGradient(const Input& pairGradient, const Input& totalGradient);

} // namespace quarvel::calc
