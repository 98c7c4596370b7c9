#pragma once

// The design optimiser: the best design within a box of parameter values,
// for one quantity of the shot to make as large or as small as can be, with
// limits on other quantities that the design must meet.
//
// The search works on the varied parameters scaled to the unit box. It first
// spreads a seeded Latin-hypercube population over the whole box, then
// refines the best distinct feasible points of it with NLopt's COBYLA, the
// limits as inequality constraints scaled by their values, and while budget
// is left refines again from the best points not yet started from, with
// smaller steps. (Measured against brute-force grids in
// bench/optimizer_bench.cpp: NLopt's ISRES or DIRECT-L alone, or the
// population alone, came 4 to 32 % short where this met or beat the grids.)
// Every design the search asks for is evaluated through evaluateDesigns, a
// batch at a time, its shots run by the studies' one batch evaluator
// (studies/batch.h: side by side in the discharge's lanes, spread over
// threads), without changing the answer: the same settings and seed give the
// same answer whatever the number of threads. The local refinements ask in
// lockstep (studies/lockstep.h), so that their requests make one batch.

#include "core/checks/design_checks.h"
#include "core/continuous/continuous.h"
#include "core/discharge.h"
#include "core/launcher_params.h"
#include "core/quantity.h"
#include "platform/runtime_error.h"
#include "studies/search_status.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// What one shot gave: its quantities in the order asked for (unset where the
// shot leaves a figure unset), or the run-time error that ended it, or that it
// was cancelled.
struct Evaluation {
    std::vector<std::optional<double>> values;
    std::optional<RuntimeError> error;
    bool cancelled = false;
};

// Runs the shot of each design's thirteen texts and takes the quantities
// from it (runBatch and runInParts of studies/batch.h: the shots side by side
// in the discharge's lanes, spread over `threads` threads but never in parts
// smaller than a vector of lanes); the evaluations come back in the designs'
// order and do not depend on the threads. Setting *cancel stops the shots in
// progress within a fraction of a second and marks the rest cancelled.
// A shot that needs more than passLimit passes ends in its RunLimit error.
// The design checks' quantities are computed with the ratings given (a
// heating is unset where its conductor's area or material is not stated).
std::vector<Evaluation> evaluateDesigns(const std::vector<ParamTexts>& designs, const std::vector<Quantity>& quantities,
                                        unsigned threads, const std::atomic<bool>* cancel = nullptr,
                                        std::uint64_t passLimit = kDischargePassLimit, const ModelChoice& model = {},
                                        const DesignRatings& ratings = {});

// A varied parameter and its box, in its display unit, from < to.
struct VariedParam {
    std::size_t param = 0; // its place in launcherParamTable
    double from = 0.0;
    double to = 0.0;
};

struct OptimizerSettings {
    ParamTexts base;                  // the texts of the parameters not varied
    std::vector<VariedParam> varied;  // at least one
    Quantity objective;
    Goal goal = Goal::Maximize;
    std::vector<Limit> limits;
    std::size_t budget = kDefaultBudget; // shots at most
    std::uint64_t seed = 1;
    unsigned threads = 1;
    // The part of the budget spent on the population over the whole box; the
    // rest refines its best points.
    double populationShare = kDefaultPopulationShare;
    // A shot of the search may run this many times the passes of the base
    // design's shot (at the box's finest time step, where the step varies);
    // one past it fails. The corners of a box can make shots that would
    // otherwise run to the discharge's own limit.
    std::uint64_t passFactor = kDefaultPassFactor;
    // The model the shots are solved in.
    ModelChoice model;
    // The builder's ratings: the conductors whose heating the checks'
    // quantities give (armatureHeating, railHeating). They limit nothing by
    // themselves; a limit on a check's quantity does.
    DesignRatings ratings;

    static constexpr double kDefaultPopulationShare = 0.4;
    static constexpr std::uint64_t kDefaultPassFactor = 100;

    static constexpr std::size_t kDefaultBudget = 200;
};

// Each stated rating as a limit (optimize --respect-ratings, 遵守额定值), in the order of
// ratingTable, its quantity at most the rating: a conductor's heating (its
// area and material stated) at most the rise that melts it from 20 °C, the
// bank's and the switch's peaks on the peak current, the switch's I²t and
// di/dt on the capacitor phase's action integral and current rate, the
// diode's on the diode phase's, the reversal on the capacitor's.
std::vector<Limit> ratingLimits(const DesignRatings& ratings);

// The smallest budget the search runs with: a population to start from.
inline constexpr std::size_t kMinOptimizerBudget = 10;

// A feasible design the search found.
struct FoundDesign {
    ParamTexts texts;                 // all thirteen, the varied ones as formatShortest of their values
    std::vector<double> values;       // the varied parameters' values, display units
    double objective = 0.0;
    std::vector<double> limitValues;  // the limited quantities, in the order of the limits
    std::size_t evaluation = 0;       // the shot that found it, from 1
};

struct OptimizerResult {
    std::optional<FoundDesign> best;
    std::vector<FoundDesign> leaders;  // the best few distinct feasible designs, best first
    std::size_t evaluations = 0;       // shots run
    std::size_t failedShots = 0;       // shots that ended in a run-time error
    std::optional<RuntimeError> firstError;
    std::vector<std::size_t> unmetLimits; // limits that no shot met, by their place in the limits
    std::uint64_t passBudget = 0;      // the passes a shot could run
    // How the search ended: cancelled; failed where NLopt gave up a
    // refinement (the first's reason); at its budget where the shots ran
    // out; converged where every refinement met its tolerance first.
    SearchStatus search;
    bool cancelled = false;
};

// How many distinct designs leaders keeps.
inline constexpr std::size_t kOptimizerLeaders = 8;

// Told after each batch of shots: the shots run so far and the best feasible
// objective so far, if any.
using OptimizerProgress = std::function<void(std::size_t evaluations, std::optional<double> bestObjective)>;

// Whether a parameter has a physical sign, which no launcher's has the other
// way: the inductance gradient, the mass, the three resistances, the two
// inductances, the capacitance, the rail length and the diode drop are never
// negative. (The charge voltage's sign is the bank's polarity and the initial
// velocity's a direction; the time step is no part of a design.) A search
// over a box that reaches below 0 may well find its answer there.
bool cannotBeNegative(std::size_t param);

// The varied parameters of a found design that are negative though they
// cannot be, by their place in launcherParamTable.
std::vector<std::size_t> negativeParams(const FoundDesign& design, const std::vector<VariedParam>& varied);

// What to tell of a found design with such parameters ("最佳设计中“电容（uF）”
// 为 -11.4：..."); nothing when it has none.
std::optional<std::string> negativeParamsWarning(const FoundDesign& design, const std::vector<VariedParam>& varied);

// Searches the box for the best feasible design. Throws RuntimeError
// (InvalidArgument) for settings it cannot run: no varied parameter, a box
// that is empty or not finite, a budget below kMinOptimizerBudget, and the
// conversion error of a base text that is not a number. A shot that fails
// counts as infeasible. Setting *cancel (from any thread) ends the search
// within a fraction of a second with what it has found, marked cancelled; it
// never throws for that.
OptimizerResult optimizeDesign(const OptimizerSettings& settings, const OptimizerProgress& progress = {},
                               const std::atomic<bool>* cancel = nullptr);

} // namespace quarvel
