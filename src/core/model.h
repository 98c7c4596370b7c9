#pragma once

// The launcher model: the formulas that the shot and the curve plots share.
// Every formula is evaluated as written, left to right, squares as x * x,
// and every operation is checked (see Real).

#include "core/launcher_params.h"
#include "platform/checked.h"

namespace quarvel::model {

// The parameters as checked numbers, named by the model's symbols.
struct Launcher {
    explicit Launcher(const LauncherParams& p)
        : Lp(p.inductanceGradient), m(p.projectileMass), R0(p.initialResistance), Rc(p.capacitorEsr),
          Rmax(p.maxResistance), Lmin(p.minInductance), Lmax(p.maxInductance), V0(p.chargeVoltage),
          C(p.capacitance), len(p.railLength), v0(p.initialVelocity), Vd(p.diodeDrop), dt(p.timeStep)
    {
    }

    Real Lp, m, R0, Rc, Rmax, Lmin, Lmax, V0, C, len, v0, Vd, dt;
};

// (E1) Circuit inductance with the projectile at x, H: L_min + (L_max − L_min)·x/ℓ, for any x.
inline Real inductanceAt(const Launcher& l, Real x)
{
    return l.Lmin + ((l.Lmax - l.Lmin) * x) / l.len;
}

// (E2) Circuit resistance with the projectile at x, Ω: R_0 + (R_max − R_0)·x/ℓ, for any x.
inline Real resistanceAt(const Launcher& l, Real x)
{
    return l.R0 + ((l.Rmax - l.R0) * x) / l.len;
}

// (E3) Driving voltage across the circuit inductance, V: V_C − V_E − V_R − ½·L'·v·I,
// with V_E = R_C·I and V_R = R(x)·I; the last term is the motional voltage.
inline Real drivingVoltage(const Launcher& l, Real Vc, Real VE, Real VR, Real v, Real I)
{
    return Vc - VE - VR - 0.5 * l.Lp * v * I;
}

// (E4) Current increment over a step of length h, A: h·U/L(x).
inline Real currentIncrement(const Launcher& l, Real h, Real U, Real x)
{
    const Real hU = h * U;
    return hU / inductanceAt(l, x);
}

// (E5) Capacitor charge after a step of length h, C: Q − I·h.
inline Real chargeAfter(Real Q, Real I, Real h)
{
    return Q - I * h;
}

// (E5) Capacitor voltage, V: Q/C.
inline Real capacitorVoltage(const Launcher& l, Real Q)
{
    return Q / l.C;
}

// (E6) Acceleration of the projectile, m/s²: F/m with F = ½·L'·I², whatever the sign of I.
inline Real acceleration(const Launcher& l, Real I)
{
    return 0.5 * l.Lp * (I * I) / l.m;
}

// (E8) Energy lost over a step in a resistance with voltage V across it, J: V·I·Δt.
inline Real lossOverStep(Real V, Real I, Real dt)
{
    return V * I * dt;
}

// (E9) Energy in the circuit inductance, J: ½·L(x)·I².
inline Real inductorEnergy(const Launcher& l, Real I, Real x)
{
    const Real L = inductanceAt(l, x);
    return 0.5 * L * (I * I);
}

// (E9) Current that an inductor energy E drives, A: √(2·E/L(x)).
inline Real currentFromEnergy(const Launcher& l, Real E, Real x)
{
    const Real twoE = 2.0 * E;
    return sqrt(twoE / inductanceAt(l, x));
}

// (E10) Energy taken from the inductance over a step of length h in the diode
// phase, J: (R(x)·I + V_d + ½·L'·v·I)·I·h.
inline Real diodePhaseLoss(const Launcher& l, Real x, Real I, Real v, Real h)
{
    const Real VR = resistanceAt(l, x) * I;
    return (VR + l.Vd + 0.5 * l.Lp * v * I) * I * h;
}

// Rate at which the inductance stores energy by growing along the rails, W:
// ½·s·v·I², with s = (L_max − L_min)/ℓ the inductance's growth per metre.
// For the energy ledger only, so in plain doubles: it never stops a run.
inline double inductanceGrowthPower(const Launcher& l, Real v, Real I)
{
    const double s = (l.Lmax.value() - l.Lmin.value()) / l.len.value();
    return 0.5 * s * v.value() * (I.value() * I.value());
}

// (E11) Weighted increment of a pass: (k_1 + 2·k_2 + 2·k_3 + k_4)/6.
inline Real weightedIncrement(const Real (&k)[4])
{
    return (k[0] + 2.0 * k[1] + 2.0 * k[2] + k[3]) / 6.0;
}

} // namespace quarvel::model
