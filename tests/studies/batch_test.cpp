/*
 * Tests how a batch of designs is shared across threads and what each design yields. partSize
 * picks the part size from the item count, the threads and the least and most sizes; runInParts
 * calls a callback for each [first, end) range, keeps a batch of at most one lane group whole on
 * the calling thread, and passes a part's exception on to its caller. runBatch hands each design's
 * BatchShot on once, and these tests compare it with runShot and computeShotResult run on the same
 * design alone. The last test bounds the thread counts by the hardware threads.
 */
#include "studies/batch.h"

#include "core/shot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace quarvel {
namespace {


// Default parameter texts with the time step set to the text "100"; every batch design below
// starts from it.
ParamTexts quickTexts()
{
    ParamTexts texts = defaultParamTexts();
    texts[launcherParamIndex(&LauncherParams::timeStep)] = "100";
    return texts;
}

TEST(BatchParts, SizeIsTheThreadsShareWithinItsBounds)
{
    struct Case {
        const char* name;
        std::size_t count;
        unsigned threads;
        std::size_t least;
        std::size_t most;
        std::size_t size;
    };
    // Read from these rows: count shared among threads, held between least and most, yet never
    // above count. 64/2 is 32; 1000/2 is held to 32; 6/2 = 3 is raised to 4; 3 items stay 3; 0
    // threads count as one, so 10.
    const Case cases[] = {
        {"a share of each thread", 64, 2, 4, 32, 32},
        {"no more than most", 1000, 2, 4, 32, 32},
        {"no fewer than a vector of lanes", 6, 2, 4, 32, 4},
        {"a batch within one vector stays whole", 4, 2, 4, 4, 4},
        {"a batch smaller than a vector stays whole", 3, 8, 4, 3, 3},
        {"one at a time", 5, 2, 1, 1, 1},
        {"threads as asked, none as one", 10, 0, 1, 100, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(partSize(c.count, c.threads, c.least, c.most), c.size);
    }
}

// A batch no larger than one vector of lanes runs whole on the calling
// thread, whatever the threads; a larger one is shared out, each item once,
// no part smaller than the least asked for but the last.
TEST(BatchParts, ASmallBatchStaysOnTheCallingThread)
{
    // Counts of 1 and of exactly one lane group must both run as one part on this thread, though
    // four threads are offered.
    for (const std::size_t count : {std::size_t(1), laneGroup()}) {
        std::vector<std::pair<std::size_t, std::size_t>> parts;
        std::set<std::thread::id> threads;
        runInParts(count, 4, laneGroup(), count, [&](std::size_t first, std::size_t end) {
            parts.emplace_back(first, end);
            threads.insert(std::this_thread::get_id());
            return true;
        });
        EXPECT_EQ(parts, (std::vector<std::pair<std::size_t, std::size_t>>{{0, count}}));
        EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    }

    std::mutex mutex;
    std::vector<int> seen(37, 0);
    std::vector<std::size_t> sizes;
    // 37 items over 3 threads with least 5 and most 8: 37/3 = 12 is held to 8, so parts are 8 long
    // with a last one of 37 % 8 = 5. The mutex guards seen and sizes, which parts running on other
    // threads also write.
    runInParts(seen.size(), 3, 5, 8, [&](std::size_t first, std::size_t end) {
        const std::lock_guard lock(mutex);
        sizes.push_back(end - first);
        for (std::size_t i = first; i < end; ++i)
            ++seen[i];
        return true;
    });
    // Each index was covered exactly once, with no gap and no overlap.
    EXPECT_EQ(seen, std::vector<int>(37, 1));
    for (const std::size_t size : sizes)
        EXPECT_TRUE(size == 8 || size == 37 % 8) << size;
}

// An exception from a part is passed on once every thread is done.
TEST(BatchParts, AnExceptionFromAPartIsPassedOn)
{
    // Parts of 4 over 40 items put one part at 8; its exception reaches the caller instead of
    // being lost on a worker thread.
    EXPECT_THROW(runInParts(40, 2, 1, 4,
                            [](std::size_t first, std::size_t) {
                                if (first == 8)
                                    throw std::runtime_error("part failed");
                                return true;
                            }),
                 std::runtime_error);
}

// Each design of a batch comes out once, as the shot alone gives it: its
// figures' texts, or its error; a cancelled batch hands every shot on marked
// cancelled and does not throw.
TEST(RunBatch, EachDesignAsItsShotAloneOrCancelled)
{
    // Designs 1 and 3 change capacitance and rail length, design 2 has a mass that is no number,
    // and designs 0 and 4 keep the defaults.
    std::vector<ParamTexts> designs(5, quickTexts());
    designs[1][launcherParamIndex(&LauncherParams::capacitance)] = "15000";
    designs[2][launcherParamIndex(&LauncherParams::projectileMass)] = std::string(1, 'x'); // no number
    designs[3][launcherParamIndex(&LauncherParams::railLength)] = "10";
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "run");
        // The flag is set before the run, so in the cancelled pass every shot sees the
        // cancellation.
        const std::atomic<bool> cancel{cancelled};
        CancelWatch watch(&cancel);
        std::vector<int> handed(designs.size(), 0);
        std::vector<BatchShot> shots(designs.size());
        // The callback gets the design's index and its shot by rvalue, which is moved into place.
        runBatch(designs, watch, kDischargePassLimit, [&](std::size_t i, BatchShot&& shot) {
            ++handed[i];
            shots[i] = std::move(shot);
        });
        EXPECT_EQ(handed, std::vector<int>(designs.size(), 1));
        for (std::size_t i = 0; i < designs.size(); ++i) {
            SCOPED_TRACE(i);
            // Design 2 fails on its text in both passes, so it carries a TypeMismatch and is never
            // marked cancelled.
            if (i == 2) {
                ASSERT_TRUE(shots[i].error);
                EXPECT_EQ(shots[i].error->kind(), ErrorKind::TypeMismatch);
                EXPECT_FALSE(shots[i].cancelled);
                continue;
            }
            EXPECT_EQ(shots[i].cancelled, cancelled);
            if (cancelled)
                continue;
            std::vector<std::string> alone;
            // The same design run alone through runShot gives the figure texts the batch shot must
            // match.
            runShot(designs[i], [&alone](const ShotFigureInfo&, const std::string& text) { alone.push_back(text); });
            EXPECT_EQ(shots[i].figures, alone);
            ASSERT_TRUE(shots[i].result);
            // The result recomputed from the shot's own params and outcome must equal the one the
            // batch stored.
            EXPECT_EQ(*shots[i].result, computeShotResult(shots[i].params, *shots[i].outcome,
                                                          bankTexts(designs[i]),
                                                          [](const ShotFigureInfo&, const std::string&) {}));
        }
    }
}

TEST(DefaultThreads, EveryHardwareThreadAndNoMore)
{
    // The default uses every hardware thread, and at least one when none is reported.
    EXPECT_EQ(defaultThreads(), std::max(1u, hardwareThreads()));
    EXPECT_EQ(threadsWithin(1), 1u);
    EXPECT_EQ(threadsWithin(0), 1u);
    // When the hardware thread count is unknown (0), only the lower bound of threadsWithin can be
    // checked.
    if (hardwareThreads() != 0) {
        EXPECT_EQ(threadsWithin(hardwareThreads() + 7), hardwareThreads());
    }
}

} // namespace
} // namespace quarvel
