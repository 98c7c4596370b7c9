#pragma once

// The curves of a shot as its own stepping went, for reading values off them:
// what the analysis view plots and exports.

#include "core/launcher_params.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarvel {

// The state after one pass of a shot.
struct CurveSample {
    double t;  // s
    double I;  // A
    double Vc; // V; the diode phase leaves it as the capacitor phase left it
    double v;  // m/s
    double x;  // m
    double F;  // N, the force on the projectile, ½·L'·I²

    friend bool operator==(const CurveSample&, const CurveSample&) = default;
};

// A curve holds at most about this many samples, however fine the time step.
inline constexpr std::size_t kMaxCurveSamples = 20'000;

// What a shot records of its curves: the state before the first pass, then
// every stride-th pass, with the stride doubled whenever the samples would
// pass kMaxCurveSamples, and always the pass of the highest current (so the
// curve's peak is the figure 峰值电流 to the last digit), the capacitor
// phase's last pass and the shot's last pass. A shot that fails keeps what
// it recorded up to the failing pass.
struct ShotCurves {
    std::vector<CurveSample> samples;      // in time order
    std::optional<double> diodePhaseStart; // s; unset when the shot ended in the capacitor phase
    double railLength = 0.0;               // ℓ, m
    std::uint64_t stride = 1;              // passes between regular samples, at the end

    friend bool operator==(const ShotCurves&, const ShotCurves&) = default;
};

// A shot's curves with the thirteen texts it ran with; a shot that failed
// keeps the curves up to the failing pass, marked unfinished.
struct ShotCurvesRecord {
    ParamTexts texts;
    ShotCurves curves;
    bool finished = true;
};

// A shot's curves with the name the legend gives them.
struct LabelledCurves {
    std::string label;
    ShotCurves curves;
};

// The curves as CSV, with the units in the column names:
//     t (ms),I (kA),V_C (V),v (m/s),x (mm),F (N)
// one row per sample, numbers in the shortest text that reads back the same.
// With more than one set, a first column "shot" holds each row's label.
std::string curvesCsv(const std::vector<LabelledCurves>& sets);

// What the legend says of a shot drawn over a reference: each parameter
// whose text differs, in the table's order, as its label without the unit,
// the shot's text and the unit as unitSymbol writes it ("电容器电压 400 V",
// "电容 30000 µF"), joined
// by "，"; "与对照相同" when none differs.
std::string differenceLabel(const ParamTexts& reference, const ParamTexts& shot);

} // namespace quarvel
