#include "core/discharge.h"

#include "core/fault_cause.h"
#include "core/model.h"
#include "core/run_bounds.h"
#include "core/shot_curves.h"
#include "platform/runtime_error.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace quarvel {

namespace {

using namespace model;

constexpr const char* kRun = "放电计算";

// A shot that keeps no curves: its run compiles to the plain stepping.
struct NoCurves {
    static constexpr bool kRecords = false;
};

// Keeps the curves of a shot in a ShotCurves as the run goes: the state before
// the first pass, every stride-th pass (counted over both phases), and the
// passes that must never be dropped (the highest current of the capacitor
// phase, the end of each phase). When one more sample would pass
// kMaxCurveSamples, every other regular sample goes and the stride doubles.
class CurveRecorder {
public:
    static constexpr bool kRecords = true;

    CurveRecorder(ShotCurves& curves, const LauncherParams& params) : curves_(curves), Lp_(params.inductanceGradient)
    {
        std::vector<CurveSample> room = std::move(curves_.samples); // a run into the same curves reuses their memory
        room.clear();
        curves_ = ShotCurves{};
        curves_.samples = std::move(room);
        curves_.railLength = params.railLength;
        curves_.samples.reserve(kMaxCurveSamples);
        passes_.reserve(kMaxCurveSamples);
    }

    // The pass after which the next regular sample is due.
    std::uint64_t nextPass() const { return next_; }

    // The state before the first pass.
    void start(const CurveSample& s) { append(0, s); }

    // The state after pass `pass`, which is nextPass(). (A pass that the
    // doubled stride skips is left out; the stride is a power of 2.)
    void takeRegular(std::uint64_t pass, const CurveSample& s)
    {
        if (curves_.samples.size() >= kMaxCurveSamples) {
            decimate();
            if ((pass & (curves_.stride - 1)) != 0)
                return;
        }
        append(pass, s);
        next_ = pass + curves_.stride;
    }

    // A pass that raised the capacitor phase's highest current: kept aside
    // in plain stores, so the pass loop calls nothing, and placed among the
    // samples when the phase is over.
    void notePeak(std::uint64_t pass, double t, double I, double Vc, double v, double x)
    {
        peakPass_ = pass;
        peak_ = {t, I, Vc, v, x, 0.0};
    }

    // Places the highest current noted so far among the samples.
    void keepPeak()
    {
        if (peakPass_ == 0)
            return;
        const std::uint64_t pass = std::exchange(peakPass_, 0);
        CurveSample s = peak_;
        s.F = force(s.I);
        keep(pass, s);
    }

    // A pass that stays whatever the stride: the end of a phase.
    void keep(std::uint64_t pass, const CurveSample& s)
    {
        const auto at = std::lower_bound(passes_.begin(), passes_.end(), pass);
        if (at == passes_.end() || *at != pass) {
            if (curves_.samples.size() >= kMaxCurveSamples)
                decimate();
            const auto place = std::lower_bound(passes_.begin(), passes_.end(), pass);
            curves_.samples.insert(curves_.samples.begin() + (place - passes_.begin()), s);
            passes_.insert(place, pass);
        }
        kept_[keptCount_++] = pass;
    }

    void enterDiodePhase(double t) { curves_.diodePhaseStart = t; }

    // The sample of a state: F = ½·L'·I², N.
    CurveSample sample(double t, double I, double Vc, double v, double x) const { return {t, I, Vc, v, x, force(I)}; }

private:
    double force(double I) const { return (0.5 * Lp_) * (I * I); }

    void append(std::uint64_t pass, const CurveSample& s)
    {
        curves_.samples.push_back(s);
        passes_.push_back(pass);
    }

    bool isKept(std::uint64_t pass) const
    {
        return std::find(kept_.begin(), kept_.begin() + keptCount_, pass) != kept_.begin() + keptCount_;
    }

    // Drops every other regular sample and doubles the stride (a power of 2,
    // so a mask finds its multiples).
    void decimate()
    {
        const std::uint64_t stride = curves_.stride * 2;
        std::size_t out = 0;
        for (std::size_t i = 0; i < passes_.size(); ++i) {
            if ((passes_[i] & (stride - 1)) == 0 || isKept(passes_[i])) {
                passes_[out] = passes_[i];
                curves_.samples[out] = curves_.samples[i];
                ++out;
            }
        }
        passes_.resize(out);
        curves_.samples.resize(out);
        if ((next_ & (stride - 1)) != 0)
            next_ += curves_.stride;
        curves_.stride = stride;
    }

    ShotCurves& curves_;
    const double Lp_;                   // L', H/m
    std::vector<std::uint64_t> passes_; // the pass of each sample
    std::uint64_t next_ = 1;
    std::array<std::uint64_t, 3> kept_{};
    std::size_t keptCount_ = 0;
    std::uint64_t peakPass_ = 0; // 0 while no pass raised the highest current since the last keepPeak
    CurveSample peak_{};
};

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
//
// The Recorder keeps the shot's curves (CurveRecorder) or nothing (NoCurves,
// where every use of it compiles away).
template <class Recorder>
class DischargeRun {
public:
    DischargeRun(const LauncherParams& params, std::uint64_t passLimit, RunObserver* observer, Recorder recorder)
        : params_(params), l_(params), budget_(kRun, passLimit, observer), Q_(l_.C * l_.V0), Vc_(l_.V0), v_(l_.v0),
          recorder_(std::move(recorder))
    {
    }

    // Both phases; a run that fails keeps the curves it recorded so far.
    void run()
    {
        if constexpr (Recorder::kRecords) {
            recorder_.start(sample());
            try {
                runCapacitorPhase();
                recorder_.keepPeak();
                recorder_.keep(passes_, sample());
                runDiodePhase();
                recorder_.keep(passes_, sample());
            } catch (...) {
                recorder_.keepPeak();
                throw;
            }
        } else {
            runCapacitorPhase();
            runDiodePhase();
        }
    }

    void runCapacitorPhase()
    {
        try {
            runPhase(
                outcome_.capacitorPasses, "电容电压始终未降到负的二极管压降以下",
                [this] { return Vc_ >= -l_.Vd && x_ <= l_.len; }, [this] { capacitorPass(); },
                [this] {
                    const CapacitorPhaseState state{I_.value(), Q_.value(),  v_.value(),  x_.value(),
                                                    U_.value(), t_.value(), WR_.value(), WC_.value()};
                    return capacitorPhaseOutlastsBound(params_, state, budget_.limit() - passes_, 4);
                });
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
            const auto holds = [this] { return x_ <= l_.len && EL_ > 0.0 && Es_ > 0.0; };
            hiD_ = I_.value(); // the phase's starting current counts where it makes a pass
            if constexpr (Recorder::kRecords) {
                if (holds())
                    recorder_.enterDiodePhase(t_.value());
            }
            // A diode phase whose energy hardly moves stands still (its
            // current follows from the energy): the state check finds it.
            runPhase(outcome_.diodePasses, "电感能量始终未耗尽", holds, [this] { diodePass(); }, [] { return false; });
        } catch (RuntimeError& error) {
            addPhaseContext(error, "二极管续流阶段", outcome_.diodePasses);
            addZeroParameterCause(error, params_, RunPhase::Diode, outcome_.diodePasses);
            throw;
        }
    }

    // The first pass of the capacitor phase alone, where the phase makes one,
    // or else the start of the diode phase: where a zero parameter or an
    // overflowing input stops a run.
    void runFirstPass()
    {
        if (Vc_ >= -l_.Vd && x_ <= l_.len) {
            try {
                ++passes_;
                ++outcome_.capacitorPasses;
                capacitorPass();
            } catch (RuntimeError& error) {
                addPhaseContext(error, "电容放电阶段", outcome_.capacitorPasses);
                addZeroParameterCause(error, params_, RunPhase::Capacitor, outcome_.capacitorPasses);
                throw;
            }
            return;
        }
        try {
            EL_ = inductorEnergy(l_, I_, x_);
        } catch (RuntimeError& error) {
            addPhaseContext(error, "二极管续流阶段", 0);
            addZeroParameterCause(error, params_, RunPhase::Diode, 0);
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
        out.capacitorAction = CA_;
        out.diodeAction = DA_;
        out.highestDiodeCurrent = outcome_.diodePasses > 0 ? hiD_ : 0.0;
        // The largest increment over Δt: dividing by Δt > 0 keeps the order.
        out.highestCurrentRate = hiDI_ / l_.dt.value();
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

        const double before = I_.value();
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
        const double I = I_.value();
        CA_ += I * I * l_.dt.value();
        const double rise = I - before;
        if (rise > hiDI_)
            hiDI_ = rise;

        outcome_.highestPower.raiseTo(P.value());
        if constexpr (Recorder::kRecords) {
            if (I_.value() > outcome_.highestCurrent.value())
                recorder_.notePeak(passes_, t_.value(), I_.value(), Vc_.value(), v_.value(), x_.value());
        }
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
        // The action and the peak with the current the projectile moves with.
        const double I = I_.value();
        DA_ += I * I * l_.dt.value();
        if (I > hiD_)
            hiD_ = I;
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
    // run_bounds.h). One whose state still changes from one checkpoint to
    // the next (both after the phase's first pass, so that a state standing
    // still is told as such) may yet be shown unable to end within its bound
    // (outlasts: see run_bounds.cpp): it then gives the error of the bound at
    // once. The checks stay at the checkpoints, off the passes.
    // A run that records its curves cuts the stretches once more at each
    // regular sample, and takes it between the pieces.
    template <class Test, class Pass, class Outlasts>
    void runPhase(std::uint64_t& phasePasses, const char* why, Test holds, Pass pass, Outlasts outlasts)
    {
        std::array<double, 15> lastCheckpoint{};
        bool lastAfterFirstPass = false; // whether lastCheckpoint was after the phase's first pass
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
            } else if (lastAfterFirstPass && outlasts()) {
                throw outlastsBoundError(budget_.run(), passes_, budget_.limit(), why);
            }
            lastCheckpoint = now;
            lastAfterFirstPass = phasePasses > 0;
            if constexpr (Recorder::kRecords) {
                do {
                    runPiece(std::min(stretchEnd, recorder_.nextPass()), phasePasses, holds, pass);
                    if (passes_ == recorder_.nextPass())
                        recorder_.takeRegular(passes_, sample());
                } while (passes_ < stretchEnd && holds());
            } else {
                do {
                    ++passes_;
                    ++phasePasses;
                    pass();
                } while (passes_ < stretchEnd && holds());
            }
        }
    }

    // The passes of a recording run up to its next sample: a function of its
    // own, so that what the recording does between the pieces cannot push
    // the pass loop's state out of the registers.
    template <class Test, class Pass>
    [[gnu::noinline]] void runPiece(std::uint64_t pieceEnd, std::uint64_t& phasePasses, Test holds, Pass pass)
    {
        do {
            ++passes_;
            ++phasePasses;
            pass();
        } while (passes_ < pieceEnd && holds());
    }

    // The state after the last pass, as a curve sample.
    CurveSample sample() const { return recorder_.sample(t_.value(), I_.value(), Vc_.value(), v_.value(), x_.value()); }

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
    // For the design checks, likewise: the action integral of each phase, the
    // diode phase's highest current, the capacitor phase's largest increment.
    double CA_ = 0.0, DA_ = 0.0, hiD_ = 0.0, hiDI_ = 0.0;
    // Stage values handed from one capacitor pass to the next.
    Real Is_, Qs_, xs_, vs_, Us_, h_;
    // Diode phase: inductor energy and the energy its last stage left.
    Real EL_, Es_;

    DischargeOutcome outcome_;
    [[no_unique_address]] Recorder recorder_;
};

template <class Recorder>
DischargeOutcome runDischarge(const LauncherParams& params, std::uint64_t passLimit, RunObserver* observer,
                              Recorder recorder)
{
    DischargeRun<Recorder> run(params, passLimit, observer, std::move(recorder));
    run.run();
    return run.outcome();
}

} // namespace

void checkDischargeStart(const LauncherParams& params)
{
    LauncherParams stepped = params;
    if (!(stepped.timeStep > 0.0))
        stepped.timeStep = defaultLauncherParams().timeStep;
    DischargeRun<NoCurves> run(stepped, kDischargePassLimit, nullptr, NoCurves{});
    run.runFirstPass();
}

DischargeOutcome simulateDischarge(const LauncherParams& params, std::uint64_t passLimit, RunObserver* observer,
                                   ShotCurves* curves)
{
    refuseTimeStepNotAboveZero(kRun, params.timeStep);
    if (curves)
        return runDischarge(params, passLimit, observer, CurveRecorder(*curves, params));
    return runDischarge(params, passLimit, observer, NoCurves{});
}

} // namespace quarvel
