// How good the optimiser's answers are: on a few landscapes of two and three
// varied parameters with active limits, its answer against the best feasible
// point of a brute-force grid of 40 points per parameter, the shots it took
// against the grid's, and whether the limits hold when the answer is shot
// again as a plain shot. Counters per landscape and population share:
//   gap_pct     how far the answer falls short of the grid's best, in % of
//               it (negative: better than the grid), worst over the seeds
//   shots_pct   the optimiser's shots in % of the grid's
//   limits_held 1 when every seed's answer met every limit on a plain shot
// beside NLopt's global algorithms alone on the same budgets, and the time a
// cancel takes to end a search.
// The landscapes use a coarser time step (50 ns, 100 ns with three varied
// parameters) so that the grids take minutes, not hours.

#include "studies/batch.h"
#include "studies/optimizer.h"
#include "core/continuous/continuous.h"
#include "core/shot.h"
#include "core/shot_result.h"
#include "platform/number_text.h"

#include <benchmark/benchmark.h>
#include <nlopt.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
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
    std::abort(); // a landscape names a parameter that does not exist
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
    const auto evaluations = evaluateDesigns(designs, quantities, defaultThreads());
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

// The answers of the seeds against the grid's best, as counters. An answer
// missing counts as limits not held.
class Score {
public:
    Score(const OptimizerSettings& settings, const GridBest& grid) : settings_(settings), grid_(grid) {}

    void add(const std::optional<FoundDesign>& best, std::size_t shots)
    {
        shots_ = std::max(shots_, double(shots));
        if (!best || !grid_.objective) {
            held_ = false;
            return;
        }
        const double sign = settings_.goal == Goal::Maximize ? 1.0 : -1.0;
        const double gap = sign * (*grid_.objective - best->objective) / std::fabs(*grid_.objective) * 100.0;
        worstGap_ = std::max(worstGap_, gap);
        meanGap_ += gap / double(std::size(kSeeds));
        held_ = held_ && limitsHoldOnPlainShot(settings_, *best);
    }

    void report(benchmark::State& state) const
    {
        state.counters["grid_best"] = grid_.objective.value_or(NAN);
        state.counters["gap_pct"] = worstGap_;
        state.counters["mean_gap_pct"] = meanGap_;
        state.counters["shots"] = shots_;
        state.counters["shots_pct"] = shots_ / double(grid_.shots) * 100.0;
        state.counters["limits_held"] = held_ ? 1.0 : 0.0;
    }

private:
    const OptimizerSettings& settings_;
    const GridBest& grid_;
    double worstGap_ = -HUGE_VAL;
    double meanGap_ = 0.0;
    double shots_ = 0.0;
    bool held_ = true;
};

// The landscape of range(0) with the budget of range(2) when it is not 0.
OptimizerSettings landscapeSettings(const benchmark::State& state)
{
    OptimizerSettings s = landscapes()[std::size_t(state.range(0))].settings;
    if (state.range(2) != 0)
        s.budget = std::size_t(state.range(2));
    s.threads = defaultThreads();
    return s;
}

// The optimiser. range(0): the landscape; range(1): the population's share
// of the budget, % (100: the population alone, no refinement); range(2): the
// budget, or 0 for the landscape's.
void BM_OptimizerQuality(benchmark::State& state)
{
    const std::size_t landscape = std::size_t(state.range(0));
    OptimizerSettings s = landscapeSettings(state);
    s.populationShare = double(state.range(1)) / 100.0;
    Score score(s, gridBest(landscape));
    state.SetLabel(landscapes()[landscape].name);
    for (auto _ : state) {
        for (const std::uint64_t seed : kSeeds) {
            s.seed = seed;
            const OptimizerResult result = optimizeDesign(s);
            score.add(result.best, result.evaluations);
        }
    }
    score.report(state);
}

// NLopt's global algorithms by themselves, for comparison, on the same
// budget, unit box and scaling: ISRES, which takes the limits as constraints,
// and DIRECT-L, which cannot, with the limits as a penalty. Each asks for one
// design at a time. range(1): 0 ISRES, 1 DIRECT-L.
struct GlobalRun {
    const OptimizerSettings* settings = nullptr;
    std::vector<Quantity> quantities;
    std::optional<FoundDesign> best;
    std::size_t shots = 0;
    double scale = 1.0;
    bool penalty = false;

    std::vector<double> lastX;
    Evaluation last;

    // The evaluation at unit-box point x, remembered as the best when
    // feasible; the constraints at the objective's point take its shot.
    Evaluation at(const double* x)
    {
        const std::vector<double> point(x, x + settings->varied.size());
        if (point == lastX)
            return last;
        lastX = point;
        last = shoot(x);
        return last;
    }

    Evaluation shoot(const double* x)
    {
        ParamTexts texts = settings->base;
        std::vector<double> values;
        for (std::size_t i = 0; i < settings->varied.size(); ++i) {
            const VariedParam& v = settings->varied[i];
            const double value = x[i] >= 1.0 ? v.to : v.from + (v.to - v.from) * std::max(0.0, x[i]);
            values.push_back(value);
            texts[v.param] = formatShortest(value);
        }
        Evaluation e = std::move(evaluateDesigns({texts}, quantities, 1).front());
        ++shots;
        if (e.error || !e.values[0])
            return e;
        bool feasible = true;
        for (std::size_t i = 0; i < settings->limits.size(); ++i)
            feasible = feasible && e.values[i + 1] && limitMargin(settings->limits[i], *e.values[i + 1]) >= 0.0;
        const bool better = !best || (settings->goal == Goal::Maximize ? *e.values[0] > best->objective
                                                                        : *e.values[0] < best->objective);
        if (feasible && better) {
            FoundDesign design;
            design.texts = texts;
            design.values = values;
            design.objective = *e.values[0];
            best = design;
        }
        return e;
    }

    double constraint(const Evaluation& e, std::size_t i) const
    {
        const Limit& limit = settings->limits[i];
        if (e.error || !e.values[i + 1])
            return 1.0;
        return -limitMargin(limit, *e.values[i + 1]) / std::fabs(limit.value);
    }

    static double objective(unsigned, const double* x, double*, void* data)
    {
        auto& run = *static_cast<GlobalRun*>(data);
        const Evaluation e = run.at(x);
        if (e.error || !e.values[0])
            return 10.0;
        double f = *e.values[0] / run.scale * (run.settings->goal == Goal::Maximize ? -1.0 : 1.0);
        if (run.penalty) {
            for (std::size_t i = 0; i < run.settings->limits.size(); ++i)
                f += 100.0 * std::max(0.0, run.constraint(e, i));
        }
        return f;
    }

    static void constraints(unsigned m, double* result, unsigned, const double* x, double*, void* data)
    {
        auto& run = *static_cast<GlobalRun*>(data);
        const Evaluation e = run.at(x);
        for (unsigned i = 0; i < m; ++i)
            result[i] = run.constraint(e, i);
    }
};

void BM_NloptGlobalQuality(benchmark::State& state)
{
    const std::size_t landscape = std::size_t(state.range(0));
    const OptimizerSettings s = landscapeSettings(state);
    const GridBest& grid = gridBest(landscape);
    Score score(s, grid);
    const bool isres = state.range(1) == 0;
    std::string label = landscapes()[landscape].name;
    label += isres ? " ISRES" : " DIRECT-L";
    state.SetLabel(label);
    for (auto _ : state) {
        for (const std::uint64_t seed : kSeeds) {
            GlobalRun run;
            run.settings = &s;
            run.quantities.push_back(s.objective);
            for (const Limit& limit : s.limits)
                run.quantities.push_back(limit.quantity);
            run.scale = std::fabs(grid.objective.value_or(1.0));
            run.penalty = !isres;
            const unsigned n = unsigned(s.varied.size());
            nlopt_srand(seed);
            nlopt_opt opt = nlopt_create(isres ? NLOPT_GN_ISRES : NLOPT_GN_DIRECT_L, n);
            nlopt_set_lower_bounds1(opt, 0.0);
            nlopt_set_upper_bounds1(opt, 1.0);
            nlopt_set_min_objective(opt, &GlobalRun::objective, &run);
            if (isres && !s.limits.empty()) {
                const std::vector<double> tolerances(s.limits.size(), 0.0);
                nlopt_add_inequality_mconstraint(opt, unsigned(s.limits.size()), &GlobalRun::constraints, &run,
                                                 tolerances.data());
            }
            nlopt_set_maxeval(opt, int(s.budget));
            std::vector<double> x(n, 0.5);
            double value = 0.0;
            nlopt_optimize(opt, x.data(), &value);
            nlopt_destroy(opt);
            score.add(run.best, std::min(run.shots, s.budget));
        }
    }
    score.report(state);
}

// From setting the cancel flag to optimizeDesign's return, in the middle of
// shots that would otherwise run to their bound of 10^8 passes (range(0) 1,
// a heavily damped circuit at a 0.1 ns step) or of ordinary shots (0).
void BM_OptimizerCancelLatency(benchmark::State& state)
{
    OptimizerSettings s = landscapes()[0].settings;
    s.threads = 2;
    const std::vector<std::pair<std::string, std::string>> changes =
        state.range(0) ? std::vector<std::pair<std::string, std::string>>{{"inductance-gradient", "0"},
                                                                          {"initial-resistance", "10000"},
                                                                          {"max-resistance", "10000"},
                                                                          {"time-step", "0.1"}}
                       : std::vector<std::pair<std::string, std::string>>{{"time-step", "10"}};
    for (const auto& [option, text] : changes)
        s.base[paramIndex(option)] = text;
    for (auto _ : state) {
        std::atomic<bool> cancel{false};
        std::chrono::steady_clock::time_point cancelledAt;
        std::jthread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            cancelledAt = std::chrono::steady_clock::now();
            cancel = true;
        });
        const OptimizerResult result = optimizeDesign(s, {}, &cancel);
        const auto returned = std::chrono::steady_clock::now();
        canceller.join();
        if (!result.cancelled)
            state.SkipWithError("the search ended before the cancel");
        state.SetIterationTime(std::chrono::duration<double>(returned - cancelledAt).count());
    }
}

// One search in each model: the fastest shot of a bank of at most 1.5 kJ
// within 30 kA over the charge voltage and the capacitance, the default
// launcher (10 ns step for the scheme), a budget of 400 shots, on the
// default threads. range(0): 0 the scheme, 1 the continuous model at its
// default tolerance. The process's CPU time is what the two are compared by;
// counters: the answer's exit velocity and the shots taken. Measured (medians
// of three, two shared cores): the scheme 3.79 s of CPU, the continuous model
// 0.017 s, each 400 shots, the answers 88.25 m/s both.
void BM_OptimizeInModel(benchmark::State& state)
{
    OptimizerSettings s;
    s.base = defaultParamTexts();
    s.varied = {{paramIndex("charge-voltage"), 100, 500}, {paramIndex("capacitance"), 5000, 60000}};
    s.objective = quantity("exitVelocity");
    s.goal = Goal::Maximize;
    s.limits = {{quantity("stored-energy"), Limit::Sense::AtMost, 1500},
                {quantity("peakCurrent"), Limit::Sense::AtMost, 30000}};
    s.budget = 400;
    s.threads = defaultThreads();
    s.seed = 1;
    s.model = state.range(0) == 0 ? ModelChoice{} : ModelChoice{ModelKind::Continuous, kDefaultTolerance};
    state.SetLabel(state.range(0) == 0 ? "scheme" : "continuous");
    OptimizerResult result;
    for (auto _ : state)
        result = optimizeDesign(s);
    state.counters["best"] = result.best ? result.best->objective : NAN;
    state.counters["shots"] = double(result.evaluations);
}

} // namespace

BENCHMARK(BM_OptimizeInModel)->Arg(0)->Arg(1)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OptimizerCancelLatency)->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OptimizerQuality)
    ->ArgsProduct({{0, 1, 2, 3}, {20, 40, 70, 100}, {0}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
// Smaller budgets: half and a quarter of each landscape's.
BENCHMARK(BM_OptimizerQuality)
    ->Args({0, 40, 40})->Args({0, 40, 20})->Args({1, 40, 40})->Args({1, 40, 20})
    ->Args({2, 40, 200})->Args({2, 40, 100})->Args({3, 40, 200})->Args({3, 40, 100})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_NloptGlobalQuality)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
