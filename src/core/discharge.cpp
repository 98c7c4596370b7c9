#include "core/discharge.h"

#include "core/fault_cause.h"
#include "core/model.h"
#include "core/run_bounds.h"
#include "platform/runtime_error.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <string>

namespace quarvel {

namespace {

using namespace model;

constexpr const char* kRun = "放电计算";

// One run of the simulation: the state of the circuit and the projectile, and
// what the outcome keeps track of.
//
// Capacitor phase, while V_C ≥ −V_d and x ≤ ℓ. A pass runs four stages, each a
// sub-step of length h that starts where the previous one ended (the first from
// the values handed over at the end of the previous pass):
//     k_j = h·U_s/L(x_s);  I_s += k_j;  Q_s −= I_s·h;
//     U_s = Q_s/C − R_C·I_s − R(x_s)·I_s − ½·L'·v_s·I_s;
//     v_s += (½·L'·I²/m)·h with the pass's current I;  x_s += v·h with the pass's velocity v.
// Only the current's increment is averaged over the stages:
//     I += (k_1 + 2·k_2 + 2·k_3 + k_4)/6;  Q −= I·Δt;  V_C = Q/C;
//     V_E = R_C·I;  V_R = R(x)·I;  U = V_C − V_E − V_R − ½·L'·v·I;
// then the projectile moves one step, and the power and losses are counted:
//     P = V_C·I;  W_R += V_R·I·Δt;  W_C += V_E·I·Δt.
// The stage values and h start at 0, so the first pass leaves I = 0 and hands
// U = V_0 and h = Δt to the second, where the current starts.
//
// Diode phase, while x ≤ ℓ, E_L > 0 and E_s > 0, with E_L = ½·L(x)·I² at its
// start. The capacitor takes no further part; the inductor energy alone drives
// the current through the circuit resistance and the diode. Each pass starts
// its stages from E_s = E_L, x_s = x, v_s = v:
//     I_s = √(2·E_s/L(x_s));  k_j = (R(x_s)·I_s + V_d + ½·L'·v_s·I_s)·I_s·Δt;  E_s −= k_j;
//     v_s += (½·L'·I²/m)·Δt with the pass's current;  x_s += v_s·Δt with the stage velocity;
// and stops early once E_s is spent. Only when all four stages left E_s above 0:
//     E_L −= (k_1 + 2·k_2 + 2·k_3 + k_4)/6;  I = √(2·E_L/L(x));
//     W_R += V_R·I·Δt with the previous pass's V_R;  V_R = R(x)·I.
// Either way the projectile then moves one step with the current as it stands.
class DischargeRun {
public:
    DischargeRun(const LauncherParams& params, std::uint64_t passLimit, RunObserver* observer)
        : params_(params), l_(params), budget_(kRun, passLimit, observer), Q_(l_.C * l_.V0), Vc_(l_.V0), v_(l_.v0)
    {
    }

    void runCapacitorPhase()
    {
        try {
            runPhase(
                outcome_.capacitorPasses, "电容电压始终未降到负的二极管压降以下",
                [this] { return Vc_ >= -l_.Vd && x_ <= l_.len; }, [this] { capacitorPass(); });
        } catch (RuntimeError& error) {
            addPhaseContext(error, "电容放电阶段", outcome_.capacitorPasses);
            addZeroParameterCause(error, params_, RunPhase::Capacitor, outcome_.capacitorPasses);
            throw;
        }
    }

    void runDiodePhase()
    {
        try {
            EL_ = inductorEnergy(l_, I_, x_);
            Es_ = EL_;
            runPhase(
                outcome_.diodePasses, "电感能量始终未耗尽",
                [this] { return x_ <= l_.len && EL_ > 0.0 && Es_ > 0.0; }, [this] { diodePass(); });
        } catch (RuntimeError& error) {
            addPhaseContext(error, "二极管续流阶段", outcome_.diodePasses);
            addZeroParameterCause(error, params_, RunPhase::Diode, outcome_.diodePasses);
            throw;
        }
    }

    DischargeOutcome outcome() const
    {
        DischargeOutcome out = outcome_;
        out.finalCurrent = I_.value();
        out.finalCapacitorVoltage = Vc_.value();
        out.finalVelocity = v_.value();
        out.finalPosition = x_.value();
        out.finalTime = t_.value();
        out.resistiveLossEnergy = WR_.value();
        out.esrLossEnergy = WC_.value();
        out.diodeLossEnergy = WD_;
        out.inductanceGrowthEnergy = WG_;
        return out;
    }

private:
    void capacitorPass()
    {
        Real k[4];
        for (Real& kj : k) {
            kj = currentIncrement(l_, h_, Us_, xs_);
            Is_ = Is_ + kj;
            Qs_ = chargeAfter(Qs_, Is_, h_);
            const Real VcS = capacitorVoltage(l_, Qs_);
            const Real VE = l_.Rc * Is_;
            const Real VR = resistanceAt(l_, xs_) * Is_;
            Us_ = drivingVoltage(l_, VcS, VE, VR, vs_, Is_);
            const Real a = acceleration(l_, I_);
            vs_ = vs_ + a * h_;
            xs_ = xs_ + v_ * h_;
        }

        I_ = I_ + weightedIncrement(k);
        Q_ = chargeAfter(Q_, I_, l_.dt);
        Vc_ = capacitorVoltage(l_, Q_);

        const Real VE = l_.Rc * I_;
        VR_ = resistanceAt(l_, x_) * I_;
        U_ = drivingVoltage(l_, Vc_, VE, VR_, v_, I_);
        // The energy the inductance stores by growing along the rails, which
        // the circuit's motional voltage does not charge to the capacitor.
        const double growth = inductanceGrowthPower(l_, v_, I_);

        move();

        const Real P = Vc_ * I_;
        WR_ = WR_ + lossOverStep(VR_, I_, l_.dt);
        WC_ = WC_ + lossOverStep(VE, I_, l_.dt);
        WG_ += growth * l_.dt.value();

        outcome_.highestPower.raiseTo(P.value());
        outcome_.highestCurrent.raiseTo(I_.value());
        if (I_ < outcome_.lowestCurrent)
            outcome_.lowestCurrent = I_.value();
        outcome_.lowestCapacitorVoltage.lowerTo(Vc_.value());

        Us_ = U_;
        h_ = l_.dt;
        Is_ = I_;
        Qs_ = Q_;
        xs_ = x_;
        vs_ = v_;
    }

    void diodePass()
    {
        const Real h = l_.dt;
        Real xs = x_;
        Real vs = v_;
        Es_ = EL_;

        Real k[4];
        bool spent = false;
        for (Real& kj : k) {
            const Real Is = currentFromEnergy(l_, Es_, xs);
            kj = diodePhaseLoss(l_, xs, Is, vs, h);
            Es_ = Es_ - kj;
            const Real a = acceleration(l_, I_);
            vs = vs + a * h;
            xs = xs + vs * h;
            if (!(Es_ > 0.0)) {
                spent = true;
                break;
            }
        }

        if (!spent) {
            EL_ = EL_ - weightedIncrement(k);
            I_ = currentFromEnergy(l_, EL_, x_);
            WR_ = WR_ + lossOverStep(VR_, I_, l_.dt);
            WD_ += l_.Vd.value() * I_.value() * l_.dt.value();
            VR_ = resistanceAt(l_, x_) * I_;
        }
        move();
    }

    // (E6, E7) The projectile moves one step Δt with the current as it stands.
    void move()
    {
        const Real a = acceleration(l_, I_);
        v_ = v_ + a * l_.dt;
        x_ = x_ + v_ * l_.dt;
        t_ = t_ + l_.dt;
    }

    // Runs passes while the phase's test holds. They run in stretches between
    // checkpoints, where the bound and the observer get their look: a stretch
    // calls nothing that returns, so the state stays in registers throughout
    // (every floating-point register would have to be saved around a call).
    // A run whose state is the same at two checkpoints in a row may be
    // standing still: its next stretch is a single pass, watched. One that
    // leaves the state as it found it would do so for ever (see
    // run_bounds.h). The checks stay at the checkpoints, off the passes.
    template <class Test, class Pass>
    void runPhase(std::uint64_t& phasePasses, const char* why, Test holds, Pass pass)
    {
        std::array<double, 15> lastCheckpoint{};
        std::optional<std::pair<std::array<double, 15>, std::array<double, 3>>> watched;
        while (holds()) {
            std::uint64_t stretchEnd = budget_.beforePass(passes_, {t_.value(), x_.value(), l_.len.value()}, why);
            const auto now = state();
            if (watched && sameState(now, watched->first) && sumsStayFinite(watched->second, sums(), budget_.limit() - passes_))
                throw standstillError(budget_.run(), passes_, why, standstillCause());
            watched.reset();
            if (phasePasses > 0 && sameState(now, lastCheckpoint)) {
                watched.emplace(now, sums());
                stretchEnd = passes_ + 1;
            }
            lastCheckpoint = now;
            do {
                ++passes_;
                ++phasePasses;
                pass();
            } while (passes_ < stretchEnd && holds());
        }
    }

    // What a pass reads and writes, and the sums it only adds to.
    std::array<double, 15> state() const
    {
        return {I_.value(),  Q_.value(),  Vc_.value(), v_.value(),  x_.value(),  U_.value(),  VR_.value(), Is_.value(),
                Qs_.value(), xs_.value(), vs_.value(), Us_.value(), h_.value(),  EL_.value(), Es_.value()};
    }
    std::array<double, 3> sums() const { return {t_.value(), WR_.value(), WC_.value()}; }

    // Why a run stands still, where the parameters make it plain.
    std::string standstillCause() const
    {
        if (!(I_ == 0.0 && Q_ == 0.0 && v_ == 0.0))
            return {};
        return restingCause(l_.V0.value(), l_.v0.value());
    }

    static void addPhaseContext(RuntimeError& error, const char* phase, std::uint64_t pass)
    {
        if (error.kind() == ErrorKind::RunLimit)
            return;
        error.setContext(pass == 0 ? std::string(phase) + "开始时"
                                   : std::string(phase) + "第 " + std::to_string(pass) + " 步");
    }

    const LauncherParams params_;
    const Launcher l_;
    const PassBudget budget_;
    std::uint64_t passes_ = 0; // of both phases

    // Main state: current, charge, capacitor voltage, velocity, position, time,
    // driving voltage, voltage across the circuit resistance, the two losses.
    Real I_, Q_, Vc_, v_, x_, t_, U_, VR_, WR_, WC_;
    // For the energy ledger, the diode's loss and the inductance's growth: in
    // plain doubles, so that keeping them can never stop a shot.
    double WD_ = 0.0, WG_ = 0.0;
    // Stage values handed from one capacitor pass to the next.
    Real Is_, Qs_, xs_, vs_, Us_, h_;
    // Diode phase: inductor energy and the energy its last stage left.
    Real EL_, Es_;

    DischargeOutcome outcome_;
};

} // namespace

DischargeOutcome simulateDischarge(const LauncherParams& params, std::uint64_t passLimit, RunObserver* observer)
{
    refuseTimeStepNotAboveZero(kRun, params.timeStep);
    DischargeRun run(params, passLimit, observer);
    run.runCapacitorPhase();
    run.runDiodePhase();
    return run.outcome();
}

} // namespace quarvel
