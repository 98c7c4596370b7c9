#pragma once

// Parameter sweeps: a shot for every point of a grid of parameter values,
// run in parallel.

#include "core/discharge.h"
#include "core/launcher_params.h"
#include "core/shot_result.h"
#include "platform/runtime_error.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarvel {

// What a shot computed besides its figures.
struct ShotRun {
    LauncherParams params;
    DischargeOutcome outcome;
};

// A whole shot from the thirteen texts, as the solve button runs it: each
// figure's text handed to sink as it is made. Locations in errors are the
// command-line options ("--rail-length"). Throws RuntimeError, or
// RunCancelled when the observer stops the run.
ShotRun runShotFromTexts(const ParamTexts& texts, const FigureSink& sink, RunObserver* observer = nullptr);

// One varied parameter: its texts at the points of the grid.
struct SweepAxis {
    std::size_t param = 0; // its place in launcherParamTable
    std::vector<std::string> texts;
};

// count points from `from` to `to`, both included, evenly spaced, each written
// by the program's double-to-text conversion. Throws RuntimeError when the
// range itself overflows.
SweepAxis sweepAxis(std::size_t param, double from, double to, std::size_t count);

// The outcome of one point: its figures' texts (those made before an error)
// and the error, if any.
struct SweepPoint {
    std::vector<std::string> variedTexts; // one per axis
    std::vector<std::string> figures;
    std::optional<RuntimeError> error;
};

// Runs a shot for every point of the grid of the axes over the base texts,
// on `threads` threads (at least one). The grid is in row order: the last
// axis varies fastest. onPoint receives the points in grid order, on the
// calling thread, as soon as each and all before it are done; keepGoing is
// asked after each point (done, total) and stops the sweep when it says no.
void runSweep(const ParamTexts& base, const std::vector<SweepAxis>& axes, unsigned threads,
              const std::function<void(std::size_t index, const SweepPoint& point)>& onPoint,
              const std::function<bool(std::size_t done, std::size_t total)>& keepGoing = {});

} // namespace quarvel
