#include "studies/optimizer.h"

#include "studies/batch.h"
#include "studies/cancel_watch.h"
#include "studies/lockstep.h"
#include "core/discharge.h"
#include "core/energy_ledger.h"
#include "core/shot_result.h"
#include "platform/number_text.h"

#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <type_traits>
#include <utility>

namespace quarvel {

// ---------------------------------------------------------------- evaluation

namespace {

// The quantities of a shot that ran to its end, from its figures as runShot
// made them, its ledger and its design checks (each only when asked for).
// Throws RuntimeError where a ledger line fails.
std::vector<std::optional<double>> quantitiesOf(const std::vector<Quantity>& quantities, const BatchShot& shot,
                                                const DesignRatings& ratings)
{
    const auto needs = [&quantities](Quantity::Source source) {
        return std::any_of(quantities.begin(), quantities.end(),
                           [source](const Quantity& q) { return q.source == source; });
    };
    const std::optional<EnergyLedger> ledger =
        needs(Quantity::Source::Ledger) ? std::optional(energyLedger(shot.params, *shot.outcome)) : std::nullopt;
    const std::optional<CheckQuantities> checks =
        needs(Quantity::Source::Check) ? std::optional(checkQuantities(shot.params, *shot.outcome, ratings))
                                       : std::nullopt;
    std::vector<std::optional<double>> values;
    for (const Quantity& quantity : quantities)
        values.push_back(quantityValue(quantity, shot.params, *shot.result, ledger, checks));
    return values;
}

} // namespace

std::vector<Evaluation> evaluateDesigns(const std::vector<ParamTexts>& designs, const std::vector<Quantity>& quantities,
                                        unsigned threads, const std::atomic<bool>* cancel, std::uint64_t passLimit,
                                        const ModelChoice& model, const DesignRatings& ratings)
{
    // Each thread takes a run of designs of its own, a vector of lanes at
    // least: the lanes step them side by side, and every design's evaluation
    // is what it would be alone.
    std::vector<Evaluation> evaluations(designs.size());
    runInParts(designs.size(), threads, laneGroup(), designs.size(), [&](std::size_t first, std::size_t end) {
        CancelWatch watch(cancel);
        runBatch(
            std::span(designs).subspan(first, end - first), watch, passLimit, [&](std::size_t k, BatchShot&& shot) {
            Evaluation& evaluation = evaluations[first + k];
            if (shot.cancelled) {
                evaluation.cancelled = true;
            } else if (shot.error) {
                evaluation.error = std::move(shot.error);
            } else {
                try {
                    evaluation.values = quantitiesOf(quantities, shot, ratings);
                } catch (const RuntimeError& error) {
                    evaluation.error = error;
                }
            }
            },
            model);
        return true;
    });
    return evaluations;
}

// ---------------------------------------------------------------- the search

namespace {

// Designs asked for in one batch while the population is evaluated: a fixed
// number, so that the progress reports do not depend on the threads.
constexpr std::size_t kPopulationBatch = 32;

// Local refinements run side by side, each from a distinct point of the
// population at least kStartSeparation apart (in the unit box, largest
// coordinate difference): as many as the budget left gives kShotsPerStart
// shots per dimension and one, at most kLocalStarts. Fewer and longer
// refinements came closer to the best on the benchmark's landscapes than
// more and shorter ones. A later round never starts within
// kRestartSeparation of an earlier start, and starts with steps a quarter of
// the round before's, down to kSmallestStep.
constexpr std::size_t kLocalStarts = 4;
constexpr std::size_t kShotsPerStart = 10;
constexpr double kStartSeparation = 0.15;
constexpr double kRestartSeparation = 1e-3;
constexpr double kSmallestStep = 1e-3;

// Designs of the leaders list differ by at least this much.
constexpr double kLeaderSeparation = 0.01;

// COBYLA stops when its steps fall below this, in the unit box.
constexpr double kLocalTolerance = 1e-5;

// A point of the unit box, one coordinate per varied parameter.
using Point = std::vector<double>;

double separation(const Point& a, const Point& b)
{
    double largest = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::fabs(a[i] - b[i]));
    return largest;
}

// A uniform double in [0, 1) from the generator's 53 high bits, the same on
// every platform (the standard distributions are not).
double uniform(std::mt19937_64& random)
{
    return double(random() >> 11) * 0x1.0p-53;
}

// A Latin hypercube of count points: in every coordinate, one point in each
// of count equal strata, at a random place within it.
std::vector<Point> latinHypercube(std::size_t count, std::size_t dimensions, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::vector<Point> points(count, Point(dimensions));
    std::vector<std::size_t> strata(count);
    for (std::size_t d = 0; d < dimensions; ++d) {
        for (std::size_t i = 0; i < count; ++i)
            strata[i] = i;
        for (std::size_t i = count; i > 1; --i)
            std::swap(strata[i - 1], strata[random() % i]);
        for (std::size_t i = 0; i < count; ++i)
            points[i][d] = (double(strata[i]) + uniform(random)) / double(count);
    }
    return points;
}

// One evaluated design of the search.
struct Record {
    Point point;
    ParamTexts texts;
    std::vector<double> values; // the varied parameters', display units
    Evaluation evaluation;      // the objective, then the limited quantities
    std::size_t number = 0;     // from 1, in the order run
    bool feasible = false;
};

class Search {
public:
    Search(const OptimizerSettings& settings, const OptimizerProgress& progress, const std::atomic<bool>* cancel)
        : settings_(settings), progress_(progress), cancel_(cancel)
    {
        quantities_.push_back(settings.objective);
        for (const Limit& limit : settings.limits)
            quantities_.push_back(limit.quantity);
    }

    // Evaluates the points not evaluated before, in order, while the budget
    // lasts; returns each point's record, or none for a point beyond the
    // budget or cancelled.
    std::vector<std::optional<std::size_t>> evaluate(const std::vector<Point>& points);

    bool stopped() const { return cancelled() || records_.size() >= settings_.budget; }
    bool cancelled() const { return cancelled_ || (cancel_ && *cancel_); }
    std::size_t remaining() const { return settings_.budget - std::min(settings_.budget, records_.size()); }

    const std::vector<Record>& records() const { return records_; }
    const OptimizerSettings& settings() const { return settings_; }

    // Whether record a is better than record b: feasible before infeasible,
    // then the better objective, then the smaller violation; earlier on ties.
    bool better(const Record& a, const Record& b) const;
    // How far a record is from meeting its limits, scaled by their values;
    // a failed shot is the furthest.
    double violation(const Record& record) const;
    // The objective to minimise, scaled: +value/scale or −value/scale.
    double scaledObjective(const Record& record) const;
    // The limits as constraints c ≤ 0, each scaled by its value.
    std::vector<double> scaledConstraints(const Record& record) const;

    void setPassLimit(std::uint64_t limit) { passLimit_ = limit; }
    void setObjectiveScale(double scale) { objectiveScale_ = scale; }
    void setFailedObjective(double value) { failedObjective_ = value; }
    // A refinement that NLopt gave up (its result code); the first is kept.
    void noteFailure(int nloptResult)
    {
        if (!failure_)
            failure_ = nloptResult;
    }

    OptimizerResult result() const;

private:
    Record makeRecord(const Point& point) const;
    std::vector<std::string> key(const ParamTexts& texts) const;
    void report() const;

    const OptimizerSettings& settings_;
    const OptimizerProgress& progress_;
    const std::atomic<bool>* cancel_;
    std::vector<Quantity> quantities_;
    std::vector<Record> records_;
    std::map<std::vector<std::string>, std::size_t> byTexts_;
    std::optional<std::size_t> best_;
    bool cancelled_ = false;
    double objectiveScale_ = 1.0;
    double failedObjective_ = 1.0;
    std::uint64_t passLimit_ = kDischargePassLimit;
    std::optional<int> failure_;
};

Record Search::makeRecord(const Point& point) const
{
    Record record;
    record.texts = settings_.base;
    for (std::size_t i = 0; i < settings_.varied.size(); ++i) {
        const VariedParam& varied = settings_.varied[i];
        const double u = std::clamp(point[i], 0.0, 1.0);
        record.point.push_back(u);
        const double value = u == 1.0 ? varied.to : varied.from + (varied.to - varied.from) * u;
        record.values.push_back(value);
        record.texts[varied.param] = formatShortest(value);
    }
    return record;
}

std::vector<std::string> Search::key(const ParamTexts& texts) const
{
    std::vector<std::string> key;
    for (const VariedParam& varied : settings_.varied)
        key.push_back(texts[varied.param]);
    return key;
}

std::vector<std::optional<std::size_t>> Search::evaluate(const std::vector<Point>& points)
{
    std::vector<std::optional<std::size_t>> found(points.size());
    std::vector<Record> fresh;
    std::vector<std::size_t> freshOf(points.size(), SIZE_MAX);
    std::map<std::vector<std::string>, std::size_t> freshByTexts;
    for (std::size_t i = 0; i < points.size(); ++i) {
        Record record = makeRecord(points[i]);
        const auto texts = key(record.texts);
        if (const auto it = byTexts_.find(texts); it != byTexts_.end()) {
            found[i] = it->second;
        } else if (const auto it = freshByTexts.find(texts); it != freshByTexts.end()) {
            freshOf[i] = it->second;
        } else if (records_.size() + fresh.size() < settings_.budget) {
            freshOf[i] = fresh.size();
            freshByTexts.emplace(texts, fresh.size());
            fresh.push_back(std::move(record));
        }
    }
    if (fresh.empty() || cancelled())
        return found;

    std::vector<ParamTexts> designs;
    for (const Record& record : fresh)
        designs.push_back(record.texts);
    std::vector<Evaluation> evaluations = evaluateDesigns(designs, quantities_, settings_.threads, cancel_, passLimit_,
                                                             settings_.model, settings_.ratings);

    const std::size_t first = records_.size();
    for (std::size_t f = 0; f < fresh.size(); ++f) {
        if (evaluations[f].cancelled) {
            cancelled_ = true;
            break;
        }
        Record& record = fresh[f];
        record.evaluation = std::move(evaluations[f]);
        record.number = records_.size() + 1;
        record.feasible = violation(record) == 0.0;
        byTexts_.emplace(key(record.texts), records_.size());
        records_.push_back(std::move(record));
        if (records_.back().feasible && (!best_ || better(records_.back(), records_[*best_])))
            best_ = records_.size() - 1;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (freshOf[i] != SIZE_MAX && first + freshOf[i] < records_.size())
            found[i] = first + freshOf[i];
    }
    report();
    return found;
}

void Search::report() const
{
    if (!progress_)
        return;
    std::optional<double> bestObjective;
    if (best_)
        bestObjective = *records_[*best_].evaluation.values[0];
    progress_(records_.size(), bestObjective);
}

double Search::violation(const Record& record) const
{
    const Evaluation& evaluation = record.evaluation;
    if (evaluation.error || evaluation.values.empty() || !evaluation.values[0])
        return HUGE_VAL;
    double total = 0.0;
    for (std::size_t i = 0; i < settings_.limits.size(); ++i) {
        const std::optional<double>& value = evaluation.values[i + 1];
        if (!value)
            return HUGE_VAL;
        const Limit& limit = settings_.limits[i];
        const double margin = limitMargin(limit, *value);
        if (margin < 0.0)
            total += -margin / (limit.value == 0.0 ? 1.0 : std::fabs(limit.value));
    }
    return total;
}

bool Search::better(const Record& a, const Record& b) const
{
    if (a.feasible != b.feasible)
        return a.feasible;
    if (a.feasible) {
        const double x = *a.evaluation.values[0];
        const double y = *b.evaluation.values[0];
        if (x != y)
            return settings_.goal == Goal::Maximize ? x > y : x < y;
        return a.number < b.number;
    }
    const double va = violation(a);
    const double vb = violation(b);
    if (va != vb)
        return va < vb;
    return a.number < b.number;
}

double Search::scaledObjective(const Record& record) const
{
    const Evaluation& evaluation = record.evaluation;
    if (evaluation.error || !evaluation.values[0])
        return failedObjective_;
    const double value = *evaluation.values[0] / objectiveScale_;
    return settings_.goal == Goal::Maximize ? -value : value;
}

std::vector<double> Search::scaledConstraints(const Record& record) const
{
    std::vector<double> constraints;
    const Evaluation& evaluation = record.evaluation;
    for (std::size_t i = 0; i < settings_.limits.size(); ++i) {
        const Limit& limit = settings_.limits[i];
        if (evaluation.error || !evaluation.values[i + 1]) {
            constraints.push_back(1.0);
            continue;
        }
        const double scale = limit.value == 0.0 ? 1.0 : std::fabs(limit.value);
        constraints.push_back(-limitMargin(limit, *evaluation.values[i + 1]) / scale);
    }
    return constraints;
}

FoundDesign foundDesign(const Record& record)
{
    FoundDesign design;
    design.texts = record.texts;
    design.values = record.values;
    design.objective = *record.evaluation.values[0];
    for (std::size_t i = 1; i < record.evaluation.values.size(); ++i)
        design.limitValues.push_back(*record.evaluation.values[i]);
    design.evaluation = record.number;
    return design;
}

OptimizerResult Search::result() const
{
    OptimizerResult result;
    result.evaluations = records_.size();
    result.passBudget = passLimit_;
    result.cancelled = cancelled();
    // Cancelled; else a refinement NLopt gave up; else the budget spent; else
    // every refinement converged (or none was left to start).
    if (result.cancelled)
        result.search = {SearchStatus::End::Cancelled, NLOPT_FORCED_STOP};
    else if (failure_)
        result.search = {SearchStatus::End::Failed, *failure_};
    else if (records_.size() >= settings_.budget)
        result.search = {SearchStatus::End::Budget, NLOPT_MAXEVAL_REACHED};
    std::vector<const Record*> feasible;
    std::vector<bool> met(settings_.limits.size(), false);
    for (const Record& record : records_) {
        if (record.evaluation.error) {
            ++result.failedShots;
            if (!result.firstError)
                result.firstError = record.evaluation.error;
            continue;
        }
        for (std::size_t i = 0; i < settings_.limits.size(); ++i) {
            const std::optional<double>& value = record.evaluation.values[i + 1];
            if (value && limitMargin(settings_.limits[i], *value) >= 0.0)
                met[i] = true;
        }
        if (record.feasible)
            feasible.push_back(&record);
    }
    for (std::size_t i = 0; i < met.size(); ++i) {
        if (!met[i])
            result.unmetLimits.push_back(i);
    }
    std::sort(feasible.begin(), feasible.end(), [this](const Record* a, const Record* b) { return better(*a, *b); });
    std::vector<const Record*> chosen;
    for (const Record* record : feasible) {
        if (chosen.size() == kOptimizerLeaders)
            break;
        if (std::all_of(chosen.begin(), chosen.end(), [record](const Record* earlier) {
                return separation(earlier->point, record->point) >= kLeaderSeparation;
            }))
            chosen.push_back(record);
    }
    for (const Record* record : chosen)
        result.leaders.push_back(foundDesign(*record));
    if (!result.leaders.empty())
        result.best = result.leaders.front();
    return result;
}

// ------------------------------------------------------- local refinements

// One COBYLA run, as NLopt calls it back.
struct LocalRun {
    Lockstep* lockstep = nullptr;
    std::size_t index = 0;
    nlopt_opt opt = nullptr;
    nlopt_result status = NLOPT_SUCCESS; // how its nlopt_optimize ended
    Point lastX;
    Lockstep::Answer last;
    bool hasLast = false;

    const Lockstep::Answer& at(const double* x, unsigned n)
    {
        const Point point(x, x + n);
        if (!hasLast || point != lastX) {
            last = lockstep->ask(index, point);
            lastX = point;
            hasLast = true;
        }
        // opt is the run's own, never null, so the stop is always taken; were
        // it refused, the run would go on to converge on the stop answers,
        // without a shot, and end all the same.
        if (last.stop)
            (void)nlopt_force_stop(opt);
        return last;
    }
};

double localObjective(unsigned n, const double* x, double*, void* data)
{
    return static_cast<LocalRun*>(data)->at(x, n).objective;
}

void localConstraints(unsigned m, double* result, unsigned n, const double* x, double*, void* data)
{
    const Lockstep::Answer& answer = static_cast<LocalRun*>(data)->at(x, n);
    for (unsigned i = 0; i < m; ++i)
        result[i] = answer.constraints[i];
}

// Up to count records to refine: the best, then each next best that is far
// enough from those chosen; none where a refinement started before.
std::vector<std::size_t> localStarts(const Search& search, std::size_t count, const std::vector<Point>& used)
{
    std::vector<std::size_t> order(search.records().size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto& records = search.records();
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return search.better(records[a], records[b]); });
    std::vector<std::size_t> starts;
    for (const std::size_t i : order) {
        if (starts.size() == count)
            break;
        if (search.violation(records[i]) == HUGE_VAL)
            continue;
        if (std::any_of(used.begin(), used.end(),
                        [&](const Point& p) { return separation(p, records[i].point) < kRestartSeparation; }))
            continue;
        if (std::all_of(starts.begin(), starts.end(), [&](std::size_t s) {
                return separation(records[s].point, records[i].point) >= kStartSeparation;
            }))
            starts.push_back(i);
    }
    return starts;
}

// An NLopt setting of a refinement that NLopt refused.
void checkCobyla(nlopt_result result, const char* what)
{
    if (result < 0)
        throw RuntimeError(ErrorKind::InvalidArgument,
                           std::string("优化的局部寻优无法设置") + what + "（" + nloptResultName(result) + "）");
}

struct CobylaDeleter {
    void operator()(nlopt_opt opt) const { nlopt_destroy(opt); }
};
using Cobyla = std::unique_ptr<std::remove_pointer_t<nlopt_opt>, CobylaDeleter>;

// A COBYLA over the unit box for a run, the limits as one vector of constraints.
Cobyla makeCobyla(LocalRun& run, std::size_t dimensions, std::size_t constraints, double initialStep)
{
    Cobyla opt(nlopt_create(NLOPT_LN_COBYLA, unsigned(dimensions)));
    if (!opt)
        throw RuntimeError(ErrorKind::InvalidArgument, "优化的局部寻优无法创建（NLopt）");
    checkCobyla(nlopt_set_lower_bounds1(opt.get(), 0.0), "下界");
    checkCobyla(nlopt_set_upper_bounds1(opt.get(), 1.0), "上界");
    checkCobyla(nlopt_set_min_objective(opt.get(), localObjective, &run), "目标");
    if (constraints > 0) {
        const std::vector<double> tolerances(constraints, 0.0);
        checkCobyla(nlopt_add_inequality_mconstraint(opt.get(), unsigned(constraints), localConstraints, &run,
                                                     tolerances.data()),
                    "限制");
    }
    checkCobyla(nlopt_set_xtol_abs1(opt.get(), kLocalTolerance), "容差");
    checkCobyla(nlopt_set_initial_step1(opt.get(), initialStep), "初始步长");
    return opt;
}

// What a run is told of the design it asked for: its record's scaled
// objective and constraints, or to stop (beyond the budget, cancelled, or
// after a failure).
Lockstep::Answer answerOf(const Search& search, std::optional<std::size_t> found, bool failed)
{
    Lockstep::Answer answer;
    if (failed || !found || search.cancelled()) {
        answer.stop = true;
        answer.constraints.assign(search.settings().limits.size(), 1.0);
        return answer;
    }
    const Record& record = search.records()[*found];
    answer.objective = search.scaledObjective(record);
    answer.constraints = search.scaledConstraints(record);
    answer.stop = search.stopped();
    return answer;
}

// Runs COBYLA from each start, side by side, until each converges or the
// budget is spent.
void refineLocally(Search& search, const std::vector<std::size_t>& starts, double initialStep)
{
    const std::size_t dimensions = search.settings().varied.size();
    const std::size_t constraints = search.settings().limits.size();
    Lockstep lockstep(starts.size());
    std::vector<LocalRun> runs(starts.size());
    // Every run made before any starts: one NLopt refuses then leaves no
    // thread waiting for answers.
    std::vector<Cobyla> cobylas;
    for (std::size_t r = 0; r < starts.size(); ++r) {
        LocalRun& run = runs[r];
        run.lockstep = &lockstep;
        run.index = r;
        cobylas.push_back(makeCobyla(run, dimensions, constraints, initialStep));
        run.opt = cobylas.back().get();
    }
    std::vector<std::jthread> threads;
    for (std::size_t r = 0; r < starts.size(); ++r) {
        LocalRun& run = runs[r];
        threads.emplace_back([&run, &lockstep, point = search.records()[starts[r]].point]() mutable {
            double value = 0.0;
            run.status = nlopt_optimize(run.opt, point.data(), &value);
            lockstep.finish(run.index);
        });
    }

    // An exception here (from the progress report, say) stops every run
    // before it is passed on: the threads wait for answers until they end.
    std::exception_ptr failure;
    for (auto asking = lockstep.collect(); !asking.empty(); asking = lockstep.collect()) {
        std::vector<std::optional<std::size_t>> found(asking.size());
        if (!failure) {
            try {
                std::vector<Point> points;
                for (const auto& request : asking)
                    points.push_back(request.second);
                found = search.evaluate(points);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        std::vector<std::pair<std::size_t, Lockstep::Answer>> answers;
        for (std::size_t i = 0; i < asking.size(); ++i)
            answers.emplace_back(asking[i].first, answerOf(search, found[i], bool(failure)));
        lockstep.answer(answers);
    }
    threads.clear();
    cobylas.clear();
    if (failure)
        std::rethrow_exception(failure);
    // A run stopped by the search (its budget spent, a cancel) ends in
    // NLOPT_FORCED_STOP; one NLopt gave up of itself is told, the first in
    // the runs' order.
    for (const LocalRun& run : runs) {
        if (searchStatusOf(run.status).end == SearchStatus::End::Failed)
            search.noteFailure(run.status);
    }
}

// The objective's scale for the refinements: the largest magnitude among the
// population's shots that gave it, so that the scaled objective is of order
// one; and the scaled objective a failed shot gets, worse than any seen.
void setScales(Search& search)
{
    double largest = 0.0;
    for (const Record& record : search.records()) {
        if (!record.evaluation.error && record.evaluation.values[0])
            largest = std::max(largest, std::fabs(*record.evaluation.values[0]));
    }
    search.setObjectiveScale(largest > 0.0 ? largest : 1.0);
    double worst = -HUGE_VAL;
    for (const Record& record : search.records()) {
        if (!record.evaluation.error && record.evaluation.values[0])
            worst = std::max(worst, search.scaledObjective(record));
    }
    search.setFailedObjective(worst == -HUGE_VAL ? 1.0 : worst + 1.0);
}

void checkSettings(const OptimizerSettings& settings)
{
    if (settings.varied.empty())
        throw RuntimeError(ErrorKind::InvalidArgument, "没有要优化的参数");
    if (settings.budget < kMinOptimizerBudget)
        throw RuntimeError(ErrorKind::InvalidArgument,
                           "计算次数至少为 " + std::to_string(kMinOptimizerBudget) + "，而不是 " +
                               std::to_string(settings.budget));
    if (settings.passFactor < 1)
        throw RuntimeError(ErrorKind::InvalidArgument, "每次发射的步数限制应当至少为基准设计的 1 倍");
    if (settings.model.continuous())
        refuseBadTolerance(settings.model.tolerance);
    ParamTexts texts = settings.base;
    for (const VariedParam& varied : settings.varied) {
        const std::string label(launcherParamTable[varied.param].label);
        if (!std::isfinite(varied.from) || !std::isfinite(varied.to) || !(varied.from < varied.to) ||
            !std::isfinite(varied.to - varied.from))
            throw RuntimeError(ErrorKind::InvalidArgument, "参数“" + label + "”的范围应当是有限的、起点小于终点，而不是 " +
                                                               formatShortest(varied.from) + " 到 " +
                                                               formatShortest(varied.to))
                .setParam(varied.param, label);
        texts[varied.param] = formatShortest(varied.from);
    }
    // A base text that is not a number fails here, not at every shot.
    (void)launcherParamsFromTexts(textsOf(texts));
}

// The population over the whole box, a batch at a time; its size.
std::size_t evaluatePopulation(Search& search)
{
    const OptimizerSettings& settings = search.settings();
    const std::size_t dimensions = settings.varied.size();
    const std::size_t population = std::max(std::size_t(double(settings.budget) * settings.populationShare),
                                            std::min(settings.budget, 2 * dimensions + 1));
    const std::vector<Point> points = latinHypercube(population, dimensions, settings.seed);
    for (std::size_t first = 0; first < points.size() && !search.stopped(); first += kPopulationBatch) {
        const std::size_t end = std::min(points.size(), first + kPopulationBatch);
        search.evaluate(std::vector<Point>(points.begin() + std::ptrdiff_t(first), points.begin() + std::ptrdiff_t(end)));
    }
    return population;
}

// Refinements from the best distinct points, starting with steps of about
// the population's spacing; while budget is left, again from the best points
// not yet started from (the answers so far among them), with smaller steps.
void refineInRounds(Search& search, std::size_t population)
{
    const std::size_t dimensions = search.settings().varied.size();
    double step = std::clamp(std::pow(double(population), -1.0 / double(dimensions)), 0.02, 0.25);
    std::vector<Point> used;
    while (!search.stopped()) {
        const std::size_t before = search.records().size();
        const std::size_t count =
            std::clamp<std::size_t>(search.remaining() / (kShotsPerStart * (dimensions + 1)), 1, kLocalStarts);
        const std::vector<std::size_t> starts = localStarts(search, count, used);
        if (starts.empty())
            break;
        for (const std::size_t start : starts)
            used.push_back(search.records()[start].point);
        refineLocally(search, starts, step);
        if (search.records().size() == before)
            break;
        step = std::max(step * 0.25, kSmallestStep);
    }
}

// The passes a shot of the search may run: passFactor times the base
// design's, its time step made the box's finest where the step varies; the
// discharge's own limit where the base design does not run. The continuous
// model takes no time step, and its runs have bounds of their own: no factor
// applies there.
std::uint64_t passLimitOf(const OptimizerSettings& settings, const std::atomic<bool>* cancel)
{
    if (settings.model.continuous())
        return kDischargePassLimit;
    ParamTexts texts = settings.base;
    for (const VariedParam& varied : settings.varied) {
        if (launcherParamTable[varied.param].field == &LauncherParams::timeStep && varied.from > 0.0)
            texts[varied.param] = formatShortest(varied.from);
    }
    CancelWatch watch(cancel);
    std::uint64_t passes = 0;
    try {
        const DischargeOutcome outcome = simulateDischarge(launcherParamsFromTexts(textsOf(texts)), kDischargePassLimit, &watch);
        passes = std::max<std::uint64_t>(outcome.capacitorPasses + outcome.diodePasses, 1);
    } catch (const RuntimeError&) {
        return kDischargePassLimit;
    } catch (const RunCancelled&) {
        return kDischargePassLimit;
    }
    return settings.passFactor > kDischargePassLimit / passes ? kDischargePassLimit : passes * settings.passFactor;
}

} // namespace

bool cannotBeNegative(std::size_t param)
{
    static constexpr double LauncherParams::*kSigned[] = {
        &LauncherParams::inductanceGradient, &LauncherParams::projectileMass, &LauncherParams::initialResistance,
        &LauncherParams::capacitorEsr,       &LauncherParams::maxResistance,  &LauncherParams::minInductance,
        &LauncherParams::maxInductance,      &LauncherParams::capacitance,    &LauncherParams::railLength,
        &LauncherParams::diodeDrop};
    return param < launcherParamTable.size() &&
           std::find(std::begin(kSigned), std::end(kSigned), launcherParamTable[param].field) != std::end(kSigned);
}

std::vector<std::size_t> negativeParams(const FoundDesign& design, const std::vector<VariedParam>& varied)
{
    std::vector<std::size_t> negative;
    for (std::size_t i = 0; i < varied.size() && i < design.values.size(); ++i) {
        if (cannotBeNegative(varied[i].param) && design.values[i] < 0.0)
            negative.push_back(varied[i].param);
    }
    return negative;
}

std::optional<std::string> negativeParamsWarning(const FoundDesign& design, const std::vector<VariedParam>& varied)
{
    const std::vector<std::size_t> negative = negativeParams(design, varied);
    if (negative.empty())
        return std::nullopt;
    std::string named;
    for (const std::size_t i : negative)
        named += (named.empty() ? "“" : "、“") + std::string(launcherParamTable[i].label) + "”为 " + design.texts[i];
    return "最佳设计中" + named + "：" +
           (negative.size() > 1 ? "这些参数实际不可能为负，请把它们的范围" : "这个参数实际不可能为负，请把它的范围") +
           "限制在 0 以上再优化";
}

OptimizerResult optimizeDesign(const OptimizerSettings& settings, const OptimizerProgress& progress,
                               const std::atomic<bool>* cancel)
{
    checkSettings(settings);
    Search search(settings, progress, cancel);
    search.setPassLimit(passLimitOf(settings, cancel));
    const std::size_t population = evaluatePopulation(search);
    setScales(search);
    refineInRounds(search, population);
    return search.result();
}

// Each stated rating as a limit (optimize --respect-ratings, 遵守额定值), in the order of
// ratingTable, its quantity at most the rating: a conductor's heating (its
// area and material stated) at most the rise that melts it from 20 °C, the
// bank's and the switch's peaks on the peak current, the switch's I²t and
// di/dt on the capacitor phase's action integral and current rate, the
// diode's on the diode phase's, the reversal on the capacitor's.
std::vector<Limit> ratingLimits(const DesignRatings& ratings)
{
    constexpr double kAmbient = 20.0; // °C, where the checks' heating starts
    std::vector<Limit> limits;
    const auto add = [&limits](std::string_view quantity, double value) {
        limits.push_back({*findQuantity(quantity), Limit::Sense::AtMost, value});
    };
    if (ratings.armatureArea && ratings.armatureMaterial)
        add("armatureHeating", conductor(*ratings.armatureMaterial).meltingPoint - kAmbient);
    if (ratings.railArea && ratings.railMaterial)
        add("railHeating", conductor(*ratings.railMaterial).meltingPoint - kAmbient);
    const std::pair<const std::optional<double>*, std::string_view> rated[] = {
        {&ratings.maxReversal, "reversal"},
        {&ratings.bankPeak, "peakCurrent"},
        {&ratings.switchPeak, "peakCurrent"},
        {&ratings.switchI2t, "capacitorActionIntegral"},
        {&ratings.switchDiDt, "peakCurrentRate"},
        {&ratings.diodePeak, "peakDiodeCurrent"},
        {&ratings.diodeI2t, "diodeActionIntegral"},
    };
    for (const auto& [rating, quantity] : rated) {
        if (*rating)
            add(quantity, **rating);
    }
    return limits;
}

} // namespace quarvel
