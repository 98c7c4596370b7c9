#pragma once

// The passes of both phases for several lanes at once: the operations of
// discharge.cpp, each on a vector of lanes, in the same order on the same
// operands, so that every lane's numbers are the single shot's bit for bit.
//
// Included only by the files that build the loops for one instruction set.
// Everything here has internal linkage: a function built for one instruction
// set must never stand in for the same function built for another.
//
// Ops describes the vectors: V holds one double per lane (kWidth lanes),
// comparisons of V give masks, `mask ? a : b` picks per lane; Ops supplies
// the square root, whether a mask holds anywhere, and the active lanes' mask.
//
// Faults: a pass runs in plain doubles and adds x·0 of the values it must
// watch to the lane's `fault` (±0 while all are finite, NaN for good after).
// The single shot checks every value it stores; the values watched here are
// fewer, but every other one reaches a watched value through +, −, ·, √ or as
// a dividend, which keep a value that is not finite so. Only a divisor, a
// comparison, a lane's choice and a value nothing reads lose one: the divisors
// (L(x) of each stage), the stage values the next pass overwrites, and the
// values only compared are watched themselves. Values a pass computes only
// in the lanes that need them (the diode stages after the energy is spent)
// are watched through what the lane keeps. A value watched that the single
// shot never computes can only make the driver run that shot alone: never a
// wrong answer. The time and the two losses only grow by finite amounts, so
// they are looked at where the driver looks at `fault`.

#include "core/lanes/lane_kernel.h"

namespace quarvel::lanes {
namespace {

template <class Ops, int G>
struct LanePasses {
    using V = typename Ops::V;
    using M = decltype(V{} > V{});
    static constexpr int W = Ops::kWidth;

    static V load(const double* p, int g)
    {
        V v;
        __builtin_memcpy(&v, p + g * W, sizeof v);
        return v;
    }
    static void store(double* p, int g, V v) { __builtin_memcpy(p + g * W, &v, sizeof v); }

    // The parameters of G vectors of lanes.
    struct Params {
        V halfLp[G], m[G], R0[G], Rc[G], dR[G], Lmin[G], dL[G], C[G], len[G], Vd[G], negVd[G], dt[G], halfS[G];
        M active[G];

        explicit Params(const LaneBlock& b)
        {
            for (int g = 0; g < G; ++g) {
                halfLp[g] = load(b.halfLp, g);
                m[g] = load(b.m, g);
                R0[g] = load(b.R0, g);
                Rc[g] = load(b.Rc, g);
                dR[g] = load(b.dR, g);
                Lmin[g] = load(b.Lmin, g);
                dL[g] = load(b.dL, g);
                C[g] = load(b.C, g);
                len[g] = load(b.len, g);
                Vd[g] = load(b.Vd, g);
                negVd[g] = load(b.negVd, g);
                dt[g] = load(b.dt, g);
                halfS[g] = load(b.halfS, g);
                active[g] = Ops::activeMask(b.active + g * W);
            }
        }
    };

    // (E1) L_min + ((L_max − L_min)·x)/ℓ and (E2) R_0 + ((R_max − R_0)·x)/ℓ.
    static V inductanceAt(const Params& p, int g, V x) { return p.Lmin[g] + (p.dL[g] * x) / p.len[g]; }
    static V resistanceAt(const Params& p, int g, V x) { return p.R0[g] + (p.dR[g] * x) / p.len[g]; }
    // (E6) ((½·L')·(I·I))/m.
    static V acceleration(const Params& p, int g, V I) { return (p.halfLp[g] * (I * I)) / p.m[g]; }
    // (E11) (k_1 + 2·k_2 + 2·k_3 + k_4)/6.
    static V weightedIncrement(V k1, V k2, V k3, V k4) { return (k1 + 2.0 * k2 + 2.0 * k3 + k4) / 6.0; }
    static V watch(V fault, V a, V b, V c, V d, V e, V f, V h, V i)
    {
        return fault + (((a + b) + (c + d)) + ((e + f) + (h + i))) * 0.0;
    }

    // The capacitor phase: discharge.cpp's capacitorPass, lane by lane.
    static std::uint64_t capacitorPasses(LaneBlock& b, std::uint64_t maxPasses)
    {
        const Params p(b);
        V I[G], Q[G], Vc[G], v[G], x[G], t[G], U[G], VR[G], WR[G], WC[G], WG[G];
        V Is[G], Qs[G], xs[G], vs[G], Us[G], h[G], a[G], hiP[G], hiI[G], loI[G], loVc[G], CA[G], hiDI[G], fault[G];
        for (int g = 0; g < G; ++g) {
            I[g] = load(b.I, g), Q[g] = load(b.Q, g), Vc[g] = load(b.Vc, g), v[g] = load(b.v, g);
            x[g] = load(b.x, g), t[g] = load(b.t, g), U[g] = load(b.U, g), VR[g] = load(b.VR, g);
            WR[g] = load(b.WR, g), WC[g] = load(b.WC, g), WG[g] = load(b.WG, g);
            Is[g] = load(b.Is, g), Qs[g] = load(b.Qs, g), xs[g] = load(b.xs, g), vs[g] = load(b.vs, g);
            Us[g] = load(b.Us, g), h[g] = load(b.h, g), a[g] = load(b.a, g);
            hiP[g] = load(b.hiP, g), hiI[g] = load(b.hiI, g), loI[g] = load(b.loI, g), loVc[g] = load(b.loVc, g);
            CA[g] = load(b.CA, g), hiDI[g] = load(b.hiDI, g);
            fault[g] = load(b.fault, g);
        }

        std::uint64_t passes = 0;
        bool ended = false;
        while (passes < maxPasses && !ended) {
            ++passes;
            V k[4][G], L[4][G], R1[G];
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j) {
#pragma GCC unroll 4
                for (int g = 0; g < G; ++g) {
                    // The stage's acceleration is the pass's (its current
                    // I), computed by the previous pass's move.
                    const V hU = h[g] * Us[g];
                    L[j][g] = inductanceAt(p, g, xs[g]);
                    k[j][g] = hU / L[j][g];
                    Is[g] = Is[g] + k[j][g];
                    Qs[g] = Qs[g] - Is[g] * h[g];
                    const V VcS = Qs[g] / p.C[g];
                    const V VE = p.Rc[g] * Is[g];
                    const V R = resistanceAt(p, g, xs[g]);
                    if (j == 0)
                        R1[g] = R; // R(x): xs starts every pass at x
                    const V VRs = R * Is[g];
                    Us[g] = VcS - VE - VRs - p.halfLp[g] * vs[g] * Is[g];
                    vs[g] = vs[g] + a[g] * h[g];
                    xs[g] = xs[g] + v[g] * h[g];
                }
            }
            M stop{};
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g) {
                const V dt = p.dt[g];
                const V before = I[g];
                I[g] = I[g] + weightedIncrement(k[0][g], k[1][g], k[2][g], k[3][g]);
                Q[g] = Q[g] - I[g] * dt;
                Vc[g] = Q[g] / p.C[g];
                const V VE = p.Rc[g] * I[g];
                VR[g] = R1[g] * I[g];
                U[g] = Vc[g] - VE - VR[g] - p.halfLp[g] * v[g] * I[g];
                const V growth = p.halfS[g] * v[g] * (I[g] * I[g]);
                a[g] = acceleration(p, g, I[g]);
                v[g] = v[g] + a[g] * dt;
                x[g] = x[g] + v[g] * dt;
                t[g] = t[g] + dt;
                const V P = Vc[g] * I[g];
                WR[g] = WR[g] + VR[g] * I[g] * dt;
                WC[g] = WC[g] + VE * I[g] * dt;
                WG[g] = WG[g] + growth * dt;
                CA[g] = CA[g] + I[g] * I[g] * dt;
                const V rise = I[g] - before;
                hiDI[g] = rise > hiDI[g] ? rise : hiDI[g];
                hiP[g] = P > hiP[g] ? P : hiP[g];
                hiI[g] = I[g] > hiI[g] ? I[g] : hiI[g];
                loI[g] = I[g] < loI[g] ? I[g] : loI[g];
                loVc[g] = Vc[g] < loVc[g] ? Vc[g] : loVc[g];
                fault[g] = watch(fault[g], L[0][g], L[1][g], L[2][g], L[3][g], Us[g], vs[g], xs[g] + U[g], x[g] + P);

                Us[g] = U[g];
                h[g] = dt;
                Is[g] = I[g];
                Qs[g] = Q[g];
                xs[g] = x[g];
                vs[g] = v[g];

                const M holds = (Vc[g] >= p.negVd[g]) & (x[g] <= p.len[g]);
                stop = stop | Ops::andNot(p.active[g], holds);
            }
            ended = Ops::any(stop);
        }

        for (int g = 0; g < G; ++g) {
            store(b.I, g, I[g]), store(b.Q, g, Q[g]), store(b.Vc, g, Vc[g]), store(b.v, g, v[g]);
            store(b.x, g, x[g]), store(b.t, g, t[g]), store(b.U, g, U[g]), store(b.VR, g, VR[g]);
            store(b.WR, g, WR[g]), store(b.WC, g, WC[g]), store(b.WG, g, WG[g]);
            store(b.Is, g, Is[g]), store(b.Qs, g, Qs[g]), store(b.xs, g, xs[g]), store(b.vs, g, vs[g]);
            store(b.Us, g, Us[g]), store(b.h, g, h[g]), store(b.a, g, a[g]);
            store(b.hiP, g, hiP[g]), store(b.hiI, g, hiI[g]), store(b.loI, g, loI[g]), store(b.loVc, g, loVc[g]);
            store(b.CA, g, CA[g]), store(b.hiDI, g, hiDI[g]);
            store(b.fault, g, fault[g]);
        }
        return passes;
    }

    // The diode phase: discharge.cpp's diodePass, lane by lane. A lane whose
    // stage leaves E_s spent keeps that E_s and skips the rest of the pass
    // but the move: its later stages are computed, and not kept.
    static std::uint64_t diodePasses(LaneBlock& b, std::uint64_t maxPasses)
    {
        const Params p(b);
        V I[G], v[G], x[G], t[G], VR[G], WR[G], WD[G], EL[G], Es[G], a[G], DA[G], hiD[G], fault[G];
        for (int g = 0; g < G; ++g) {
            I[g] = load(b.I, g), v[g] = load(b.v, g), x[g] = load(b.x, g), t[g] = load(b.t, g);
            VR[g] = load(b.VR, g), WR[g] = load(b.WR, g), WD[g] = load(b.WD, g);
            EL[g] = load(b.EL, g), Es[g] = load(b.Es, g), a[g] = load(b.a, g), fault[g] = load(b.fault, g);
            DA[g] = load(b.DA, g), hiD[g] = load(b.hiD, g);
        }

        std::uint64_t passes = 0;
        bool ended = false;
        while (passes < maxPasses && !ended) {
            ++passes;
            V xs[G], vs[G], Lx[G], Rx[G], k[4][G], L[4][G];
            M live[G];
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g) {
                xs[g] = x[g];
                vs[g] = v[g];
                Es[g] = EL[g];
                Lx[g] = inductanceAt(p, g, x[g]);
                Rx[g] = resistanceAt(p, g, x[g]);
            }
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j) {
#pragma GCC unroll 4
                for (int g = 0; g < G; ++g) {
                    const V dt = p.dt[g];
                    // (E9) I_s = √(2·E_s/L(x_s)); (E10) k_j = (R(x_s)·I_s + V_d + ½·L'·v_s·I_s)·I_s·Δt.
                    L[j][g] = j == 0 ? Lx[g] : inductanceAt(p, g, xs[g]);
                    const V R = j == 0 ? Rx[g] : resistanceAt(p, g, xs[g]);
                    const V twoE = 2.0 * Es[g];
                    const V Is = Ops::root(twoE / L[j][g]);
                    const V VRs = R * Is;
                    k[j][g] = (VRs + p.Vd[g] + p.halfLp[g] * vs[g] * Is) * Is * dt;
                    const V spending = Es[g] - k[j][g];
                    Es[g] = j == 0 ? spending : (live[g] ? spending : Es[g]);
                    vs[g] = vs[g] + a[g] * dt;
                    xs[g] = xs[g] + vs[g] * dt;
                    const M left = Es[g] > 0.0;
                    live[g] = j == 0 ? left : (live[g] & left);
                }
            }
            M stop{};
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g) {
                const V dt = p.dt[g];
                const V ELnext = EL[g] - weightedIncrement(k[0][g], k[1][g], k[2][g], k[3][g]);
                const V twoE = 2.0 * ELnext;
                const V Inext = Ops::root(twoE / Lx[g]);
                const V WRnext = WR[g] + VR[g] * Inext * dt;
                const V WDnext = WD[g] + p.Vd[g] * Inext * dt;
                const V VRnext = Rx[g] * Inext;
                EL[g] = live[g] ? ELnext : EL[g];
                I[g] = live[g] ? Inext : I[g];
                WR[g] = live[g] ? WRnext : WR[g];
                WD[g] = live[g] ? WDnext : WD[g];
                VR[g] = live[g] ? VRnext : VR[g];
                DA[g] = DA[g] + I[g] * I[g] * dt;
                hiD[g] = I[g] > hiD[g] ? I[g] : hiD[g];
                a[g] = acceleration(p, g, I[g]);
                v[g] = v[g] + a[g] * dt;
                x[g] = x[g] + v[g] * dt;
                t[g] = t[g] + dt;
                fault[g] = watch(fault[g], L[0][g], L[1][g], L[2][g], L[3][g], xs[g], Es[g], VR[g], x[g]);

                const M holds = (x[g] <= p.len[g]) & (EL[g] > 0.0) & (Es[g] > 0.0);
                stop = stop | Ops::andNot(p.active[g], holds);
            }
            ended = Ops::any(stop);
        }

        for (int g = 0; g < G; ++g) {
            store(b.I, g, I[g]), store(b.v, g, v[g]), store(b.x, g, x[g]), store(b.t, g, t[g]);
            store(b.VR, g, VR[g]), store(b.WR, g, WR[g]), store(b.WD, g, WD[g]);
            store(b.EL, g, EL[g]), store(b.Es, g, Es[g]), store(b.a, g, a[g]), store(b.fault, g, fault[g]);
            store(b.DA, g, DA[g]), store(b.hiD, g, hiD[g]);
        }
        return passes;
    }
};

// The loops of one instruction set for 1 to MaxG interleaved vectors.
template <class Ops, int MaxG>
struct LoopsOf {
    template <int G>
    static std::uint64_t capacitorFor(LaneBlock& b, int groups, std::uint64_t maxPasses)
    {
        if constexpr (G > 1) {
            if (groups < G)
                return capacitorFor<G - 1>(b, groups, maxPasses);
        }
        return LanePasses<Ops, G>::capacitorPasses(b, maxPasses);
    }
    template <int G>
    static std::uint64_t diodeFor(LaneBlock& b, int groups, std::uint64_t maxPasses)
    {
        if constexpr (G > 1) {
            if (groups < G)
                return diodeFor<G - 1>(b, groups, maxPasses);
        }
        return LanePasses<Ops, G>::diodePasses(b, maxPasses);
    }
    static std::uint64_t capacitor(LaneBlock& b, int groups, std::uint64_t maxPasses)
    {
        return capacitorFor<MaxG>(b, groups, maxPasses);
    }
    static std::uint64_t diode(LaneBlock& b, int groups, std::uint64_t maxPasses)
    {
        return diodeFor<MaxG>(b, groups, maxPasses);
    }
    static PassLoops loops() { return PassLoops{Ops::kWidth, MaxG, &capacitor, &diode}; }
};

} // namespace
} // namespace quarvel::lanes
