/*
 * Computes a rail pair's gradient from gap ÷ radius and adds gradients; the gap is read before the
 * radius.
 */
#include "calc/inductance_gradient.h"

namespace quarvel::calc {

Real pairGradient(const Input& railGap, const Input& railRadius, double factor)
{
    const Real gap = railGap();
    // With l = R: ln 2 × 0.4 ≈ 0.277 µH/m.
    const Real q = gap / railRadius() + 1.0;
    return log(q) * factor;
}

Real addGradient(const Input& pairGradient, const Input& totalGradient)
{
    const Real pair = pairGradient();
    return totalGradient() + pair;
}

} // namespace quarvel::calc
