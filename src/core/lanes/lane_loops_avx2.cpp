// The pass loops for four lanes per AVX2 vector. This file alone is built
// for AVX2 (without FMA, as everything); the driver calls it only on a
// processor that has AVX2.

#include "core/lanes/lane_passes.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace quarvel::lanes {

namespace {

#if defined(__AVX2__)
struct Avx2Ops {
    using V = __m256d;
    using M = decltype(V{} > V{});
    static constexpr int kWidth = 4;
    static V root(V x) { return _mm256_sqrt_pd(x); }
    static M activeMask(const std::int64_t* active)
    {
        M m;
        __builtin_memcpy(&m, active, sizeof m);
        return m;
    }
    static M andNot(M a, M b) { return a & ~b; }
    static bool any(M m) { return _mm256_movemask_pd(reinterpret_cast<__m256d>(m)) != 0; }
};
#endif

} // namespace

// Four vectors interleaved, sixteen lanes: two gain less, eight no more.
PassLoops avx2Loops()
{
#if defined(__AVX2__)
    return LoopsOf<Avx2Ops, 4>::loops();
#else
    return sse2Loops();
#endif
}

} // namespace quarvel::lanes
