// How good the optimiser's answers are: on a few landscapes of two and three
// varied parameters with active limits, its answer against the best feasible
// point of a brute-force grid of 40 points per parameter, the shots it took
// against the grid's, and whether the limits hold when the answer is shot
// again as a plain shot. Counters per landscape and population share:
//   gap_pct     how far the answer falls short of the grid's best, in % of
//               it (negative: better than the grid), worst over the seeds
//   shots_pct   the optimiser's shots in % of the grid's
//   limits_held 1 when every seed's answer met every limit on a plain shot
// The landscapes use a coarser time step (50 ns, 100 ns with three varied
// parameters) so that the grids take minutes, not hours.

#include "core/optimizer.h"
#include "core/shot.h"
#include "core/shot_result.h"
#include "platform/number_text.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace quarvel;

std::size_t paramIndex(std::string_view option)
{
    for (std::size_t i = 0; i < launcherParamTable.size(); ++i) {
        if (launcherParamTable[i].option == option)
            return i;
    }
    return SIZE_MAX;
}

Quantity quantity(std::string_view name)
{
    return *findQuantity(name);
}

struct Landscape {
    const char* name;
    OptimizerSettings settings;
};

// The default launcher with a coarser step: 50 ns for two varied parameters
// (1 600 grid shots), 100 ns for three (64 000).
OptimizerSettings baseSettings(const char* timeStep)
{
    OptimizerSettings settings;
    settings.base = defaultParamTexts();
    settings.base[paramIndex("time-step")] = timeStep;
    return settings;
}

std::vector<Landscape> makeLandscapes()
{
    std::vector<Landscape> all;
    {
        // The fastest shot a bank of at most 1.5 kJ gives within 30 kA.
        OptimizerSettings s = baseSettings("50");
        s.varied = {{paramIndex("charge-voltage"), 100, 500}, {paramIndex("capacitance"), 5000, 60000}};
        s.objective = quantity("exitVelocity");
        s.goal = Goal::Maximize;
        s.limits = {{quantity("stored-energy"), Limit::Sense::AtMost, 1500},
                    {quantity("peakCurrent"), Limit::Sense::AtMost, 30000}};
        s.budget = 80;
        all.push_back({"velocity_2d", s});
    }
    {
        // The smallest bank that reaches 200 m/s on 300 mm rails.
        OptimizerSettings s = baseSettings("50");
        s.varied = {{paramIndex("charge-voltage"), 100, 500}, {paramIndex("capacitance"), 5000, 60000}};
        s.objective = quantity("stored-energy");
        s.goal = Goal::Minimize;
        s.limits = {{quantity("exitVelocity"), Limit::Sense::AtLeast, 200}};
        s.budget = 80;
        all.push_back({"energy_2d", s});
    }
    {
        // The same with the rail length free as well.
        OptimizerSettings s = baseSettings("100");
        s.varied = {{paramIndex("charge-voltage"), 100, 500},
                    {paramIndex("capacitance"), 5000, 60000},
                    {paramIndex("rail-length"), 100, 600}};
        s.objective = quantity("stored-energy");
        s.goal = Goal::Minimize;
        s.limits = {{quantity("exitVelocity"), Limit::Sense::AtLeast, 200}};
        s.budget = 400;
        all.push_back({"energy_3d", s});
    }
    {
        // The fastest shot of a bank of at most 1.5 kJ within 30 kA, with the
        // rail length free.
        OptimizerSettings s = baseSettings("100");
        s.varied = {{paramIndex("charge-voltage"), 100, 500},
                    {paramIndex("capacitance"), 5000, 60000},
                    {paramIndex("rail-length"), 100, 600}};
        s.objective = quantity("exitVelocity");
        s.goal = Goal::Maximize;
        s.limits = {{quantity("stored-energy"), Limit::Sense::AtMost, 1500},
                    {quantity("peakCurrent"), Limit::Sense::AtMost, 30000}};
        s.budget = 400;
        all.push_back({"velocity_3d", s});
    }
    return all;
}

const std::vector<Landscape>& landscapes()
{
    static const std::vector<Landscape> all = makeLandscapes();
    return all;
}

constexpr std::size_t kGridPoints = 40;

struct GridBest {
    std::optional<double> objective;
    std::size_t shots = 0;
};

// The best feasible objective of the grid, computed once per landscape.
const GridBest& gridBest(std::size_t landscape)
{
    static std::map<std::size_t, GridBest> cache;
    if (const auto it = cache.find(landscape); it != cache.end())
        return it->second;
    const OptimizerSettings& s = landscapes()[landscape].settings;
    std::vector<ParamTexts> designs;
    std::size_t total = 1;
    for (std::size_t d = 0; d < s.varied.size(); ++d)
        total *= kGridPoints;
    for (std::size_t index = 0; index < total; ++index) {
        ParamTexts texts = s.base;
        std::size_t rest = index;
        for (std::size_t d = s.varied.size(); d-- > 0;) {
            const VariedParam& v = s.varied[d];
            const double u = double(rest % kGridPoints) / double(kGridPoints - 1);
            texts[v.param] = formatShortest(u == 1.0 ? v.to : v.from + (v.to - v.from) * u);
            rest /= kGridPoints;
        }
        designs.push_back(texts);
    }
    std::vector<Quantity> quantities{s.objective};
    for (const Limit& limit : s.limits)
        quantities.push_back(limit.quantity);
    const auto evaluations = evaluateDesigns(designs, quantities, std::max(1u, std::thread::hardware_concurrency()));
    GridBest best;
    best.shots = total;
    for (const Evaluation& e : evaluations) {
        if (e.error || !e.values[0])
            continue;
        bool feasible = true;
        for (std::size_t i = 0; i < s.limits.size(); ++i)
            feasible = feasible && e.values[i + 1] && limitMargin(s.limits[i], *e.values[i + 1]) >= 0.0;
        if (feasible && (!best.objective || (s.goal == Goal::Maximize ? *e.values[0] > *best.objective
                                                                         : *e.values[0] < *best.objective)))
            best.objective = *e.values[0];
    }
    return cache.emplace(landscape, best).first->second;
}

// The answer's limits on a plain shot of its texts.
bool limitsHoldOnPlainShot(const OptimizerSettings& s, const FoundDesign& design)
{
    const ShotRun shot = runShot(design.texts, [](const ShotFigureInfo&, const std::string&) {});
    const ShotResult result = computeShotResult(shot.params, shot.outcome,
                                                {design.texts[paramIndex("charge-voltage")],
                                                 design.texts[paramIndex("capacitance")]},
                                                [](const ShotFigureInfo&, const std::string&) {});
    // Not through the optimiser's own evaluation, which would prove nothing:
    // the figures of the plain shot, the stored energy of its parameters.
    for (const Limit& limit : s.limits) {
        double value = 0.0;
        if (limit.quantity.source == Quantity::Source::StoredEnergy) {
            value = storedEnergy(shot.params);
        } else if (limit.quantity.source == Quantity::Source::Figure) {
            const std::string_view name = shotFigureTable[limit.quantity.index].name;
            if (name == "exitVelocity")
                value = result.exitVelocity;
            else if (name == "peakCurrent" && result.peakCurrent)
                value = *result.peakCurrent;
            else
                return false;
        }
        if (limitMargin(limit, value) < 0.0)
            return false;
    }
    return true;
}

constexpr std::uint64_t kSeeds[] = {1, 2, 3, 4, 5};

// range(0): the landscape; range(1): the population's share of the budget, %.
void BM_OptimizerQuality(benchmark::State& state)
{
    const std::size_t landscape = std::size_t(state.range(0));
    OptimizerSettings s = landscapes()[landscape].settings;
    s.populationShare = double(state.range(1)) / 100.0;
    s.threads = std::max(1u, std::thread::hardware_concurrency());
    const GridBest& grid = gridBest(landscape);
    state.SetLabel(landscapes()[landscape].name);

    double worstGap = -HUGE_VAL;
    double meanGap = 0.0;
    double shots = 0.0;
    bool held = true;
    for (auto _ : state) {
        for (const std::uint64_t seed : kSeeds) {
            s.seed = seed;
            const OptimizerResult result = optimizeDesign(s);
            shots = std::max(shots, double(result.evaluations));
            if (!result.best || !grid.objective) {
                held = false;
                continue;
            }
            const double sign = s.goal == Goal::Maximize ? 1.0 : -1.0;
            const double gap = sign * (*grid.objective - result.best->objective) / std::fabs(*grid.objective) * 100.0;
            worstGap = std::max(worstGap, gap);
            meanGap += gap / double(std::size(kSeeds));
            held = held && limitsHoldOnPlainShot(s, *result.best);
        }
    }
    state.counters["grid_best"] = grid.objective.value_or(NAN);
    state.counters["gap_pct"] = worstGap;
    state.counters["mean_gap_pct"] = meanGap;
    state.counters["shots"] = shots;
    state.counters["shots_pct"] = shots / double(grid.shots) * 100.0;
    state.counters["limits_held"] = held ? 1.0 : 0.0;
}

} // namespace

BENCHMARK(BM_OptimizerQuality)
    ->ArgsProduct({{0, 1, 2, 3}, {20, 40, 70, 100}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
