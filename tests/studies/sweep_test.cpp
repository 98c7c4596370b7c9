/*
 * Tests the sweep study: evenly spaced axes and their texts, runSweep over the grid of axes (whole
 * or a range of it), shards of a grid, progress and cancellation, failing points, run observers
 * and design checks in CSV columns. Most tests compare each swept point with what runShot gives
 * when called alone with the same texts. The point is the grid index, so results must not depend
 * on the thread count.
 */
#include "core/plot/plot_run.h"
#include "studies/sweep.h"
#include "core/shot.h"
#include "core/checks/design_checks.h"
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quarvel {
namespace {


// Sweeps from the default texts and keeps every point. The receiver checks that indices arrive as
// 0, 1, 2…, so points are handed over in grid order even when several threads compute them.
std::vector<SweepPoint> sweep(const std::vector<SweepAxis>& axes, unsigned threads)
{
    std::vector<SweepPoint> points;
    runSweep(defaultParamTexts(), axes, threads, [&points](std::size_t index, const SweepPoint& point) {
        EXPECT_EQ(index, points.size()); // in grid order
        points.push_back(point);
    });
    return points;
}

// Lists an axis's value texts in order, from textAt for each index below size().
std::vector<std::string> axisTexts(const SweepAxis& axis)
{
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < axis.size(); ++i)
        texts.push_back(axis.textAt(i));
    return texts;
}

TEST(SweepAxis, EvenlySpacedBothEndsIncluded)
{
    // Five values from 10000 to 30000 are four steps of (30000 − 10000) / 4 = 5000, both ends
    // included.
    EXPECT_EQ(axisTexts(sweepAxis(0, 10000, 30000, 5)),
              (std::vector<std::string>{"10000", "15000", "20000", "25000", "30000"}));
    EXPECT_EQ(axisTexts(sweepAxis(0, 0.1, 0.3, 3)), (std::vector<std::string>{"0.1", "0.2", "0.3"}));
    // A count of 1 gives only the start; the end value 9 is dropped.
    EXPECT_EQ(axisTexts(sweepAxis(0, 5, 9, 1)), (std::vector<std::string>{"5"}));
    // A start above the end gives a descending axis.
    EXPECT_EQ(axisTexts(sweepAxis(0, 1, -1, 2)), (std::vector<std::string>{"1", "-1"}));
    // The span 1.7e308 − (−1.7e308) lies beyond the double range, so building the axis must throw.
    EXPECT_THROW(sweepAxis(0, -1.7e308, 1.7e308, 3), RuntimeError);
}

TEST(SweepAxis, ShortTextsAreWithinAThousandthOfAStep)
{
    // Sixteen values make fifteen steps of 20000 / 15 ≈ 1333.33, so the inner values are not whole
    // numbers and textAt prints all their digits.
    SweepAxis uneven = sweepAxis(0, 10000, 30000, 16);
    EXPECT_EQ(uneven.textAt(1), "11333.3333333333");
    // With shortTexts, an inner value may be rounded by up to a thousandth of the step (≈ 1.33
    // here): 11333.33 becomes "11333" and 12666.67 becomes "12667".
    uneven.shortTexts = true;
    const std::vector<std::string> texts = axisTexts(uneven);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4),
              (std::vector<std::string>{"10000", "11333", "12667", "14000"}));
    EXPECT_EQ(texts.back(), "30000");
    // The ends stay as typed, however little a step is.
    SweepAxis ends = sweepAxis(0, 0.0012345, 1000.0004321, 3);
    ends.shortTexts = true;
    EXPECT_EQ(axisTexts(ends), (std::vector<std::string>{"0.0012345", "500", "1000.0004321"}));
}

TEST(RunSweep, GridInRowOrderAsSingleShotsGiveIt)
{
    // launcherParamIndex turns a member of LauncherParams into its slot in ParamTexts. The axes
    // and the texts below use that slot.
    const std::size_t capacitance = launcherParamIndex(&LauncherParams::capacitance);
    const std::size_t voltage = launcherParamIndex(&LauncherParams::chargeVoltage);
    // The first axis changes slowest. The grid runs row by row: (10000, 300), (10000, 310),
    // (20000, 300), (20000, 310).
    const std::vector<SweepAxis> axes{sweepAxis(capacitance, 10000, 20000, 2), sweepAxis(voltage, 300, 310, 2)};
    const std::vector<SweepPoint> points = sweep(axes, 2);
    ASSERT_EQ(points.size(), 4u);
    const std::vector<std::vector<std::string>> grid{{"10000", "300"}, {"10000", "310"}, {"20000", "300"}, {"20000", "310"}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(points[i].variedTexts, grid[i]);
        // Builds the same texts for the point and runs it as a lone shot, collecting its figure
        // texts, so the sweep's figures can be checked against them.
        ParamTexts texts = defaultParamTexts();
        texts[capacitance] = grid[i][0];
        texts[voltage] = grid[i][1];
        std::vector<std::string> alone;
        runShot(texts, [&alone](const ShotFigureInfo&, const std::string& text) { alone.push_back(text); });
        EXPECT_EQ(points[i].figures, alone);
        EXPECT_FALSE(points[i].error.has_value());
    }
    // The default shot is the point (20000, 310).
    EXPECT_EQ(points[3].figures[0], "8.24275616475122");
}

TEST(RunSweep, ThreadsDoNotChangeTheResult)
{
    // Four masses 0.5, 1, 1.5 and 2. One thread and three threads must give identical figures at
    // each index.
    const std::vector<SweepAxis> axes{sweepAxis(launcherParamIndex(&LauncherParams::projectileMass), 0.5, 2, 4)};
    const auto one = sweep(axes, 1);
    const auto three = sweep(axes, 3);
    ASSERT_EQ(one.size(), three.size());
    for (std::size_t i = 0; i < one.size(); ++i)
        EXPECT_EQ(one[i].figures, three[i].figures);
}

TEST(SweepShard, PartsInOrderMakeTheWholeGridOnce)
{
    // The totals include 1, which is smaller than most part counts, and parts of 1'000'000 exceed
    // every total. Many parts must then be empty ranges.
    for (const std::size_t total : {1u, 2u, 7u, 10u, 1000u, 999'983u}) {
        for (const std::size_t parts : {1u, 2u, 3u, 7u, 11u, 1'000'000u}) {
            std::size_t expected = 0;
            std::size_t largest = 0;
            std::size_t smallest = total;
            for (std::size_t part = 1; part <= parts; ++part) {
                const SweepRange range = sweepShard(total, part, parts);
                // Each part must begin where the one before ended, so the parts in order cover 0
                // to total with no gap or overlap.
                ASSERT_EQ(range.first, expected) << total << " " << part << "/" << parts;
                ASSERT_LE(range.first, range.end);
                largest = std::max(largest, range.end - range.first);
                smallest = std::min(smallest, range.end - range.first);
                expected = range.end;
            }
            EXPECT_EQ(expected, total) << total << " in " << parts;
            // Sizes may differ by at most one. For example, 10 points in 3 parts need sizes of 4,
            // 3 and 3 in some order.
            EXPECT_LE(largest - smallest, 1u) << "parts as even as can be";
        }
    }
}

TEST(RunSweep, ARangeGivesTheWholeSweepsPointsWithTheirGridPlaces)
{
    // A 3 × 2 grid of six points. The whole sweep is the reference for the ranged run below.
    const std::vector<SweepAxis> axes{sweepAxis(launcherParamIndex(&LauncherParams::capacitance), 10000, 30000, 3),
                                      sweepAxis(launcherParamIndex(&LauncherParams::railLength), 200, 300, 2)};
    const std::vector<SweepPoint> whole = sweep(axes, 2);
    std::vector<std::size_t> places;
    std::size_t lastDone = 0;
    // SweepRange{2, 5} is half-open, so only grid places 2, 3 and 4 are computed. Each keeps its
    // index in the whole grid, and progress counts against the range's 3 points. Returning true
    // from progress lets the range finish.
    runSweep(
        defaultParamTexts(), axes, SweepRange{2, 5}, 2,
        [&](std::size_t index, const SweepPoint& point) {
            places.push_back(index);
            EXPECT_EQ(point.variedTexts, whole[index].variedTexts);
            EXPECT_EQ(point.figures, whole[index].figures);
        },
        [&lastDone](std::size_t done, std::size_t total) {
            EXPECT_EQ(total, 3u);
            lastDone = done;
            return true;
        });
    EXPECT_EQ(places, (std::vector<std::size_t>{2, 3, 4}));
    EXPECT_EQ(lastDone, 3u);

    bool called = false;
    // An empty range {4, 4} must call the receiver zero times.
    runSweep(defaultParamTexts(), axes, SweepRange{4, 4}, 2, [&called](std::size_t, const SweepPoint&) { called = true; });
    EXPECT_FALSE(called);
}

TEST(RunSweep, FailingPointFillsItsErrorAndTheSweepGoesOn)
{
    // A mass of 0 fails in the first pass; the next point runs.
    const std::vector<SweepAxis> axes{sweepAxis(launcherParamIndex(&LauncherParams::projectileMass), 0, 1, 2)};
    // Mass 0 fails and mass 1 runs. A failure is kept in that point's error and does not stop the
    // sweep.
    const auto points = sweep(axes, 2);
    ASSERT_EQ(points.size(), 2u);
    ASSERT_TRUE(points[0].error.has_value());
    // The failing point records the kind of error, here Overflow, and no figures.
    EXPECT_EQ(points[0].error->kind(), ErrorKind::Overflow);
    EXPECT_TRUE(points[0].figures.empty());
    EXPECT_FALSE(points[1].error.has_value());
    // A point that runs fully gives all 18 figures.
    EXPECT_EQ(points[1].figures.size(), 18u);

    // A charge voltage below −V_d writes five figures, then fails.
    const auto reversed = sweep({sweepAxis(launcherParamIndex(&LauncherParams::chargeVoltage), -1, -1, 1)}, 1);
    // Figures written before a failure stay with the point, next to its error.
    EXPECT_EQ(reversed[0].figures.size(), 5u);
    EXPECT_TRUE(reversed[0].error.has_value());
}

TEST(RunSweep, StopsWhenAsked)
{
    const std::vector<SweepAxis> axes{sweepAxis(launcherParamIndex(&LauncherParams::railLength), 100, 300, 20)};
    std::size_t received = 0;
    runSweep(
        defaultParamTexts(), axes, 2, [&received](std::size_t, const SweepPoint&) { ++received; },
        [](std::size_t done, std::size_t) { return done < 3; });
    // Progress returns false once 3 points are done, so exactly 3 of the 20 are received.
    EXPECT_EQ(received, 3u);
}

// Shots that never end by themselves: a heavily damped circuit whose
// capacitor voltage never falls below the diode drop runs to its bound of
// 10^8 passes, seconds each. Sweeps of them end only if they reach the shots.
ParamTexts neverEnding()
{
    ParamTexts texts = defaultParamTexts();
    texts[launcherParamIndex(&LauncherParams::inductanceGradient)] = "0";
    texts[launcherParamIndex(&LauncherParams::initialResistance)] = "10000";
    texts[launcherParamIndex(&LauncherParams::maxResistance)] = "10000";
    return texts;
}

TEST(RunSweep, CancelStopsTheShotsInProgress)
{
    // Sixty-four endless points on two threads. Only the cancel flag can end this sweep.
    const std::vector<SweepAxis> axes{sweepAxis(launcherParamIndex(&LauncherParams::railLength), 100, 300, 64)};
    std::atomic<bool> cancel{false};
    std::size_t received = 0;
    // Sets the flag after 50 ms, from another thread. The jthread joins when the test ends.
    std::jthread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel = true;
    });
    // The empty {} gives no progress callback, and &cancel is the flag the shots in progress poll.
    const SweepResult result = runSweep(
        neverEnding(), axes, 2, [&received](std::size_t, const SweepPoint&) { ++received; }, {}, &cancel);
    // No point finishes before cancellation, so nothing is received and the result counts zero
    // points.
    EXPECT_EQ(received, 0u);
    // The sweep says it was cancelled, rather than throwing or stopping silently.
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.points, 0u);
}

TEST(RunSweep, AnErrorFromTheReceiverEndsTheSweep)
{
    // A quick point first, then points that never end.
    ParamTexts texts = neverEnding();
    // Only the first point (resistance 1.2) ends quickly. The other 63 keep high resistance and
    // never end.
    const std::vector<SweepAxis> axes{sweepAxis(launcherParamIndex(&LauncherParams::initialResistance), 1.2, 10000, 64)};
    // The receiver throws on the first point. The throw must leave runSweep instead of waiting for
    // the endless points, or the test would hang.
    EXPECT_THROW(runSweep(texts, axes, 2, [](std::size_t, const SweepPoint&) { throw std::runtime_error("reader gone"); }),
                 std::runtime_error);
}

// Stops a run at its n-th question.
struct StopAfter : RunObserver {
    explicit StopAfter(int n) : left(n) {}
    // Called as a run goes. Each call checks that passes grow and that time and position do not go
    // back. It records the latest values, and the pre-decrement makes the n-th call return false.
    bool keepGoing(std::uint64_t passes, double t, double x, double railLength) override
    {
        EXPECT_GT(passes, lastPasses);
        EXPECT_GE(t, lastTime);
        EXPECT_GE(x, lastPosition); // pushed forward, never back
        lastPasses = passes;
        lastTime = t;
        lastPosition = x;
        lastRailLength = railLength;
        ++asked;
        return --left > 0;
    }
    int left;
    int asked = 0;
    std::uint64_t lastPasses = 0;
    double lastTime = 0;
    double lastPosition = 0;
    double lastRailLength = 0;
};

TEST(RunObserver, IsAskedAsTheRunGoesAndCanStopIt)
{
    StopAfter never(1000);
    // With 1000 answers in hand it never stops the default run, so it is asked throughout.
    const DischargeOutcome full = simulateDischarge(defaultLauncherParams(), kDischargePassLimit, &never);
    // Questions come every kObserverInterval passes, excluding the last pass, hence (passes − 1) /
    // kObserverInterval with integer division.
    EXPECT_EQ(never.asked, int((full.capacitorPasses + full.diodePasses - 1) / kObserverInterval));
    EXPECT_EQ(full, simulateDischarge(defaultLauncherParams())); // watching changes nothing
    // It hears where the projectile is on the 0.3 m rails: by the last
    // question, less than 16384 passes of 10 ns before the end, nearly at x.
    EXPECT_EQ(never.lastRailLength, 0.3);
    EXPECT_GT(never.lastPosition, full.finalPosition - 16384 * 1e-8 * full.finalVelocity);
    EXPECT_LE(never.lastPosition, full.finalPosition);

    StopAfter third(3);
    // A false answer stops the run by throwing RunCancelled, after exactly three questions.
    EXPECT_THROW(simulateDischarge(defaultLauncherParams(), kDischargePassLimit, &third), RunCancelled);
    EXPECT_EQ(third.asked, 3);
    // The third question comes at 3 × kObserverInterval passes, so questions fall on whole
    // multiples of the interval.
    EXPECT_EQ(third.lastPasses, 3 * kObserverInterval);

    // A plot run is watched the same way, its steps counted as passes.
    StopAfter plot(1000);
    // The step receiver always returns true, so only the observer could stop this plot run.
    runPlotSteps(plotInputsFromTexts(textsOf(defaultParamTexts())), 310.0, [](const PlotStep&) { return true; },
                 kDischargePassLimit, &plot);
    EXPECT_EQ(plot.asked, 2); // about 42 000 steps
    EXPECT_EQ(plot.lastRailLength, 0.3);
    EXPECT_GT(plot.lastPosition, 0.0);
}

// A sweep that checks its points gives each the checks its own shot gives
// (none to a point that failed), and columns for them after the error's; one
// that does not has neither.
TEST(RunSweep, CheckedPointsCarryTheirShotsChecks)
{
    const std::size_t mass = launcherParamIndex(&LauncherParams::projectileMass);
    ParamTexts base = defaultParamTexts();
    // Coarser time steps keep the checked sweeps quick.
    base[launcherParamIndex(&LauncherParams::timeStep)] = "50";
    const std::vector<SweepAxis> axes{sweepAxis(mass, 0, 2, 3)};
    DesignRatings ratings;
    ratings.railArea = 40.0;
    ratings.railMaterial = Conductor::Copper;
    // Checks must match the lone shot under both the default model and the continuous one.
    for (const ModelChoice model : {ModelChoice{}, ModelChoice{ModelKind::Continuous}}) {
        std::vector<SweepPoint> points;
        runSweep(
            base, axes, 2, [&points](std::size_t, const SweepPoint& point) { points.push_back(point); }, {}, nullptr,
            model, &ratings);
        ASSERT_EQ(points.size(), 3u);
        // Mass 0 fails, so its point has an error and no checks.
        EXPECT_TRUE(points[0].error);
        EXPECT_FALSE(points[0].checks);
        for (std::size_t i = 1; i < points.size(); ++i) {
            ParamTexts texts = base;
            texts[mass] = points[i].variedTexts[0];
            const ShotRun shot = runShot(texts, [](const ShotFigureInfo&, const std::string&) {}, nullptr, nullptr, model);
            // Computes the lone shot's checks from its params and outcome with the same ratings.
            // Every quantity in the table must then equal the point's.
            const CheckQuantities checks = checkQuantities(shot.params, shot.outcome, ratings);
            ASSERT_TRUE(points[i].checks);
            for (std::size_t q = 0; q < checkQuantityTable.size(); ++q)
                EXPECT_EQ(checkQuantity(*points[i].checks, q), checkQuantity(checks, q)) << checkQuantityTable[q].name;
        }
        // The rails' heating has its column; the armature's, not stated, none.
        const std::string header = sweepCsvHeader(axes, &ratings);
        // The checked header is the plain header without its final newline, followed by a comma
        // and the check columns.
        EXPECT_TRUE(header.starts_with(sweepCsvHeader(axes).substr(0, sweepCsvHeader(axes).size() - 1) + ","));
        EXPECT_TRUE(header.ends_with(",reversal,railHeating\n")) << header;
        // A failed point fills its check columns with seven empty fields, one comma each.
        EXPECT_EQ(sweepCsvRow(points[0], &ratings), sweepCsvRow(points[0]).substr(0, sweepCsvRow(points[0]).size() - 1) +
                                                       ",,,,,,,\n");
        const std::string row = sweepCsvRow(points[1], &ratings);
        EXPECT_TRUE(row.ends_with("," + formatNumber(points[1].checks->railHeating) + "\n")) << row;
    }
    // Unchecked, no checks and the columns as they were.
    std::vector<SweepPoint> plain;
    runSweep(base, axes, 1, [&plain](std::size_t, const SweepPoint& point) { plain.push_back(point); });
    for (const SweepPoint& point : plain)
        EXPECT_FALSE(point.checks);
    // With default ratings, two of the table's quantities have no column.
    EXPECT_EQ(sweepCheckColumns(DesignRatings{}).size(), checkQuantityTable.size() - 2);
}

TEST(RunSweep, EveryPointAsItsOwnShotGivesIt)
{
    // Masses that fail (0) and that run; charge voltages that write five
    // figures and fail (−1), that stand still (0) and that run.
    const std::size_t mass = launcherParamIndex(&LauncherParams::projectileMass);
    const std::size_t voltage = launcherParamIndex(&LauncherParams::chargeVoltage);
    // Each grid has 3 × 2 = 6 points. The second puts voltage first, so the slower axis changes
    // too.
    const std::vector<std::vector<SweepAxis>> grids{
        {sweepAxis(mass, 0, 2, 3), sweepAxis(voltage, -1, 310, 2)},
        {sweepAxis(voltage, 0, 310, 2), sweepAxis(mass, 0.5, 1, 3)},
    };
    ParamTexts base = defaultParamTexts();
    base[launcherParamIndex(&LauncherParams::timeStep)] = "20";
    for (const std::vector<SweepAxis>& axes : grids) {
        // Both thread counts must give each point what its lone shot gives.
        for (unsigned threads : {1u, 2u}) {
            std::vector<SweepPoint> points;
            runSweep(base, axes, threads, [&points](std::size_t, const SweepPoint& point) { points.push_back(point); });
            ASSERT_EQ(points.size(), 6u);
            for (std::size_t i = 0; i < points.size(); ++i) {
                SCOPED_TRACE(i);
                ParamTexts texts = base;
                for (std::size_t a = 0; a < axes.size(); ++a)
                    texts[axes[a].param] = points[i].variedTexts[a];
                std::vector<std::string> figures;
                std::optional<RuntimeError> error;
                // A lone shot that fails throws RuntimeError, and the figures written before the
                // throw are kept. The point must hold the same figures and the same error message.
                try {
                    runShot(texts, [&figures](const ShotFigureInfo&, const std::string& text) { figures.push_back(text); });
                } catch (const RuntimeError& e) {
                    error = e;
                }
                EXPECT_EQ(points[i].figures, figures);
                ASSERT_EQ(points[i].error.has_value(), error.has_value());
                if (error) {
                    EXPECT_EQ(points[i].error->message(), error->message());
                }
            }
        }
    }
}

} // namespace
} // namespace quarvel
