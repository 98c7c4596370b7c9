#include "core/run_bounds.h"

#include <algorithm>
#include <cmath>

namespace quarvel {

// Why a capacitor phase can outlast its bound, and how that is shown.
//
// Take a bound J on the size of every current the remaining passes compute
// (the pass's I and every stage's I_s). While no current has gone past J,
// every value a pass reads stays in a band around its value at the
// checkpoint, for each of its changes is small and there are at most
// n = remaining + 4 of them (a pass's own, and the four stages' copies that
// start again from it every pass). A rounded sum a + b lies within 2·|b| of a,
// so:
//   the acceleration ½·L'·I²/m is at most a = |½·L'|·J²/|m|, and the velocity
//   (and a stage's) stays within 2·n·a·Δt of v, so below v_max;
//   the position stays within x_r = 2·n·v_max·Δt of x;
//   the charge within ΔQ = 2·n·J·Δt of Q, so |V_C| ≤ (|Q| + ΔQ)/C;
//   over the band of positions L(x) is at least L_low > 0 and |R(x)| at most R_max
//   (L and R are affine in x, but for their rounding);
// and the driving voltage a stage reads, made from those values and the
// current I of its moment, is at most |V_C| + K·|I| with
// K = |R_C| + R_max + |½·L'|·v_max. Each increment h·U/L(x) of the current is
// then at most A + B·|I|, A = Δt·|V_C|/L_low, B = Δt·K/L_low, and after N such
// increments |I| ≤ (|I_0| + N·A)·e^(N·B). (The shot's pass adds the weighted
// mean of its four increments, no larger than the largest.) When that is at
// most J, no current ever goes past J, and everything above holds for all
// the remaining passes: V_C stays above −V_d and x below ℓ, so the phase never
// ends, and no value comes near the range of a double, nor L(x) near 0, so no
// pass fails. The run meets its bound, and the run-limit error it gives there
// is its answer.
//
// Each bound is computed in doubles and rounded up generously (`up`: a
// millionth more, and 1e-300, far beyond what the few roundings behind each
// can lose: 2^-53 of the result, or 2^-1075 where a result underflows). J is
// found by trying the bound it gives, doubled, a few times.

namespace {

constexpr double kSlack = 1e-6;
constexpr double kTiny = 1e-300;
// Every parameter, state value and bound is at most this: a product of three
// of them stays well within a double.
constexpr double kCeiling = 1e100;
// More than the unit roundoff, which each rounded sum may add to a current.
constexpr double kRounding = 2.5e-16;
// More than the relative error of a few roundings, for comparisons near a value.
constexpr double kNear = 1e-12;

double up(double x)
{
    return x * (1.0 + kSlack) + kTiny;
}

bool withinCeiling(double x)
{
    return std::fabs(x) <= kCeiling; // false for infinities and NaN
}

} // namespace

bool capacitorPhaseOutlastsBound(const LauncherParams& p, const CapacitorPhaseState& s, std::uint64_t remaining,
                                 int stages)
{
    for (const LauncherParamInfo& info : launcherParamTable) {
        if (!withinCeiling(p.*info.field))
            return false;
    }
    for (const double value : {s.I, s.Q, s.v, s.x, s.U, s.t, s.WR, s.WC}) {
        if (!withinCeiling(value))
            return false;
    }
    const double dt = p.timeStep;
    const double C = p.capacitance;
    const double m = std::fabs(p.projectileMass);
    const double len = p.railLength;
    if (!(dt > 0.0 && C > 0.0 && len > 0.0 && m > 0.0 && stages >= 1 && remaining <= (std::uint64_t(1) << 40)))
        return false;
    const double halfLp = std::fabs(0.5 * p.inductanceGradient);
    const double dL = p.maxInductance - p.minInductance;
    const double dR = p.maxResistance - p.initialResistance;
    const double Rc = std::fabs(p.capacitorEsr);
    const double n = double(remaining) + 4.0;
    const double increments = (double(remaining) + 1.0) * double(stages);

    double J = std::fabs(s.I);
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (!withinCeiling(J))
            return false;
        const double a = up(halfLp * up(J * J) / m);
        const double vMax = up(std::fabs(s.v) + 2.0 * n * up(a * dt));
        const double xr = up(2.0 * n * up(vMax * dt));
        const double xAbs = up(std::fabs(s.x) + xr);
        const double dQ = up(2.0 * n * up(J * dt));
        const double VcMax = up(up(std::fabs(s.Q) + dQ) / C);
        const double dLx = up(std::fabs(dL) * xAbs / len);
        const double dRx = up(std::fabs(dR) * xAbs / len);
        for (const double bound : {a, vMax, xAbs, dQ, VcMax, dLx, dRx}) {
            if (!withinCeiling(bound))
                return false;
        }
        // L(x) and R(x) at the ends of the band of positions.
        const auto affineAt = [len](double atZero, double slope, double x) { return atZero + (slope * x) / len; };
        const double xLow = s.x - xr;
        const double xHigh = s.x + xr;
        const double LLow = std::min(affineAt(p.minInductance, dL, xLow), affineAt(p.minInductance, dL, xHigh)) -
                            up((std::fabs(p.minInductance) + dLx) * kNear);
        const double RMax = up(std::max(std::fabs(affineAt(p.initialResistance, dR, xLow)),
                                        std::fabs(affineAt(p.initialResistance, dR, xHigh))) +
                               (std::fabs(p.initialResistance) + dRx) * kNear);
        if (!(LLow > 0.0))
            return false;
        const double K = up(Rc + RMax + up(halfLp * vMax));
        const double A = up(up(dt * VcMax) / LLow);
        const double B = up(up(dt * K) / LLow) + kRounding;
        // The first increment reads the driving voltage the checkpoint hands on.
        const double I0 = std::fabs(s.I) + 2.0 * up(up(dt * std::fabs(s.U)) / LLow);
        const double reach = up(up(I0 + increments * A) * up(std::exp(increments * B)));
        if (!(reach <= J)) {
            J = 2.0 * reach;
            continue;
        }

        // No current goes past J. The sums stay finite...
        const double tMax = up(std::fabs(s.t) + 2.0 * n * up(dt));
        const double WRMax = up(std::fabs(s.WR) + 2.0 * n * up(up(up(RMax * J) * J) * dt));
        const double WCMax = up(std::fabs(s.WC) + 2.0 * n * up(up(up(Rc * J) * J) * dt));
        for (const double bound : {K, A, B, tMax, WRMax, WCMax}) {
            if (!withinCeiling(bound))
                return false;
        }
        // ... and neither end condition is ever met.
        const double VcLow = (s.Q - dQ) / C - up(VcMax * kNear);
        const double xTop = s.x + xr + up(xAbs * kNear);
        return VcLow >= -p.diodeDrop && xTop <= len;
    }
    return false;
}

RuntimeError outlastsBoundError(const char* run, std::uint64_t pass, std::uint64_t limit, const char* why)
{
    const LauncherParamInfo& info = launcherParamInfo(&LauncherParams::timeStep);
    return RuntimeError(ErrorKind::RunLimit, std::string(run) + "到第 " + std::to_string(pass) + " 步时已可断定 " +
                                                 std::to_string(limit) + " 步之内不会结束：" + why +
                                                 "，弹丸也未离开导轨。时间步长对这组参数太小：余下的步数里"
                                                 "电容电压和弹丸都几乎不动")
        .setParam(launcherParamIndex(info), std::string(info.label));
}

} // namespace quarvel
