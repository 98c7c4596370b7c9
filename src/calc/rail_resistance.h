#pragma once

#include "calc/input.h"

namespace quarvel::calc {

// Resistivities, in units of 10⁻⁸ Ω·m.
inline constexpr double kCopperResistivity = 1.68;
inline constexpr double kAluminiumResistivity = 2.82;

// Resistance the rails add over their full length, mΩ:
// n × ((ρ × (L ÷ A)) ÷ 50), with L in mm, A in mm², ρ in 10⁻⁸ Ω·m and n rail
// sets of two rails each; evaluated as L ÷ A, times ρ, divided by 50, times n.
Real railResistance(const Input& railLength, const Input& crossSection, const Input& resistivity,
                    const Input& railSets);

// The circuit resistance with the projectile at the rail end, mΩ: railResistance + initialResistance.
Real maxResistanceFrom(const Input& railResistance, const Input& initialResistance);

// The circuit resistance with the projectile at the start, mΩ: maxResistance − railResistance.
Real initialResistanceFrom(const Input& maxResistance, const Input& railResistance);

} // namespace quarvel::calc
