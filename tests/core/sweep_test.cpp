/*
 * Checks parameter sweeps. sweepAxis spreads evenly spaced texts over one parameter, and runSweep
 * runs a shot at every point of the grid formed by the axes, on a given number of threads. It
 * hands each point, with its grid index, to a callback. The local helper requires points to arrive
 * in grid order, so each point can be compared with a lone shot run from the same texts. Other
 * tests check that the thread count changes no figure, that a failing point records its error
 * while the rest still run, and that a progress callback can stop the sweep. A last test checks
 * how a RunObserver is asked during a single discharge.
 */
#include "core/sweep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarvel {
namespace {

// Turns a LauncherParams member pointer into its index among the parameter texts.
std::size_t indexOf(double LauncherParams::*field)
{
    return launcherParamIndex(launcherParamInfo(field));
}

// Sweeps over the default texts. The callback requires each index to equal the number of points
// already received, which holds only if points are delivered in grid order whatever the thread
// count.
std::vector<SweepPoint> sweep(const std::vector<SweepAxis>& axes, unsigned threads)
{
    std::vector<SweepPoint> points;
    runSweep(defaultParamTexts(), axes, threads, [&points](std::size_t index, const SweepPoint& point) {
        EXPECT_EQ(index, points.size()); // in grid order
        points.push_back(point);
    });
    return points;
}

// Collects an axis's texts in index order, for exact comparison.
std::vector<std::string> textsOf(const SweepAxis& axis)
{
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < axis.size(); ++i)
        texts.push_back(axis.textAt(i));
    return texts;
}

TEST(SweepAxis, EvenlySpacedBothEndsIncluded)
{
    // Both ends are included: 10000 to 30000 in 5 points steps by 5000. A count of 1 gives just
    // the start, and a start above the end counts down. A span from -1.7e308 to 1.7e308 exceeds
    // the largest double, so it is refused with a RuntimeError.
    EXPECT_EQ(textsOf(sweepAxis(0, 10000, 30000, 5)),
              (std::vector<std::string>{"10000", "15000", "20000", "25000", "30000"}));
    EXPECT_EQ(textsOf(sweepAxis(0, 0.1, 0.3, 3)), (std::vector<std::string>{"0.1", "0.2", "0.3"}));
    EXPECT_EQ(textsOf(sweepAxis(0, 5, 9, 1)), (std::vector<std::string>{"5"}));
    EXPECT_EQ(textsOf(sweepAxis(0, 1, -1, 2)), (std::vector<std::string>{"1", "-1"}));
    EXPECT_THROW(sweepAxis(0, -1.7e308, 1.7e308, 3), RuntimeError);
}

TEST(RunSweep, GridInRowOrderAsSingleShotsGiveIt)
{
    const std::size_t capacitance = indexOf(&LauncherParams::capacitance);
    const std::size_t voltage = indexOf(&LauncherParams::chargeVoltage);
    // The grid runs in row order: the first axis varies slowest and the last axis fastest, as the
    // expected grid shows.
    const std::vector<SweepAxis> axes{sweepAxis(capacitance, 10000, 20000, 2), sweepAxis(voltage, 300, 310, 2)};
    const std::vector<SweepPoint> points = sweep(axes, 2);
    ASSERT_EQ(points.size(), 4u);
    const std::vector<std::vector<std::string>> grid{{"10000", "300"}, {"10000", "310"}, {"20000", "300"}, {"20000", "310"}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(points[i].variedTexts, grid[i]);
        ParamTexts texts = defaultParamTexts();
        texts[capacitance] = grid[i][0];
        texts[voltage] = grid[i][1];
        std::vector<std::string> alone;
        // A lone shot from the same texts is the reference; every figure text must match exactly,
        // and the point must have no error.
        runShotFromTexts(texts, [&alone](const ShotFigureInfo&, const std::string& text) { alone.push_back(text); });
        EXPECT_EQ(points[i].figures, alone);
        EXPECT_FALSE(points[i].error.has_value());
    }
    // The default shot is the point (20000, 310).
    EXPECT_EQ(points[3].figures[0], "8.24275616475122");
}

TEST(RunSweep, ThreadsDoNotChangeTheResult)
{
    // Four masses from 0.5 to 2, run once on one thread and once on three.
    const std::vector<SweepAxis> axes{sweepAxis(indexOf(&LauncherParams::projectileMass), 0.5, 2, 4)};
    const auto one = sweep(axes, 1);
    const auto three = sweep(axes, 3);
    ASSERT_EQ(one.size(), three.size());
    for (std::size_t i = 0; i < one.size(); ++i)
        EXPECT_EQ(one[i].figures, three[i].figures);
}

TEST(RunSweep, FailingPointFillsItsErrorAndTheSweepGoesOn)
{
    // A mass of 0 fails in the first pass; the next point runs.
    const std::vector<SweepAxis> axes{sweepAxis(indexOf(&LauncherParams::projectileMass), 0, 1, 2)};
    const auto points = sweep(axes, 2);
    ASSERT_EQ(points.size(), 2u);
    ASSERT_TRUE(points[0].error.has_value());
    EXPECT_EQ(points[0].error->kind(), ErrorKind::Overflow);
    EXPECT_TRUE(points[0].figures.empty());
    EXPECT_FALSE(points[1].error.has_value());
    EXPECT_EQ(points[1].figures.size(), 18u);

    // A charge voltage below −V_d writes five figures, then fails.
    const auto reversed = sweep({sweepAxis(indexOf(&LauncherParams::chargeVoltage), -1, -1, 1)}, 1);
    EXPECT_EQ(reversed[0].figures.size(), 5u);
    EXPECT_TRUE(reversed[0].error.has_value());
}

TEST(RunSweep, StopsWhenAsked)
{
    // The stop callback returns false once three points are done. Exactly three points must be
    // delivered, so no point after the stop reaches the callback, even with two threads.
    const std::vector<SweepAxis> axes{sweepAxis(indexOf(&LauncherParams::railLength), 100, 300, 20)};
    std::size_t received = 0;
    runSweep(
        defaultParamTexts(), axes, 2, [&received](std::size_t, const SweepPoint&) { ++received; },
        [](std::size_t done, std::size_t) { return done < 3; });
    EXPECT_EQ(received, 3u);
}

// Stops a run at its n-th question.
struct StopAfter : RunObserver {
    // Asked n times, it returns false on the n-th call. It also checks that the passes rise
    // strictly and the time never falls between calls.
    explicit StopAfter(int n) : left(n) {}
    bool keepGoing(std::uint64_t passes, double t) override
    {
        EXPECT_GT(passes, lastPasses);
        EXPECT_GE(t, lastTime);
        lastPasses = passes;
        lastTime = t;
        ++asked;
        return --left > 0;
    }
    int left;
    int asked = 0;
    std::uint64_t lastPasses = 0;
    double lastTime = 0;
};

TEST(RunObserver, IsAskedAsTheRunGoesAndCanStopIt)
{
    StopAfter never(1000);
    const DischargeOutcome full = simulateDischarge(defaultLauncherParams(), kDischargePassLimit, &never);
    // The observer is asked once every kObserverInterval passes, and not at the run's last pass.
    // For example, with 2500 passes and an interval of 1000 it would be asked 2 times.
    EXPECT_EQ(never.asked, int((full.capacitorPasses + full.diodePasses - 1) / kObserverInterval));
    EXPECT_EQ(full, simulateDischarge(defaultLauncherParams())); // watching changes nothing

    StopAfter third(3);
    EXPECT_THROW(simulateDischarge(defaultLauncherParams(), kDischargePassLimit, &third), RunCancelled);
    EXPECT_EQ(third.asked, 3);
    // Stopping at the third ask leaves the count at exactly three intervals of passes.
    EXPECT_EQ(third.lastPasses, 3 * kObserverInterval);
}

} // namespace
} // namespace quarvel
