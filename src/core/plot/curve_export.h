#pragma once

#include "core/plot/plot_run.h"
#include "core/plot/plots.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace quarvel {

// A plot run as a curve window remembers it: what it read and how many steps
// it drew. A run is a pure function of what it read, so its points are stepped
// again when they are exported instead of being kept.
struct RecordedRun {
    PlotInputs inputs;
    double chargeVoltage = 0.0;
    std::uint64_t steps = 0;
};

// Writes the points of the runs as CSV, a header and then one row per step
// that drew a point of one of the curves: "run,phase,t (s)," and a column
// per curve, its unit in its name ("I (A)", "V_C (V)", "v (m/s)", "x (m)",
// in the order given), the run numbered from 1, the
// phase "capacitor" or "diode", t in s and each value in its unit, in the
// shortest form that reads back to the same double. A curve without a point
// in a step (the voltage in the diode phase) leaves its column empty.
// The text goes to sink in pieces.
// The header of `quarvel-cli curves`: a plot run's steps, each quantity with
// its unit.
inline constexpr std::string_view kPlotStepsCsvHeader = "phase,t (s),I (A),V_C (V),v (m/s),x (m)";

void writeCurveCsv(std::span<const RecordedRun> runs, std::span<const plots::Curve> curves,
                   const std::function<void(std::string_view)>& sink);

} // namespace quarvel
