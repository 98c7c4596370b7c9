// The pass loops that every processor runs: one lane at a time, and two lanes
// per SSE2 vector (part of every x86-64 processor).

#include "core/lanes/lane_passes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarvel::lanes {

namespace {

struct ScalarOps {
    using V = double;
    static constexpr int kWidth = 1;
    static V root(V x) { return __builtin_sqrt(x); }
    static bool activeMask(const std::int64_t* active) { return *active != 0; }
    static bool andNot(bool a, bool b) { return a && !b; }
    static bool any(bool m) { return m; }
};

#if defined(__SSE2__)
struct Sse2Ops {
    using V = __m128d;
    using M = decltype(V{} > V{});
    static constexpr int kWidth = 2;
    static V root(V x) { return _mm_sqrt_pd(x); }
    static M activeMask(const std::int64_t* active)
    {
        M m;
        __builtin_memcpy(&m, active, sizeof m);
        return m;
    }
    static M andNot(M a, M b) { return a & ~b; }
    static bool any(M m) { return _mm_movemask_pd(reinterpret_cast<__m128d>(m)) != 0; }
};
#endif

} // namespace

// Four shots interleaved: their passes' long chains of dependent operations
// overlap (two gain less, eight no more).
PassLoops scalarLoops()
{
    return LoopsOf<ScalarOps, 4>::loops();
}

// Four vectors interleaved, eight lanes: two gain less, eight no more.
PassLoops sse2Loops()
{
#if defined(__SSE2__)
    return LoopsOf<Sse2Ops, 4>::loops();
#else
    return scalarLoops();
#endif
}

} // namespace quarvel::lanes
