#pragma once

// Parameter sweeps: a shot for every point of a grid of parameter values,
// run in parallel through the studies' batch evaluator (studies/batch.h),
// handed on in grid order as they are done.

#include "core/checks/design_checks.h"
#include "core/discharge.h"
#include "core/launcher_params.h"
#include "core/shot.h"
#include "core/shot_result.h"
#include "platform/runtime_error.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarvel {

// One varied parameter: count points from `from` to `to`, both included,
// evenly spaced, in the parameter's display unit. Each point's text is made
// when it is needed, so an axis of a million points takes no room.
struct SweepAxis {
    std::size_t param = 0; // its place in launcherParamTable
    double from = 0.0;
    double to = 0.0;
    std::size_t count = 0;
    // Whether the points between the ends are written as a person would type
    // them: the shortest text within kShortGridShare of a step of the point.
    bool shortTexts = false;

    std::size_t size() const { return count; }
    // The text of point i by the program's double-to-text conversion:
    // from + (to − from)·i/(count − 1), the last point exactly `to`; with
    // shortTexts, a point between the ends as the shortest text within
    // kShortGridShare·(to − from)/(count − 1) of that (11333.3333333333 of a
    // sweep of 10000 to 30000 in 16 points is 11333). Either way the text is
    // the point: its shot runs on it.
    std::string textAt(std::size_t i) const;
};

// How far a short text may lie from its point, as a share of the step.
inline constexpr double kShortGridShare = 1e-3;

// An axis whose every point can be computed. Throws RuntimeError (Overflow)
// naming the parameter when a point's value goes beyond a double.
SweepAxis sweepAxis(std::size_t param, double from, double to, std::size_t count);

// The outcome of one point: its figures' texts (those made before an error)
// and the error, if any.
struct SweepPoint {
    std::vector<std::string> variedTexts; // one per axis
    std::vector<std::string> figures;
    std::optional<RuntimeError> error;
    std::optional<CheckQuantities> checks; // when the sweep checks its points and the shot ran to its end
};

// A sweep as CSV, one row per point: a column per varied parameter, named as
// its command-line option ("capacitance"), then one per figure by its name
// ("exitVelocity"), then "error" with the name of the kind of the point's
// error ("overflow"), if any. The header line and a point's line, each with
// its line end.
// A sweep that checks its points (checks given) has a column for each of the
// design checks' quantities after those, by its name ("actionIntegral"), in
// the order of checkQuantityTable: the heatings only where their conductor's
// area and material are stated. A point without checks (one that failed) has
// them empty.
std::string sweepCsvHeader(const std::vector<SweepAxis>& axes, const DesignRatings* checks = nullptr);
std::string sweepCsvRow(const SweepPoint& point, const DesignRatings* checks = nullptr);

// The design checks' quantities a sweep with these ratings has columns for,
// by their place in checkQuantityTable.
std::vector<std::size_t> sweepCheckColumns(const DesignRatings& ratings);

// How many points a thread takes at once at most: their shots run side by
// side in the lanes of simulateDischarges.
inline constexpr std::size_t kSweepBatch = 32;

// How many points each thread may have done, or in hand, ahead of the point
// handed on: what a sweep holds at once, whatever its size and however slowly
// its points are taken. Two batches: one being run while the other waits.
inline constexpr std::size_t kSweepPointsPerThread = 2 * kSweepBatch;

// What a sweep did: the points it handed to onPoint, and whether *cancel
// stopped it before its last point.
struct SweepResult {
    std::size_t points = 0;
    bool cancelled = false;
};

// Runs a shot for every point of the grid of the axes over the base texts,
// on `threads` threads (at least one), the points of each thread's part of
// the grid side by side in the lanes (runBatch, studies/batch.h). The grid is in row order: the last
// axis varies fastest. onPoint receives the points in grid order, on the
// calling thread, as soon as each and all before it are done; keepGoing is
// asked after each point (done, total) and stops the sweep when it says no.
// Setting *cancel (from any thread) stops the sweep too, the shots in
// progress included, within a fraction of a second: it returns the points it
// handed on, marked cancelled, and never throws for it. Whatever stops it,
// runSweep returns only when no shot of it is running any more; an exception
// from onPoint or keepGoing stops it and is passed on.
SweepResult runSweep(const ParamTexts& base, const std::vector<SweepAxis>& axes, unsigned threads,
              const std::function<void(std::size_t index, const SweepPoint& point)>& onPoint,
              const std::function<bool(std::size_t done, std::size_t total)>& keepGoing = {},
              const std::atomic<bool>* cancel = nullptr, const ModelChoice& model = {},
              const DesignRatings* checks = nullptr);

// A contiguous part of a sweep's grid: the points first to end − 1, by their
// place in grid order.
struct SweepRange {
    std::size_t first = 0;
    std::size_t end = 0;
};

// The points of the grid of the axes.
std::size_t sweepPointCount(const std::vector<SweepAxis>& axes);

// Part `part` (1 to parts) of a grid of total points split into `parts`
// contiguous parts as even as can be: points ⌊(part − 1)·total/parts⌋ to
// ⌊part·total/parts⌋ − 1. The parts in order make the whole grid, each point
// once; a part may be empty when there are more parts than points.
SweepRange sweepShard(std::size_t total, std::size_t part, std::size_t parts);

// With checks given, each point that ran to its end carries its design
// checks' quantities, its conductors' heating by those ratings.
// runSweep over the points of the range only: onPoint gets each point's place
// in the whole grid, keepGoing counts within the range.
SweepResult runSweep(const ParamTexts& base, const std::vector<SweepAxis>& axes, SweepRange range, unsigned threads,
              const std::function<void(std::size_t index, const SweepPoint& point)>& onPoint,
              const std::function<bool(std::size_t done, std::size_t total)>& keepGoing = {},
              const std::atomic<bool>* cancel = nullptr, const ModelChoice& model = {},
              const DesignRatings* checks = nullptr);

} // namespace quarvel
