#include "core/continuous/continuous.h"

#include "core/run_bounds.h"
#include "core/shot_curves.h"
#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include <boost/numeric/odeint/stepper/controlled_runge_kutta.hpp>
#include <boost/numeric/odeint/stepper/dense_output_runge_kutta.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta_dopri5.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvel {

void refuseBadTolerance(double tolerance)
{
    if (tolerance > 0.0 && tolerance < 1.0)
        return;
    throw RuntimeError(ErrorKind::InvalidArgument, "连续模型的容差必须在 0 和 1 之间（不含两端），而不是 " +
                                                       formatShortest(tolerance));
}

namespace {

namespace odeint = boost::numeric::odeint;

constexpr const char* kRun = "连续模型计算";

// The state the solver integrates, each component in the launcher's own size
// of it (Sizes): the current, the capacitor's charge, the velocity, the
// position, and the energies lost in the circuit resistance, in the
// capacitor's internal resistance and in the diode, and stored by the
// inductance's growth along the rails. (The action integral ∫I²dt is not
// among them: it is taken over each step's interpolant, so that the steps the
// solver chooses stay those it chose for the figures alone.)
using State = std::array<double, 8>;
enum : std::size_t { kI, kQ, kV, kX, kWR, kWC, kWD, kWG };

enum class Phase { Capacitor, Diode };

// The parameters, in SI units, named by the model's symbols.
struct Launcher {
    explicit Launcher(const LauncherParams& p)
        : Lp(p.inductanceGradient), m(p.projectileMass), R0(p.initialResistance), Rc(p.capacitorEsr),
          Rmax(p.maxResistance), Lmin(p.minInductance), Lmax(p.maxInductance), V0(p.chargeVoltage),
          C(p.capacitance), len(p.railLength), v0(p.initialVelocity), Vd(p.diodeDrop),
          s((p.maxInductance - p.minInductance) / p.railLength)
    {
    }

    double Lp, m, R0, Rc, Rmax, Lmin, Lmax, V0, C, len, v0, Vd;
    double s; // the inductance's growth per metre, H/m
};

// (E1) L(x) = L_min + (L_max − L_min)·x/ℓ and (E2) R(x) = R_0 + (R_max − R_0)·x/ℓ.
double inductanceAt(const Launcher& l, double x) { return l.Lmin + ((l.Lmax - l.Lmin) * x) / l.len; }
double resistanceAt(const Launcher& l, double x) { return l.R0 + ((l.Rmax - l.R0) * x) / l.len; }

// A size, or 1 where the parameters give none above 0.
double sizeOr1(double size) { return std::isfinite(size) && size > 0.0 ? size : 1.0; }

// The launcher's own size of each state component, so that one tolerance
// means the same for all of them: the charge C·V_0, the current V_0·√(C/L_min)
// that the bank would drive through L_min alone, the speed the stored energy
// would give the projectile (or v_0 where that is more), the rail length, the
// stored energy ½·C·V_0².
State sizesOf(const Launcher& l)
{
    const double Q = std::fabs(l.C * l.V0);
    const double I = std::fabs(l.V0) * std::sqrt(std::fabs(l.C / l.Lmin));
    const double E = (0.5 * std::fabs(l.C)) * (l.V0 * l.V0);
    const double v = std::max(std::fabs(l.v0), std::sqrt(std::fabs((2.0 * E) / l.m)));
    const double x = std::fabs(l.len);
    const double e = sizeOr1(E);
    return {sizeOr1(I), sizeOr1(Q), sizeOr1(v), sizeOr1(x), e, e, e, e};
}

State inverses(const State& size)
{
    State per;
    for (std::size_t i = 0; i < size.size(); ++i)
        per[i] = 1.0 / size[i];
    return per;
}

// A state in SI units.
struct Physical {
    double I, Q, v, x;
};

// The right-hand side of the equations in one phase, on the scaled state.
struct Equations {
    const Launcher& l;
    const State& size;
    const State& perSize; // 1/size, so that the rates multiply
    Phase phase;

    Physical physical(const State& y) const { return {y[kI] * size[kI], y[kQ] * size[kQ], y[kV] * size[kV], y[kX] * size[kX]}; }

    // dI/dt in the capacitor phase: (Q/C − R_C·I − R(x)·I − ½·L'·v·I)/L(x);
    // in the diode phase, from dE_L/dt = −(R(x)·I + V_d + ½·L'·v·I)·I with
    // E_L = ½·L(x)·I²: −(R(x)·I + V_d + ½·L'·v·I + ½·s·v·I)/L(x).
    double currentRate(const Physical& z) const
    {
        const double L = inductanceAt(l, z.x);
        const double VR = resistanceAt(l, z.x) * z.I;
        if (phase == Phase::Capacitor) {
            const double Vc = z.Q / l.C;
            const double U = Vc - l.Rc * z.I - VR - 0.5 * l.Lp * z.v * z.I;
            return U / L;
        }
        return -(VR + l.Vd + 0.5 * l.Lp * z.v * z.I + 0.5 * l.s * z.v * z.I) / L;
    }

    // The rates of the scaled state, as they come.
    State rates(const State& y) const
    {
        const Physical z = physical(y);
        const double VR = resistanceAt(l, z.x) * z.I;
        State d;
        d[kI] = currentRate(z);
        d[kV] = ((0.5 * l.Lp) * (z.I * z.I)) / l.m;
        d[kX] = z.v;
        d[kWR] = VR * z.I;
        if (phase == Phase::Capacitor) {
            d[kQ] = -z.I;
            d[kWC] = (l.Rc * z.I) * z.I;
            d[kWD] = 0.0;
            d[kWG] = ((0.5 * l.s) * z.v) * (z.I * z.I);
        } else {
            d[kQ] = 0.0;
            d[kWC] = 0.0;
            d[kWD] = l.Vd * z.I;
            d[kWG] = 0.0;
        }
        for (std::size_t i = 0; i < d.size(); ++i)
            d[i] = d[i] * perSize[i];
        return d;
    }

    // The rates for the solver. A trial step too long for the circuit can
    // leave the range of a double; a huge rate instead of an infinite one
    // makes the solver's error estimate refuse that step rather than take it.
    // (At the states it accepts, the rates must be finite: see checkFinite.)
    void operator()(const State& y, State& dydt, double /*t*/) const
    {
        const State d = rates(y);
        for (std::size_t i = 0; i < d.size(); ++i)
            dydt[i] = std::isfinite(d[i]) ? d[i] : std::copysign(1e300, std::isnan(d[i]) ? 1.0 : d[i]);
    }
};

using Stepper = odeint::runge_kutta_dopri5<State>;
using Controlled = odeint::controlled_runge_kutta<Stepper>;
using Dense = odeint::dense_output_runge_kutta<Controlled>;

// Keeps a shot's curves as the solver goes: the state before the run, a few
// points within every step from the dense output, and the points that must
// stay (the highest current, the end of each phase). Past kMaxCurveSamples,
// every other point that need not stay goes.
class CurveKeeper {
public:
    CurveKeeper(ShotCurves* curves, const LauncherParams& params) : curves_(curves), Lp_(params.inductanceGradient)
    {
        if (!curves_)
            return;
        *curves_ = ShotCurves{};
        curves_->railLength = params.railLength;
    }

    bool on() const { return curves_ != nullptr; }

    void add(double t, const Physical& z, double Vc, bool keep)
    {
        if (!curves_)
            return;
        if (curves_->samples.size() >= kMaxCurveSamples)
            thin();
        curves_->samples.push_back({t, z.I, Vc, z.v, z.x, (0.5 * Lp_) * (z.I * z.I)});
        kept_.push_back(keep);
    }

    void enterDiodePhase(double t)
    {
        if (curves_)
            curves_->diodePhaseStart = t;
    }

private:
    void thin()
    {
        std::size_t out = 0;
        for (std::size_t i = 0; i < kept_.size(); ++i) {
            if (i % 2 == 0 || kept_[i]) {
                curves_->samples[out] = curves_->samples[i];
                kept_[out] = kept_[i];
                ++out;
            }
        }
        curves_->samples.resize(out);
        kept_.resize(out);
        curves_->stride *= 2;
    }

    ShotCurves* curves_;
    double Lp_;
    std::vector<bool> kept_;
};

// The points of a step at which a curve is kept, besides its end.
constexpr int kCurvePointsPerStep = 4;

// The run of one shot in the continuous model.
class ContinuousRun {
public:
    ContinuousRun(const LauncherParams& params, double tolerance, RunObserver* observer, ShotCurves* curves,
                  std::uint64_t stepLimit)
        : params_(params), l_(params), size_(sizesOf(l_)), tolerance_(tolerance), observer_(observer),
          stepLimit_(stepLimit), curves_(curves, params)
    {
        y_.fill(0.0);
        y_[kQ] = (l_.C * l_.V0) / size_[kQ];
        y_[kV] = l_.v0 / size_[kV];
        Vc_ = l_.V0;
    }

    DischargeOutcome run()
    {
        curves_.add(0.0, physical(), Vc_, true);
        // Capacitor phase, while V_C ≥ −V_d and x ≤ ℓ.
        if (Vc_ >= -l_.Vd && physical().x <= l_.len) {
            trackRate(Phase::Capacitor, y_);
            runPhase(Phase::Capacitor, outcome_.capacitorPasses);
        }
        // Diode phase, while x ≤ ℓ and E_L = ½·L(x)·I² > 0, with the current
        // the inductor energy drives, √(2·E_L/L(x)) = |I|.
        const Physical z = physical();
        const double EL = (0.5 * inductanceAt(l_, z.x)) * (z.I * z.I);
        if (z.x <= l_.len && EL > 0.0) {
            y_[kI] = std::fabs(y_[kI]);
            track(Phase::Diode, y_);
            curves_.enterDiodePhase(t_);
            runPhase(Phase::Diode, outcome_.diodePasses);
        }
        return outcome();
    }

private:
    Physical physical() const { return physicalOf(y_); }
    Physical physicalOf(const State& y) const
    {
        return {y[kI] * size_[kI], y[kQ] * size_[kQ], y[kV] * size_[kV], y[kX] * size_[kX]};
    }

    // The functions whose crossings of 0 matter in a phase: first those that
    // end it (the phase holds while they are at or above 0, the diode
    // phase's current while above 0), then, in the capacitor phase, the rates
    // whose 0 marks an extreme of a tracked curve: dI/dt (the current),
    // d(V_C·I)/dt (the power) and dV_C/dt = −I/C (the capacitor voltage).
    static constexpr std::size_t kEnds = 2;
    using Crossings = std::array<double, 5>;

    Crossings crossings(const Equations& eq, const State& y) const
    {
        const Physical z = physicalOf(y);
        const double end = l_.len - z.x;
        if (eq.phase == Phase::Diode)
            return {z.I, end, 0.0, 0.0, 0.0};
        const double Vc = z.Q / l_.C;
        const double dI = eq.currentRate(z);
        return {Vc + l_.Vd, end, dI, -(z.I * z.I) / l_.C + Vc * dI, z.I};
    }

    // Whether crossing function i has ended the phase at a value g.
    static bool ends(Phase phase, std::size_t i, double g) { return phase == Phase::Diode && i == 0 ? !(g > 0.0) : g < 0.0; }

    void runPhase(Phase phase, std::uint64_t& phaseSteps)
    {
        const Equations eq{l_, size_, perSize_, phase};
        Dense dense{Controlled(odeint::default_error_checker<double, odeint::array_algebra, odeint::default_operations>(
            tolerance_, tolerance_))};
        checkFinite(eq, phase, y_);
        dense.initialize(y_, t_, firstStep());
        Crossings before = crossings(eq, y_);
        for (;;) {
            if (steps_ >= stepLimit_)
                throw limitError(phase, "步");
            if (observer_ && steps_ > 0 && steps_ % kObserveEvery == 0 &&
                !observer_->keepGoing(steps_, t_, physical().x, l_.len))
                throw RunCancelled{};
            const auto [t0, t1] = takeStep(dense, eq, phase);
            ++steps_;
            ++phaseSteps;
            const State& y1 = dense.current_state();
            checkFinite(eq, phase, y1);
            const double startCurrent = y_[kI] * size_[kI]; // the interpolant's at t0
            double endCurrent = y1[kI] * size_[kI];        // and at the step's end

            // The earliest crossing that ends the phase within the step.
            double tEnd = t1;
            bool ended = false;
            const Crossings after = crossings(eq, y1);
            for (std::size_t i = 0; i < kEnds; ++i) {
                if (ends(phase, i, after[i])) {
                    const double at = locate(dense, eq, i, t0, t1, before[i], after[i]);
                    if (!ended || at < tEnd)
                        tEnd = at;
                    ended = true;
                }
            }
            State yEnd = y1;
            if (ended) {
                dense.calc_state(tEnd, yEnd);
                endCurrent = yEnd[kI] * size_[kI];
                // The diode phase ends with its energy spent: no current is left.
                if (phase == Phase::Diode && ends(phase, 0, crossings(eq, yEnd)[0]))
                    yEnd[kI] = 0.0;
            }
            const Crossings atEnd = ended ? crossings(eq, yEnd) : after;

            // The extremes of the capacitor phase within the step, in time order
            // with the curve points.
            struct Point {
                double t;
                bool keep;    // whether a curve must keep it
                bool located; // an extreme, not a curve point alone
                bool operator<(const Point& other) const { return t < other.t || (t == other.t && keep < other.keep); }
            };
            std::array<Point, 3 + kCurvePointsPerStep> room;
            std::size_t count = 0;
            if (phase == Phase::Capacitor) {
                for (std::size_t i = kEnds; i < before.size(); ++i) {
                    if ((before[i] > 0.0 && atEnd[i] < 0.0) || (before[i] < 0.0 && atEnd[i] > 0.0))
                        room[count++] = {locate(dense, eq, i, t0, tEnd, before[i], atEnd[i]), i == kEnds, true};
                }
            }
            if (curves_.on()) {
                for (int j = 1; j < kCurvePointsPerStep; ++j)
                    room[count++] = {t0 + (tEnd - t0) * (double(j) / kCurvePointsPerStep), false, false};
            }
            const auto points = std::span(room).first(count);
            std::sort(points.begin(), points.end());
            for (const Point& point : points) {
                State y;
                dense.calc_state(point.t, y);
                // The extremes only where the run looks whether it keeps
                // curves or not, so that the outcome is the same either way.
                if (point.located) {
                    track(phase, y);
                    trackRate(phase, y);
                }
                curves_.add(point.t, physicalOf(y), voltageOf(phase, y), point.keep);
            }

            addAction(dense, phase, t0, tEnd, startCurrent, endCurrent);
            y_ = yEnd;
            t_ = tEnd;
            track(phase, y_);
            trackRate(phase, y_);
            if (phase == Phase::Capacitor)
                Vc_ = physical().Q / l_.C;
            curves_.add(t_, physical(), Vc_, ended);
            if (ended)
                return;
            if (t_ > kContinuousTimeLimit)
                throw limitError(phase, "时间");
            before = after;
        }
    }

    // One accepted step of the solver; a step that no step length brings
    // within the tolerance is a run-time error.
    std::pair<double, double> takeStep(Dense& dense, const Equations& eq, Phase phase)
    {
        std::pair<double, double> step;
        try {
            step = dense.do_step(eq);
        } catch (const std::runtime_error&) {
            throw toleranceError(phase);
        }
        // A step below the last bits of the circuit's own time scale resolves
        // nothing: the tolerance asks for more than a double holds.
        if (!(step.second - step.first > kShortestStep * timeScale()) || !std::isfinite(dense.current_time_step()))
            throw toleranceError(phase);
        return step;
    }

    // The time at which crossing function i, ga at ta and gb at tb (of
    // opposite signs, or gb at 0), crosses 0 on the step's interpolant: the
    // end of the bracket on the side where the crossing has happened, once
    // the bracket is narrowed to a millionth of a millionth of the step
    // (far within what the interpolant resolves). Illinois' regula falsi:
    // an end kept twice in a row has its value halved, so both ends move.
    double locate(const Dense& dense, const Equations& eq, std::size_t i, double ta, double tb, double ga,
                  double gb) const
    {
        const bool endsHere = i < kEnds;
        const bool fromAbove = ga > 0.0;
        const auto crossed = [&](double g) { return endsHere ? ends(eq.phase, i, g) : (fromAbove ? g <= 0.0 : g >= 0.0); };
        const double narrow = (tb - ta) * 1e-12;
        int kept = 0; // +1 while ta stays, −1 while tb stays
        State y;
        for (int iteration = 0; iteration < 100 && tb - ta > narrow; ++iteration) {
            double t = tb - gb * ((tb - ta) / (gb - ga));
            if (!(t > ta && t < tb))
                t = 0.5 * (ta + tb);
            if (!(t > ta && t < tb))
                break;
            dense.calc_state(t, y);
            const double g = crossings(eq, y)[i];
            if (crossed(g)) {
                tb = t;
                gb = g;
                if (kept > 0)
                    ga *= 0.5;
                kept = kept > 0 ? kept + 1 : 1;
            } else {
                ta = t;
                ga = g;
                if (kept < 0)
                    gb *= 0.5;
                kept = kept < 0 ? kept - 1 : -1;
            }
        }
        return tb;
    }

    double voltageOf(Phase phase, const State& y) const
    {
        return phase == Phase::Capacitor ? (y[kQ] * size_[kQ]) / l_.C : Vc_;
    }

    // The trackers of the capacitor phase, as the stepping keeps them after
    // every pass.
    void track(Phase phase, const State& y)
    {
        if (phase != Phase::Capacitor) {
            const double I = y[kI] * size_[kI];
            if (I > highestDiodeCurrent_)
                highestDiodeCurrent_ = I;
            return;
        }
        const Physical z = physicalOf(y);
        const double Vc = z.Q / l_.C;
        outcome_.highestPower.raiseTo(Vc * z.I);
        outcome_.highestCurrent.raiseTo(z.I);
        if (z.I < outcome_.lowestCurrent)
            outcome_.lowestCurrent = z.I;
        outcome_.lowestCapacitorVoltage.lowerTo(Vc);
    }

    // ∫I²dt over [ta, tb] of the step's interpolant into the phase's action
    // integral, by the five-point Gauss–Lobatto rule, whose ends are the
    // currents at ta and tb (Ia, Ib) that the step gives anyway. The
    // interpolant is a polynomial of degree 5 in each step, its square of
    // degree 10; the rule, exact to degree 7, misses only a part far below the
    // interpolant's own error (its eighth derivative's, of order (Δt/T)⁸ on a
    // step Δt of the circuit's time scale T).
    void addAction(const Dense& dense, Phase phase, double ta, double tb, double Ia, double Ib)
    {
        static const double node = std::sqrt(3.0 / 7.0);
        const double half = 0.5 * (tb - ta);
        const double middle = 0.5 * (ta + tb);
        State y;
        const auto squareAt = [&](double t) {
            dense.calc_state(t, y);
            const double I = y[kI] * size_[kI];
            return I * I;
        };
        const double ends = Ia * Ia + Ib * Ib;
        const double inner = squareAt(middle - half * node) + squareAt(middle + half * node);
        const double centre = squareAt(middle);
        const double sum = (1.0 / 10.0) * ends + (49.0 / 90.0) * inner + (32.0 / 45.0) * centre;
        (phase == Phase::Capacitor ? capacitorAction_ : diodeAction_) += half * sum;
    }

    // The largest dI/dt of the capacitor phase, looked at where the run
    // starts, at the end of every step and at the extremes it locates (for
    // an ordinary launcher the largest is at the start, where the whole bank
    // voltage drives the current through L_min).
    void trackRate(Phase phase, const State& y)
    {
        if (phase != Phase::Capacitor)
            return;
        const Equations eq{l_, size_, perSize_, phase};
        const double rate = eq.currentRate(physicalOf(y));
        if (rate > highestCurrentRate_)
            highestCurrentRate_ = rate;
    }

    // The circuit's time scale √(L_min·C), s (1 ns where the parameters
    // give none).
    double timeScale() const
    {
        const double ring = std::sqrt(std::fabs(l_.Lmin * l_.C));
        return std::isfinite(ring) && ring > 0.0 ? ring : 1e-9;
    }

    // A first step well within the circuit's time scale.
    double firstStep() const { return 1e-4 * timeScale(); }

    static constexpr double kShortestStep = 1e-14; // of the time scale

    // A state, or its rates, beyond the range of a double: the overflow error.
    void checkFinite(const Equations& eq, Phase phase, const State& y) const
    {
        const State d = eq.rates(y);
        for (std::size_t i = 0; i < y.size(); ++i) {
            if (!std::isfinite(y[i]) || !std::isfinite(d[i])) {
                RuntimeError error(ErrorKind::Overflow, "连续模型的状态超出了双精度数的范围");
                error.setContext(phaseName(phase));
                throw error;
            }
        }
    }

    static const char* phaseName(Phase phase) { return phase == Phase::Capacitor ? "电容放电阶段" : "二极管续流阶段"; }

    RuntimeError toleranceError(Phase phase) const
    {
        RuntimeError error(ErrorKind::RunLimit, std::string(kRun) + "在 t = " + formatShortest(t_ * 1e6) +
                                                    " µs 处找不到满足容差 " + formatShortest(tolerance_) +
                                                    " 的步长：容差超出了双精度数的分辨能力，或电路在这里变化得太剧烈");
        error.setContext(phaseName(phase));
        return error;
    }

    RuntimeError limitError(Phase phase, const char* what) const
    {
        const char* why = phase == Phase::Capacitor ? "电容电压始终未降到负的二极管压降以下" : "电感能量始终未耗尽";
        std::string message = std::string(kRun) + "了 " + std::to_string(steps_) + " 步、模拟时间 " +
                              formatShortest(t_) + " s 仍未结束（" + what + "超出上限）：" + why + "，弹丸也未离开导轨";
        const Physical z = physical();
        if (z.I == 0.0 && z.Q == 0.0 && z.v == 0.0)
            message += "。" + restingCause(l_.V0, l_.v0);
        else if (what == std::string_view("步"))
            message += "。电路中最快的变化决定连续模型的步长：电流衰减得比电容放电快得多时，步长始终很短";
        return RuntimeError(ErrorKind::RunLimit, message);
    }

    DischargeOutcome outcome() const
    {
        DischargeOutcome out = outcome_;
        const Physical z = physical();
        out.finalCurrent = z.I;
        out.finalCapacitorVoltage = Vc_;
        out.finalVelocity = z.v;
        out.finalPosition = z.x;
        out.finalTime = t_;
        out.resistiveLossEnergy = y_[kWR] * size_[kWR];
        out.esrLossEnergy = y_[kWC] * size_[kWC];
        out.diodeLossEnergy = y_[kWD] * size_[kWD];
        out.inductanceGrowthEnergy = y_[kWG] * size_[kWG];
        out.capacitorAction = capacitorAction_;
        out.diodeAction = diodeAction_;
        out.highestDiodeCurrent = highestDiodeCurrent_;
        out.highestCurrentRate = highestCurrentRate_;
        return out;
    }

    static constexpr std::uint64_t kObserveEvery = kObserverInterval / 64;

    const LauncherParams params_;
    const Launcher l_;
    const State size_;
    const State perSize_ = inverses(size_);
    const double tolerance_;
    RunObserver* const observer_;
    const std::uint64_t stepLimit_;
    CurveKeeper curves_;

    State y_{};
    double t_ = 0.0;
    double Vc_ = 0.0; // the capacitor voltage, as the capacitor phase left it once over
    double capacitorAction_ = 0.0, diodeAction_ = 0.0; // A²·s
    double highestDiodeCurrent_ = 0.0; // A, 0 without a diode phase
    double highestCurrentRate_ = 0.0;  // A/s
    std::uint64_t steps_ = 0;
    DischargeOutcome outcome_;
};

} // namespace

DischargeOutcome simulateContinuous(const LauncherParams& params, double tolerance, RunObserver* observer,
                                    ShotCurves* curves, std::uint64_t stepLimit)
{
    refuseBadTolerance(tolerance);
    // A launcher that the stepping cannot start (a zero divisor among the
    // parameters, an input too large) fails here with the same error.
    checkDischargeStart(params);
    ContinuousRun run(params, tolerance, observer, curves, stepLimit);
    return run.run();
}

DischargeOutcome simulateInModel(const LauncherParams& params, const ModelChoice& model, std::uint64_t passLimit,
                                 RunObserver* observer, ShotCurves* curves)
{
    if (model.continuous())
        return simulateContinuous(params, model.tolerance, observer, curves);
    return simulateDischarge(params, passLimit, observer, curves);
}

} // namespace quarvel
