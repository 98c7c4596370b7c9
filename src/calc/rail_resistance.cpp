/*
 * Finds the rails' resistance and uses it to move between the circuit's initial and maximum
 * resistance by adding or subtracting it.
 */
#include "calc/rail_resistance.h"

namespace quarvel::calc {

Real railResistance(const Input& railLength, const Input& crossSection, const Input& resistivity,
                    const Input& railSets)
{
    const Real length = railLength();
    const Real perArea = length / crossSection();
    // The ÷ 50 folds the mm and 10⁻⁸ units into mΩ and counts both rails: 1000 mm of 100 mm²
    // copper gives 10 × 1.68 ÷ 50 = 0.336 mΩ per set.
    const Real oneSet = perArea * resistivity() / 50.0;
    return oneSet * railSets();
}

Real maxResistanceFrom(const Input& railResistance, const Input& initialResistance)
{
    const Real rails = railResistance();
    return rails + initialResistance();
}

Real initialResistanceFrom(const Input& maxResistance, const Input& railResistance)
{
    const Real maximum = maxResistance();
    return maximum - railResistance();
}

} // namespace quarvel::calc
