/*
 * Writes recorded plot runs as CSV by stepping each run again through runPlotSteps and turning
 * every step into a row. The step callback counts steps and stops the run once it reaches the
 * count that was drawn. Text gathers in one buffer, which goes to the sink whenever it passes 64
 * KiB and once at the end.
 */
#include "core/plot/curve_export.h"

#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include <string>

namespace quarvel {

namespace {

// A curve's column, its unit in brackets.
const char* columnOf(plots::Curve curve)
{
    switch (curve) {
    case plots::Curve::Current: return "I (A)";
    case plots::Curve::Voltage: return "V_C (V)";
    case plots::Curve::Velocity: return "v (m/s)";
    case plots::Curve::Displacement: return "x (m)";
    }
    // Reached only for values outside the four enumerators.
    return "?";
}

// The value a curve shows for a step, if it has a point in it.
std::optional<double> valueOf(plots::Curve curve, const PlotStep& step)
{
    switch (curve) {
    case plots::Curve::Current: return step.I;
    case plots::Curve::Voltage:
        if (step.phase == PlotPhase::Capacitor)
            return step.Vc;
        return std::nullopt;
    case plots::Curve::Velocity: return step.v;
    case plots::Curve::Displacement: return step.x;
    }
    return std::nullopt;
}

} // namespace

void writeCurveCsv(std::span<const RecordedRun> runs, std::span<const plots::Curve> curves,
                   const std::function<void(std::string_view)>& sink)
{
    std::string buffer = "run,phase,t (s)";
    for (const plots::Curve curve : curves)
        buffer += std::string(",") + columnOf(curve);
    buffer += '\n';

    for (std::size_t r = 0; r < runs.size(); ++r) {
        const RecordedRun& run = runs[r];
        // Runs with no steps are skipped, but numbering still follows list positions, so the run
        // after one is numbered r + 1.
        if (run.steps == 0)
            continue;
        const std::string number = std::to_string(r + 1);
        std::uint64_t stepped = 0;
        runPlotSteps(run.inputs, run.chargeVoltage, [&](const PlotStep& step) {
                std::string row = number + "," + phaseName(step.phase) + "," + formatShortest(step.t);
                // A step where none of the chosen curves has a value yields no row, such as a
                // diode step when only the voltage is chosen.
                bool anyPoint = false;
                for (const plots::Curve curve : curves) {
                    row += ',';
                    if (const auto value = valueOf(curve, step)) {
                        row += formatShortest(*value);
                        anyPoint = true;
                    }
                }
                if (anyPoint) {
                    buffer += row;
                    buffer += '\n';
                }
                if (buffer.size() > 64 * 1024) {
                    sink(buffer);
                    buffer.clear();
                }
                // With steps = 3, it returns true, true, false, so three rows are written.
                return ++stepped < run.steps; // the steps it drew, and no more
            });
    }
    // Flushes the remainder, which is the header alone when no run wrote a row.
    sink(buffer);
}

} // namespace quarvel
