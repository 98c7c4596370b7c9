#pragma once

// The optimiser's designs as a person would type them: each varied parameter
// rounded to a few significant digits, the design kept within its box and
// its limits.
//
// A found design's values are wherever the search stopped (153.89461878087894).
// Rounded to d significant digits, from kFewestRoundedDigits on, each value
// may go to the nearest text or to the other side of it; a side that leaves
// the parameter's box is not taken (so a value near an end of its box rounds
// inwards). The designs so made are run as shots, and the best of those that
// meet every limit, by the objective, is the rounded design, with the figures
// of its own shot. When none does, one more digit is tried, up to 15; a
// design that no rounding keeps feasible stays as the search found it.

#include "studies/optimizer.h"

#include <atomic>
#include <vector>

namespace quarvel {

// Rounded designs start with this many significant digits.
inline constexpr int kFewestRoundedDigits = 3;

// With at most this many candidates a digit count tries every combination of
// sides; beyond it, the nearest of all and each parameter on its other side.
inline constexpr std::size_t kMaxRoundingCombinations = 16;

// A design rounded, and whether *cancel stopped the rounding.
struct RoundedDesign {
    FoundDesign design;
    bool cancelled = false;
};

// The found design rounded, its objective and limit values those of the
// rounded design's shot; `exact` itself when no rounding keeps it feasible,
// or, marked cancelled, when *cancel is set (it never throws for that).
RoundedDesign roundFoundDesign(const OptimizerSettings& settings, const FoundDesign& exact,
                               const std::atomic<bool>* cancel = nullptr);

// Designs rounded, and whether *cancel stopped the rounding.
struct RoundedDesigns {
    std::vector<FoundDesign> designs;
    bool cancelled = false;
};

// Each design rounded; designs that round to the same texts are kept once,
// and the rounded designs are in order of their objectives, best first. Once
// *cancel is set, the designs not rounded yet stay as found, and the result
// is marked cancelled.
RoundedDesigns roundFoundDesigns(const OptimizerSettings& settings, const std::vector<FoundDesign>& designs,
                                 const std::atomic<bool>* cancel = nullptr);

} // namespace quarvel
