/*
 * Checks the optimiser's pieces against plain shots of the same texts: quantity lookup by name,
 * limit margins, evaluation of many designs on threads, and the whole search. Each figure a search
 * weighs must equal what runShot, the shot-result code or the energy ledger give for those texts
 * alone, whatever the thread count. The search tests cover a feasible answer and its leaders,
 * equal answers across thread counts for one seed, an unreachable limit, a box that is partly
 * infeasible, cancellation during shots and from the progress report, and settings refused before
 * any shot.
 */
#include "studies/optimizer.h"

#include "core/energy_ledger.h"
#include "core/shot.h"
#include "core/shot_result.h"
#include "platform/number_text.h"
#include "support/runtime_errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quarvel {
namespace {


// These are positions in the launcher's parameter table, used to pick texts out of a ParamTexts
// and to match an error's param().
const std::size_t kVoltage = launcherParamIndex(&LauncherParams::chargeVoltage);
const std::size_t kCapacitance = launcherParamIndex(&LauncherParams::capacitance);
const std::size_t kTimeStep = launcherParamIndex(&LauncherParams::timeStep);
const std::size_t kMass = launcherParamIndex(&LauncherParams::projectileMass);

// An unknown name records a test failure, but a default Quantity is still returned so the
// surrounding test keeps running rather than dereferencing an empty optional.
Quantity quantity(std::string_view name)
{
    const std::optional<Quantity> found = findQuantity(name);
    EXPECT_TRUE(found) << name;
    return found.value_or(Quantity{});
}

// The figures of a plain shot of the texts, as doubles.
ShotResult plainShot(const ParamTexts& texts, LauncherParams* params = nullptr)
{
    const auto ignore = [](const ShotFigureInfo&, const std::string&) {};
    const ShotRun shot = runShot(texts, ignore);
    // The parameters are copied out only when asked for, for storedEnergy, which works on the
    // parsed parameters rather than the figures.
    if (params)
        *params = shot.params;
    // The figures are derived from the shot's parsed parameters and outcome, with the voltage and
    // capacitance texts passed alongside.
    return computeShotResult(shot.params, shot.outcome, {texts[kVoltage], texts[kCapacitance]}, ignore);
}

// Quick shots: a 100 ns step.
ParamTexts quickTexts()
{
    ParamTexts texts = defaultParamTexts();
    // A coarse step keeps the many shots a search makes quick; every comparison reshoots the same
    // texts, so the step never causes a mismatch.
    texts[kTimeStep] = "100";
    return texts;
}

// The fastest shot of a bank of at most 1 kJ within 25 kA.
OptimizerSettings fastestWithinLimits()
{
    OptimizerSettings settings;
    settings.base = quickTexts();
    // At the box's far corner, ½ · 0.04 F · (500 V)² = 5000 J, so the 1 kJ limit rules out much of
    // the box and the search must respect it.
    settings.varied = {{kVoltage, 100, 500}, {kCapacitance, 5000, 40000}};
    settings.objective = quantity("exitVelocity");
    settings.goal = Goal::Maximize;
    settings.limits = {{quantity("stored-energy"), Limit::Sense::AtMost, 1000},
                       {quantity("peakCurrent"), Limit::Sense::AtMost, 25000}};
    // Forty evaluations; the answer test expects more than twenty of them to be used.
    settings.budget = 40;
    settings.threads = 2;
    return settings;
}

TEST(OptimizerQuantity, NamesReadBackAndClashesGoToTheFigure)
{
    struct Case {
        const char* name;
        Quantity::Source source;
        std::size_t index;
        const char* canonical;
    };
    // The index is the position within the source's own table; canonical is what quantityName
    // gives back, which keeps the ledger prefix for resistanceLoss, a name a figure shares, and
    // drops it for drawnEnergy.
    const Case cases[] = {
        {"exitVelocity", Quantity::Source::Figure, 3, "exitVelocity"},
        {"peakCurrent", Quantity::Source::Figure, 2, "peakCurrent"},
        {"stored-energy", Quantity::Source::StoredEnergy, 0, "stored-energy"},
        {"drawnEnergy", Quantity::Source::Ledger, 0, "drawnEnergy"},
        {"ledger.drawnEnergy", Quantity::Source::Ledger, 0, "drawnEnergy"},
        // A figure and a ledger line of one name: the bare name is the figure's.
        {"resistanceLoss", Quantity::Source::Figure, 6, "resistanceLoss"},
        {"ledger.resistanceLoss", Quantity::Source::Ledger, 2, "ledger.resistanceLoss"},
        {"actionIntegral", Quantity::Source::Check, 0, "actionIntegral"},
        {"armatureHeating", Quantity::Source::Check, 6, "armatureHeating"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Quantity> found = findQuantity(c.name);
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, (Quantity{c.source, c.index}));
        EXPECT_EQ(quantityName(*found), c.canonical);
    }
    // These are refused: the empty name, a bare prefix, the prefix before a figure's name, and a
    // near miss of stored-energy's spelling.
    for (const char* unknown : {"", "velocity", "ledger.", "ledger.exitVelocity", "storedEnergy"})
        EXPECT_FALSE(findQuantity(unknown)) << unknown;

    const std::vector<std::string> names = quantityNames();
    // One name per figure, one for stored energy, one per ledger line and one per check quantity,
    // with clashing names not merged; each must read back to itself.
    EXPECT_EQ(names.size(), shotFigureTable.size() + 1 + ledgerLines.size() + checkQuantityTable.size());
    for (const std::string& name : names)
        EXPECT_EQ(quantityName(*findQuantity(name)), name);
}

TEST(OptimizerQuantity, StoredEnergyAndLimitMargins)
{
    // ½ · 0.02 F · (310 V)² = 961 J.
    EXPECT_DOUBLE_EQ(storedEnergy(defaultLauncherParams()), 961.0);
    const Limit atMost{quantity("stored-energy"), Limit::Sense::AtMost, 1000};
    const Limit atLeast{quantity("exitVelocity"), Limit::Sense::AtLeast, 200};
    // An AtMost margin is limit minus value, 1000 - 961 = 39 and 1000 - 1001 = -1, negative when
    // the limit is broken; AtLeast is value minus limit, 250 - 200 = 50.
    EXPECT_EQ(limitMargin(atMost, 961), 39);
    EXPECT_EQ(limitMargin(atMost, 1001), -1);
    EXPECT_EQ(limitMargin(atLeast, 250), 50);
    EXPECT_EQ(limitText(atMost), "stored-energy<=1000");
    EXPECT_EQ(limitText(atLeast), "exitVelocity>=200");
}

// Every figure the search weighs is the one the shot shows under the same
// name, text for text: on designs whose eighteen figures all differ, a figure
// taken from another's place could not pass.
TEST(EvaluateDesigns, EveryFigureIsTheOneTheShotShowsUnderItsName)
{
    // Short rails, the projectile moving already: it leaves with the bank
    // still charged, so that the capacitor's voltage, its energy and its
    // share differ from each other and from every loss.
    const auto leavingEarly = [](const char* railLength, const char* initialVelocity) {
        ParamTexts texts = quickTexts();
        texts[launcherParamIndex(&LauncherParams::railLength)] = railLength;
        texts[launcherParamIndex(&LauncherParams::initialVelocity)] = initialVelocity;
        return texts;
    };
    for (const ParamTexts& texts : {leavingEarly("10", "50"), leavingEarly("3", "200")}) {
        SCOPED_TRACE(texts[launcherParamIndex(&LauncherParams::railLength)] + " mm");
        std::vector<std::string> shown(shotFigureTable.size());
        // The callback receives a reference into shotFigureTable, so its distance from the table's
        // start is the figure's index.
        runShot(texts, [&shown](const ShotFigureInfo& figure, const std::string& text) {
            shown[std::size_t(&figure - shotFigureTable.data())] = text;
        });
        // The fixture keeps its power only while no two figures agree.
        for (std::size_t a = 0; a < shown.size(); ++a) {
            for (std::size_t b = a + 1; b < shown.size(); ++b)
                ASSERT_NE(shown[a], shown[b]) << shotFigureTable[a].name << " and " << shotFigureTable[b].name;
        }
        std::vector<Quantity> figures;
        for (const ShotFigureInfo& figure : shotFigureTable)
            figures.push_back(quantity(figure.name));
        const std::vector<Evaluation> evaluations = evaluateDesigns({texts}, figures, 1);
        ASSERT_FALSE(evaluations[0].error);
        ASSERT_EQ(evaluations[0].values.size(), shotFigureTable.size());
        for (std::size_t f = 0; f < shotFigureTable.size(); ++f)
            EXPECT_EQ(formatNumber(evaluations[0].values[f]), shown[f]) << shotFigureTable[f].name;
    }
}

TEST(EvaluateDesigns, SameAsPlainShotsWhateverTheThreads)
{
    std::vector<ParamTexts> designs;
    // Mass 0 fails with an overflow and abc fails when read, so both failure paths also go through
    // the threaded evaluation.
    for (const char* mass : {"1", "0", "2", "abc", "0.5"}) {
        ParamTexts texts = quickTexts();
        texts[kMass] = mass;
        designs.push_back(texts);
    }
    const std::vector<Quantity> quantities{quantity("exitVelocity"), quantity("stored-energy"),
                                           quantity("reverseVoltage"), quantity("drawnEnergy")};
    const std::vector<Evaluation> one = evaluateDesigns(designs, quantities, 1);
    const std::vector<Evaluation> three = evaluateDesigns(designs, quantities, 3);
    ASSERT_EQ(one.size(), designs.size());
    for (std::size_t i = 0; i < designs.size(); ++i) {
        SCOPED_TRACE(designs[i][kMass]);
        // The values and the presence of an error must match between one thread and three, failed
        // designs included.
        EXPECT_EQ(one[i].values, three[i].values);
        EXPECT_EQ(one[i].error.has_value(), three[i].error.has_value());
        if (designs[i][kMass] == "abc") {
            // A text that is no number fails where it is read, before any pass.
            ASSERT_TRUE(one[i].error);
            EXPECT_EQ(one[i].error->kind(), ErrorKind::TypeMismatch);
            EXPECT_EQ(one[i].error->message(), three[i].error->message());
            continue;
        }
        if (designs[i][kMass] == "0") {
            // A massless projectile fails, as the solve button says.
            ASSERT_TRUE(one[i].error);
            EXPECT_EQ(one[i].error->kind(), ErrorKind::Overflow);
            continue;
        }
        ASSERT_FALSE(one[i].error);
        LauncherParams params;
        const ShotResult figures = plainShot(designs[i], &params);
        const ShotRun shot = runShot(designs[i], [](const ShotFigureInfo&, const std::string&) {});
        EXPECT_EQ(one[i].values[0], figures.exitVelocity);
        // Stored energy comes from the parsed parameters, and the drawn energy from the energy
        // ledger of the same shot.
        EXPECT_EQ(one[i].values[1], storedEnergy(params));
        EXPECT_EQ(one[i].values[2], figures.reverseVoltage);
        EXPECT_EQ(one[i].values[3], energyLedger(shot.params, shot.outcome).drawnEnergy);
    }
}

// The design checks' quantities of each design are those its own shot gives
// with the ratings, in both models and whatever the threads; a heating whose
// conductor is not stated is unset.
TEST(EvaluateDesigns, CheckQuantitiesAreTheShotsOwnWithItsRatings)
{
    // Only the armature's area and material are stated, so its heating can be computed while the
    // rails' heating stays unset.
    DesignRatings ratings;
    ratings.armatureArea = 20.0;
    ratings.armatureMaterial = Conductor::Aluminium;
    std::vector<ParamTexts> designs;
    for (const char* mass : {"1", "0", "2", "0.5"}) {
        ParamTexts texts = quickTexts();
        texts[kMass] = mass;
        designs.push_back(texts);
    }
    std::vector<Quantity> quantities{quantity("exitVelocity")};
    // The check quantities follow exitVelocity, so check i sits at value index i + 1.
    for (const CheckQuantityInfo& info : checkQuantityTable)
        quantities.push_back(quantity(info.name));
    // A default ModelChoice is the scheme model; the continuous one is named by its kind alone.
    for (const ModelChoice model : {ModelChoice{}, ModelChoice{ModelKind::Continuous}}) {
        SCOPED_TRACE(model.continuous() ? "continuous" : "scheme");
        const std::vector<Evaluation> one =
            evaluateDesigns(designs, quantities, 1, nullptr, kDischargePassLimit, model, ratings);
        const std::vector<Evaluation> two =
            evaluateDesigns(designs, quantities, 2, nullptr, kDischargePassLimit, model, ratings);
        for (std::size_t d = 0; d < designs.size(); ++d) {
            SCOPED_TRACE(designs[d][kMass]);
            EXPECT_EQ(one[d].values, two[d].values);
            if (designs[d][kMass] == std::string("0")) {
                EXPECT_TRUE(one[d].error);
                continue;
            }
            ASSERT_FALSE(one[d].error) << one[d].error->message();
            const ShotRun shot = runShot(designs[d], [](const ShotFigureInfo&, const std::string&) {}, nullptr,
                                         nullptr, model);
            const CheckQuantities checks = checkQuantities(shot.params, shot.outcome, ratings);
            for (std::size_t i = 0; i < checkQuantityTable.size(); ++i)
                EXPECT_EQ(one[d].values[i + 1], checkQuantity(checks, i)) << checkQuantityTable[i].name;
            EXPECT_TRUE(one[d].values[1 + 6].has_value()); // armatureHeating: stated
            EXPECT_FALSE(one[d].values[1 + 7].has_value()); // railHeating: not
        }
    }
    // Without ratings, no heating; the stress is the same.
    const std::vector<Evaluation> bare = evaluateDesigns(designs, quantities, 1);
    // Index 1 + 6 is armatureHeating, as the table places it; index 1 is the first check quantity.
    EXPECT_FALSE(bare[0].values[1 + 6].has_value());
    EXPECT_EQ(bare[0].values[1], evaluateDesigns(designs, quantities, 1, nullptr, kDischargePassLimit, {}, ratings)[0]
                                     .values[1]);
}

// A limit on a conductor's heating holds on the answer; the optimiser passes
// its ratings to the evaluation.
TEST(OptimizeDesign, LimitOnAnArmaturesHeatingHolds)
{
    OptimizerSettings settings = fastestWithinLimits();
    // The heating limit is checked in the continuous model, so the reshoot below must use the same
    // model to match.
    settings.model.kind = ModelKind::Continuous;
    settings.ratings.armatureArea = 6.0;
    settings.ratings.armatureMaterial = Conductor::Copper;
    settings.budget = 30;
    // This replaces the energy and current limits, leaving heating as the only constraint.
    settings.limits = {{quantity("armatureHeating"), Limit::Sense::AtMost, 100.0}};
    const OptimizerResult result = optimizeDesign(settings);
    ASSERT_TRUE(result.best);
    EXPECT_LE(result.best->limitValues[0], 100.0);
    const ShotRun shot = runShot(result.best->texts, [](const ShotFigureInfo&, const std::string&) {}, nullptr,
                                 nullptr, settings.model);
    // The limit value the search stored must be the one checkQuantities gives with the settings'
    // ratings.
    EXPECT_EQ(checkQuantities(shot.params, shot.outcome, settings.ratings).armatureHeating,
              result.best->limitValues[0]);
}

TEST(OptimizeDesign, AnswerMeetsItsLimitsOnAPlainShot)
{
    const OptimizerSettings settings = fastestWithinLimits();
    std::vector<std::size_t> progress;
    // The progress callback records the number of evaluations done at each report.
    const OptimizerResult result =
        optimizeDesign(settings, [&progress](std::size_t done, std::optional<double>) { progress.push_back(done); });
    ASSERT_TRUE(result.best);
    EXPECT_LE(result.evaluations, settings.budget);
    // The search may stop before its budget, but it must use more than half of it.
    EXPECT_GT(result.evaluations, settings.budget / 2);
    EXPECT_FALSE(result.cancelled);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), result.evaluations);
    // Reports never go backwards, and the last one equals the final evaluation count.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // The varied texts are the shortest texts of their values; the rest are the base's.
    const FoundDesign& best = *result.best;
    for (std::size_t i = 0; i < launcherParamTable.size(); ++i) {
        if (i == kVoltage)
            EXPECT_EQ(best.texts[i], formatShortest(best.values[0]));
        else if (i == kCapacitance)
            EXPECT_EQ(best.texts[i], formatShortest(best.values[1]));
        else
            EXPECT_EQ(best.texts[i], settings.base[i]);
    }
    EXPECT_GE(best.values[0], 100);
    EXPECT_LE(best.values[0], 500);

    // Shot again by itself, the design gives the objective and meets both limits.
    LauncherParams params;
    const ShotResult figures = plainShot(best.texts, &params);
    EXPECT_EQ(figures.exitVelocity, best.objective);
    EXPECT_LE(storedEnergy(params), 1000.0);
    ASSERT_TRUE(figures.peakCurrent);
    EXPECT_LE(*figures.peakCurrent, 25000.0);
    // Limit values come in the order of settings.limits: stored energy first, then peak current.
    EXPECT_EQ(best.limitValues, (std::vector<double>{storedEnergy(params), *figures.peakCurrent}));

    // The leaders: best first, distinct, each feasible.
    ASSERT_FALSE(result.leaders.empty());
    EXPECT_EQ(result.leaders.front().texts, best.texts);
    // Leaders are sorted by objective, descending, with no repeated texts, and all of them keep to
    // both limits.
    for (std::size_t i = 1; i < result.leaders.size(); ++i) {
        EXPECT_GE(result.leaders[i - 1].objective, result.leaders[i].objective);
        EXPECT_NE(result.leaders[i - 1].texts, result.leaders[i].texts);
        EXPECT_LE(result.leaders[i].limitValues[0], 1000.0);
        EXPECT_LE(result.leaders[i].limitValues[1], 25000.0);
    }
    EXPECT_TRUE(result.unmetLimits.empty());
}

TEST(OptimizeDesign, SameSeedSameAnswerWhateverTheThreads)
{
    OptimizerSettings settings = fastestWithinLimits();
    settings.threads = 1;
    const OptimizerResult one = optimizeDesign(settings);
    // Two and five threads are set against one: the best texts, the objective, the evaluation
    // count and the leaders' texts must all be equal.
    for (const unsigned threads : {2u, 5u}) {
        SCOPED_TRACE(threads);
        settings.threads = threads;
        const OptimizerResult other = optimizeDesign(settings);
        ASSERT_TRUE(one.best && other.best);
        EXPECT_EQ(other.best->texts, one.best->texts);
        EXPECT_EQ(other.best->objective, one.best->objective);
        EXPECT_EQ(other.evaluations, one.evaluations);
        ASSERT_EQ(other.leaders.size(), one.leaders.size());
        for (std::size_t i = 0; i < one.leaders.size(); ++i)
            EXPECT_EQ(other.leaders[i].texts, one.leaders[i].texts);
    }
    // Another seed searches other points.
    settings.seed = 7;
    // Only the last leader's texts are compared, since both seeds may still reach the same best.
    EXPECT_NE(optimizeDesign(settings).leaders.back().texts, one.leaders.back().texts);
}

TEST(OptimizeDesign, UnreachableLimitIsNamedAndNoDesignComesOut)
{
    OptimizerSettings settings = fastestWithinLimits();
    // No design in the box reaches 1e6 m/s, so every evaluation is infeasible; this third limit
    // appears as index 2 in unmetLimits.
    settings.limits.push_back({quantity("exitVelocity"), Limit::Sense::AtLeast, 1e6});
    settings.budget = 20;
    const OptimizerResult result = optimizeDesign(settings);
    EXPECT_FALSE(result.best);
    EXPECT_TRUE(result.leaders.empty());
    EXPECT_EQ(result.unmetLimits, std::vector<std::size_t>{2});
    // With nothing feasible, the search spends its full budget of 20 and ends as a budget stop.
    EXPECT_EQ(result.evaluations, 20u);
    EXPECT_EQ(result.search.end, SearchStatus::End::Budget);
}

TEST(OptimizeDesign, AnswerComesFromThePartOfTheBoxThatWorks)
{
    // Half the box has time steps not above 0, and the lightest masses fail
    // as well: those shots are infeasible, never the answer.
    OptimizerSettings settings;
    settings.base = quickTexts();
    // Time steps from -100 to 100 put half the box at or below zero, and masses from 0 include the
    // massless case that overflows.
    settings.varied = {{kTimeStep, -100, 100}, {kMass, 0, 2}};
    settings.objective = quantity("exitVelocity");
    settings.goal = Goal::Maximize;
    settings.budget = 40;
    settings.threads = 2;
    const OptimizerResult result = optimizeDesign(settings);
    ASSERT_TRUE(result.best);
    // Failed shots are counted and the first error is kept, yet the best design has a positive
    // step and mass and reshoots to its objective.
    EXPECT_GT(result.failedShots, 0u);
    ASSERT_TRUE(result.firstError);
    EXPECT_GT(result.best->values[0], 0.0);
    EXPECT_GT(result.best->values[1], 0.0);
    EXPECT_EQ(plainShot(result.best->texts).exitVelocity, result.best->objective);
}

TEST(OptimizeDesign, CancelStopsTheShotsInProgress)
{
    // Shots of a 0.1 ns step take seconds each: only a cancel that reaches
    // the shots in progress ends this soon.
    OptimizerSettings settings = fastestWithinLimits();
    settings.base[kTimeStep] = "0.1";
    std::atomic<bool> cancel{false};
    // The flag is set after 200 ms; the jthread joins when the test's scope ends.
    std::jthread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
    });
    // The cancel flag reaches the shots already under way, so the result comes back well before
    // the budget is spent.
    const OptimizerResult result = optimizeDesign(settings, {}, &cancel);
    EXPECT_TRUE(result.cancelled);
    // A cancel ends the search with the Cancelled status, not Budget or Failed.
    EXPECT_EQ(result.search.end, SearchStatus::End::Cancelled);
    EXPECT_LT(result.evaluations, settings.budget);

    // Cancelled from the progress report, between batches.
    std::atomic<bool> atOnce{false};
    // The progress callback sets the same flag the search watches, so the first report stops it
    // between batches.
    const OptimizerResult early =
        optimizeDesign(fastestWithinLimits(), [&atOnce](std::size_t, std::optional<double>) { atOnce = true; }, &atOnce);
    EXPECT_TRUE(early.cancelled);
    EXPECT_LT(early.evaluations, fastestWithinLimits().budget);
}

TEST(OptimizeDesign, SettingsItCannotRunAreRefused)
{
    struct Case {
        const char* name;
        void (*change)(OptimizerSettings&);
    };
    const Case cases[] = {
        {"no varied parameter", [](OptimizerSettings& s) { s.varied.clear(); }},
        {"an empty box", [](OptimizerSettings& s) { s.varied[0].to = s.varied[0].from; }},
        {"a box upside down", [](OptimizerSettings& s) { std::swap(s.varied[0].from, s.varied[0].to); }},
        {"a box beyond a double", [](OptimizerSettings& s) { s.varied[0] = {kVoltage, -1e308, 1e308}; }},
        {"a budget too small", [](OptimizerSettings& s) { s.budget = kMinOptimizerBudget - 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptimizerSettings settings = fastestWithinLimits();
        c.change(settings);
        // runtimeErrorOf hands back the thrown RuntimeError, if there was one, so its kind can be
        // checked.
        const auto error = support::runtimeErrorOf([&settings] { optimizeDesign(settings); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), ErrorKind::InvalidArgument);
    }
    // A base text that is not a number fails once, before any shot, naming its field.
    OptimizerSettings settings = fastestWithinLimits();
    settings.base[kMass] = "abc";
    const auto error = support::runtimeErrorOf([&settings] { optimizeDesign(settings); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ErrorKind::TypeMismatch);
    // The error names the mass field by its table index.
    EXPECT_EQ(error->param(), kMass);
}

} // namespace
} // namespace quarvel
