#pragma once

// The shots that a multi-shot run steps side by side, one per lane, and the
// pass loops that step them (see multi_shot.h). The loops are built once per
// instruction set, each in a file of its own (lane_passes.h).

#include <cstdint>

namespace quarvel::lanes {

inline constexpr int kMaxLanes = 16;

// The lanes field by field, so that one vector register loads a field of
// several lanes. The parameters are kept as the passes use them; every value
// is the one the single shot computes (½·L' is 0.5 * L', and so on).
struct alignas(64) LaneBlock {
    // Parameters.
    double halfLp[kMaxLanes]; // ½·L'
    double m[kMaxLanes];
    double R0[kMaxLanes];
    double Rc[kMaxLanes];
    double dR[kMaxLanes];     // R_max − R_0
    double Lmin[kMaxLanes];
    double dL[kMaxLanes];     // L_max − L_min
    double C[kMaxLanes];
    double len[kMaxLanes];
    double Vd[kMaxLanes];
    double negVd[kMaxLanes];  // −V_d
    double dt[kMaxLanes];
    double halfS[kMaxLanes];  // ½·s, s = (L_max − L_min)/ℓ in plain doubles

    // The single shot's state.
    double I[kMaxLanes], Q[kMaxLanes], Vc[kMaxLanes], v[kMaxLanes], x[kMaxLanes], t[kMaxLanes], U[kMaxLanes],
        VR[kMaxLanes], WR[kMaxLanes], WC[kMaxLanes], WD[kMaxLanes], WG[kMaxLanes];
    double Is[kMaxLanes], Qs[kMaxLanes], xs[kMaxLanes], vs[kMaxLanes], Us[kMaxLanes], h[kMaxLanes];
    double EL[kMaxLanes], Es[kMaxLanes];
    // F/m with the current as it stands: what every stage of the next pass
    // computes again, the same number each time.
    double a[kMaxLanes];
    // The extremes of the capacitor phase, each 0 while unset (a Tracker
    // that compares and computes as 0 until set).
    double hiP[kMaxLanes], hiI[kMaxLanes], loI[kMaxLanes], loVc[kMaxLanes];
    // For the design checks: the action integral of each phase, the largest
    // current increment of the capacitor phase, the diode phase's highest
    // current (its starting current put in when the phase starts).
    double CA[kMaxLanes], DA[kMaxLanes], hiDI[kMaxLanes], hiD[kMaxLanes];
    // The sum of x·0 over values the single shot checks: ±0 while they are
    // all finite, NaN once one is not.
    double fault[kMaxLanes];

    // All bits set in a lane that holds a shot, 0 in a lane that only pads
    // its vector (its pass changes nothing that is read).
    std::int64_t active[kMaxLanes];
};

// Runs up to maxPasses passes of one phase on lanes [0, groups · width), all
// in step, and stops after the first pass that leaves an active lane's phase
// test false. Returns the passes run (at least one).
using PassLoop = std::uint64_t (*)(LaneBlock& block, int groups, std::uint64_t maxPasses);

struct PassLoops {
    int width = 1;     // lanes per vector
    int maxGroups = 1; // vectors stepped interleaved
    PassLoop capacitor = nullptr;
    PassLoop diode = nullptr;
};

PassLoops scalarLoops();
PassLoops sse2Loops();
PassLoops avx2Loops();

} // namespace quarvel::lanes
