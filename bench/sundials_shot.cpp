/*
 * Integrates the shot with ARKODE's ERKStep on a seven-slot state scaled to order one, with time
 * kept in seconds. sundialsShot derives the scales and fills the vector. It then runs the
 * capacitor phase through capacitorRhs until capacitorRoots sees the capacitor voltage fall below
 * minus the diode drop or the projectile leave the rails, and takes each current peak from the
 * third root. If the projectile is still on the rails with current flowing, it zeroes the charge,
 * reinitialises with diodeRhs and diodeRoots, and runs until the current or the remaining rail
 * reaches zero. Every callback reads the same Circuit through the user-data pointer.
 */
#include "sundials_shot.h"

#include <arkode/arkode.h>
#include <arkode/arkode_erkstep.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace quarvel::bench {
namespace {

// The scaled state: current, charge, speed, position, and the three losses.
enum Slot { kI, kQ, kV, kX, kWR, kWC, kWD, kSlots };

// ERKStepEvolve fails with a negative code after this many steps in one call, which check turns
// into an exception.
constexpr long kStepLimit = 10'000'000; // as the program's own continuous model
// The output time each Evolve call aims at; reaching it without a root counts as failure in
// runPhase.
constexpr double kTimeLimit = 3600.0;    // s

// Only negative codes are failures; positive ones such as ARK_ROOT_RETURN pass through.
void check(int rc, const char* call)
{
    if (rc < 0)
        throw std::runtime_error(std::string(call) + " returned " + std::to_string(rc));
}

template <typename T>
T* checked(T* made, const char* call)
{
    if (made == nullptr)
        throw std::runtime_error(std::string(call) + " returned nothing");
    return made;
}

// The launcher and the sizes its state is scaled by.
struct Circuit {
    LauncherParams p;
    double chargeScale, currentScale, velocityScale, energyScale;

    double inductance(double x) const { return p.minInductance + ((p.maxInductance - p.minInductance) * x) / p.railLength; }
    double resistance(double x) const { return p.initialResistance + ((p.maxResistance - p.initialResistance) * x) / p.railLength; }

    // The physical state of a scaled one.
    double I(const double* y) const { return y[kI] * currentScale; }
    double Q(const double* y) const { return y[kQ] * chargeScale; }
    double v(const double* y) const { return y[kV] * velocityScale; }
    // Position is scaled by rail length, so y[kX] reaches 1 at the rail end, which the roots test
    // for.
    double x(const double* y) const { return y[kX] * p.railLength; }

    // dI/dt of the capacitor phase.
    double capacitorCurrentRate(const double* y) const
    {
        // Computes (V_C − (R_C + R(x))·I − ½·gradient·v·I) / L(x), shared by the right-hand side
        // and the peak root.
        const double current = I(y), position = x(y);
        return (Q(y) / p.capacitance - (p.capacitorEsr + resistance(position)) * current -
                0.5 * p.inductanceGradient * v(y) * current) /
               inductance(position);
    }
};

double* data(N_Vector v)
{
    return N_VGetArrayPointer(v);
}

// Each derivative is divided by its slot's scale, so the solver steps the scaled state against
// unscaled time.
int capacitorRhs(realtype, N_Vector yv, N_Vector dv, void* user)
{
    const Circuit& c = *static_cast<const Circuit*>(user);
    const double* y = data(yv);
    double* d = data(dv);
    const double current = c.I(y), position = c.x(y), speed = c.v(y);
    const double RI2 = c.resistance(position) * (current * current);
    d[kI] = c.capacitorCurrentRate(y) / c.currentScale;
    d[kQ] = -current / c.chargeScale;
    d[kV] = 0.5 * c.p.inductanceGradient * (current * current) / c.p.projectileMass / c.velocityScale;
    d[kX] = speed / c.p.railLength;
    d[kWR] = RI2 / c.energyScale;
    d[kWC] = c.p.capacitorEsr * (current * current) / c.energyScale;
    d[kWD] = 0.0;
    return 0;
}

// Ends of the capacitor phase: V_C + V_d falling through 0, ℓ − x falling
// through 0; the current's peak: dI/dt falling through 0.
int capacitorRoots(realtype, N_Vector yv, realtype* g, void* user)
{
    const Circuit& c = *static_cast<const Circuit*>(user);
    const double* y = data(yv);
    g[0] = c.Q(y) / c.p.capacitance + c.p.diodeDrop;
    g[1] = 1.0 - y[kX];
    g[2] = c.capacitorCurrentRate(y);
    return 0;
}

int diodeRhs(realtype, N_Vector yv, N_Vector dv, void* user)
{
    const Circuit& c = *static_cast<const Circuit*>(user);
    const double* y = data(yv);
    double* d = data(dv);
    const double current = c.I(y), position = c.x(y), speed = c.v(y);
    // The slope of inductance(x); it enters dI/dt together with the inductance gradient.
    const double growth = (c.p.maxInductance - c.p.minInductance) / c.p.railLength;
    d[kI] = -(c.resistance(position) * current + c.p.diodeDrop +
              0.5 * (c.p.inductanceGradient + growth) * speed * current) /
            c.inductance(position) / c.currentScale;
    d[kQ] = 0.0;
    d[kV] = 0.5 * c.p.inductanceGradient * (current * current) / c.p.projectileMass / c.velocityScale;
    d[kX] = speed / c.p.railLength;
    d[kWR] = c.resistance(position) * (current * current) / c.energyScale;
    d[kWC] = 0.0;
    d[kWD] = c.p.diodeDrop * current / c.energyScale;
    return 0;
}

// Ends of the diode phase: the current falling through 0, ℓ − x falling
// through 0.
int diodeRoots(realtype, N_Vector yv, realtype* g, void*)
{
    const double* y = data(yv);
    g[0] = y[kI];
    g[1] = 1.0 - y[kX];
    return 0;
}

// Owns what one shot allocates.
struct Solver {
    // Null until created, so the destructor frees only what exists, also when a check throws
    // halfway.
    SUNContext context = nullptr;
    N_Vector y = nullptr;
    void* memory = nullptr;

    ~Solver()
    {
        if (memory != nullptr)
            ERKStepFree(&memory);
        if (y != nullptr)
            N_VDestroy(y);
        if (context != nullptr)
            SUNContext_Free(&context);
    }
};

// Runs a phase until root 0 or 1 (its ends) is met; root 2, where there is
// one, calls onOther. Returns the time.
template <typename OnOther>
double runPhase(Solver& s, int nroots, OnOther onOther)
{
    int found[3] = {0, 0, 0};
    for (;;) {
        realtype t = 0.0;
        // Returns early at any root with y at that root; the loop calls again to go on past a peak
        // root.
        const int rc = ERKStepEvolve(s.memory, kTimeLimit, s.y, &t, ARK_NORMAL);
        check(rc, "ERKStepEvolve");
        if (rc != ARK_ROOT_RETURN)
            throw std::runtime_error("the phase did not end within the time limit");
        check(ERKStepGetRootInfo(s.memory, found), "ERKStepGetRootInfo");
        if (found[0] != 0 || found[1] != 0)
            return t;
        if (nroots > 2 && found[2] != 0)
            onOther();
    }
}

} // namespace

SundialsShot sundialsShot(const LauncherParams& params, double tolerance)
{
    Circuit c{params, 0, 0, 0, 0};
    const double V0 = params.chargeVoltage, C = params.capacitance;
    // With C = 20000 µF, V0 = 310 V and L_min = 0.5 µH, the scales are charge 6.2 C and current
    // 62000 A. Speed is √(0.02·96100/1e-3) ≈ 1386 m/s for a 1 g mass at rest, and energy is 961 J.
    c.chargeScale = C * V0;
    c.currentScale = V0 * std::sqrt(C / params.minInductance);
    c.velocityScale = std::max(std::fabs(params.initialVelocity), std::sqrt(C * (V0 * V0) / params.projectileMass));
    c.energyScale = 0.5 * C * (V0 * V0);

    // Declared after c, so it is destroyed first and the solver never outlives its user data.
    Solver s;
    check(SUNContext_Create(nullptr, &s.context), "SUNContext_Create");
    s.y = checked(N_VNew_Serial(kSlots, s.context), "N_VNew_Serial");
    double* y = data(s.y);
    std::fill(y, y + kSlots, 0.0);
    // Full charge is C·V0 scaled by itself; all other slots start at 0.
    y[kQ] = 1.0;
    y[kV] = params.initialVelocity / c.velocityScale;

    s.memory = checked(ERKStepCreate(capacitorRhs, 0.0, s.y, s.context), "ERKStepCreate");
    check(ERKStepSetTableNum(s.memory, ARKODE_DORMAND_PRINCE_7_4_5), "ERKStepSetTableNum");
    // One scalar tolerance serves as both relative and absolute because every slot is of order
    // one.
    check(ERKStepSStolerances(s.memory, tolerance, tolerance), "ERKStepSStolerances");
    check(ERKStepSetUserData(s.memory, &c), "ERKStepSetUserData");
    check(ERKStepSetMaxNumSteps(s.memory, kStepLimit), "ERKStepSetMaxNumSteps");
    check(ERKStepRootInit(s.memory, 3, capacitorRoots), "ERKStepRootInit");
    const int falling[3] = {-1, -1, -1};
    // Every root counts only when falling; the const_cast fits the call's non-const parameter.
    check(ERKStepSetRootDirection(s.memory, const_cast<int*>(falling)), "ERKStepSetRootDirection");
    check(ERKStepSetNoInactiveRootWarn(s.memory), "ERKStepSetNoInactiveRootWarn");

    SundialsShot shot;
    double t = 0.0;
    // The capacitor phase ends where V_C < −V_d or x > ℓ; it starts with
    // neither (x = 0, V_C = V_0), as the stepping does.
    if (V0 >= -params.diodeDrop)
        t = runPhase(s, 3, [&] { shot.highestCurrent = std::max(shot.highestCurrent, c.I(y)); });
    // Also takes the current where the phase ends, in case no peak root fired before it.
    shot.highestCurrent = std::max(shot.highestCurrent, c.I(y));
    long steps = 0;
    check(ERKStepGetNumSteps(s.memory, &steps), "ERKStepGetNumSteps");
    shot.capacitorSteps = std::uint64_t(steps);

    // The diode phase, while the projectile is on the rails and the current
    // flows.
    if (y[kX] <= 1.0 && y[kI] > 0.0) {
        // The capacitor is out of the circuit, so its charge is held at 0 by diodeRhs.
        y[kQ] = 0.0;
        check(ERKStepReInit(s.memory, diodeRhs, t, s.y), "ERKStepReInit");
        check(ERKStepRootInit(s.memory, 2, diodeRoots), "ERKStepRootInit");
        check(ERKStepSetRootDirection(s.memory, const_cast<int*>(falling)), "ERKStepSetRootDirection");
        t = runPhase(s, 2, [] {});
        check(ERKStepGetNumSteps(s.memory, &steps), "ERKStepGetNumSteps");
        shot.diodeSteps = std::uint64_t(steps);
    }

    shot.finalVelocity = c.v(y);
    shot.finalPosition = c.x(y);
    shot.finalTime = t;
    shot.resistiveLossEnergy = y[kWR] * c.energyScale;
    shot.esrLossEnergy = y[kWC] * c.energyScale;
    shot.diodeLossEnergy = y[kWD] * c.energyScale;
    return shot;
}

} // namespace quarvel::bench
