/*
 * Runs batches of shots and shares work out over threads. runBatch converts each design's texts
 * and hands designs whose texts fail straight to done. It steps the rest together through
 * simulateDischarges, or one by one through simulateContinuous, turns each finished discharge into
 * its figures, and at the end hands on every design not yet handed as cancelled. partSize fixes
 * how many items a part holds. detail::Parts holds the shared cursor, the first exception and the
 * threads; runInParts and PartsInBackground both fill one and let threads run its loop until the
 * parts run out or a work fails.
 */
#include "studies/batch.h"

#include "core/lanes/multi_shot.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

namespace quarvel {

unsigned hardwareThreads()
{
    // The standard library gives 0 when the count cannot be found.
    return std::thread::hardware_concurrency();
}

unsigned defaultThreads()
{
    // Raises a 0 from hardwareThreads to 1.
    return std::max(1u, hardwareThreads());
}

unsigned threadsWithin(unsigned asked)
{
    const unsigned hardware = hardwareThreads();
    asked = std::max(1u, asked);
    // With 8 hardware threads: asked 0 gives 1, asked 12 gives 8, and asked 5 stays 5; with
    // hardware 0 the request is kept as it is.
    return hardware != 0 && asked > hardware ? hardware : asked;
}

std::size_t laneGroup()
{
    return laneWidth();
}

void runBatch(std::span<const ParamTexts> designs, CancelWatch& watch, std::uint64_t passLimit,
              const BatchShotDone& done, const ModelChoice& model)
{
    // Both are indexed by the design's place; handed makes sure each design reaches done once,
    // either here, in shotDone or in the cancelled loop below.
    std::vector<BatchShot> shots(designs.size());
    std::vector<bool> handed(designs.size(), false);
    // The shot is moved into done, so shots[i] must not be read after hand(i).
    const auto hand = [&](std::size_t i) {
        handed[i] = true;
        done(i, std::move(shots[i]));
    };

    // The texts read and converted in the read order, as the solve button
    // reads them: a text that is no number is its design's error.
    std::vector<LauncherParams> params;
    std::vector<BankTexts> banks;
    std::vector<std::size_t> designOfShot;
    // params, banks and designOfShot are indexed by shot s and cover only designs whose texts
    // converted; designs 0, 1 and 2 with design 1 failing give designOfShot = {0, 2}.
    for (std::size_t i = 0; i < designs.size(); ++i) {
        const ParamTextOf textOf = textsOf(designs[i]);
        try {
            params.push_back(launcherParamsFromTexts(textOf));
        } catch (const RuntimeError& error) {
            shots[i].error = error;
            hand(i);
            continue;
        }
        shots[i].params = params.back();
        banks.push_back(bankTexts(textOf));
        designOfShot.push_back(i);
    }

    // The discharges side by side; each shot's figures as soon as it is done.
    const auto shotDone = [&](std::size_t s, DischargeResult result) {
        // The lanes report s, the place among converted designs, which designOfShot maps back to
        // the design.
        const std::size_t i = designOfShot[s];
        BatchShot& shot = shots[i];
        if (RuntimeError* error = std::get_if<RuntimeError>(&result)) {
            shot.error = std::move(*error);
        } else {
            shot.outcome = std::get<DischargeOutcome>(std::move(result));
            try {
                // Figures are appended as computeShotResult makes them, so an error midway leaves
                // the figures made before it.
                shot.result = computeShotResult(
                    params[s], *shot.outcome, banks[s],
                    [&shot](const ShotFigureInfo&, const std::string& text) { shot.figures.push_back(text); });
            } catch (const RuntimeError& error) {
                shot.error = error;
            }
        }
        hand(i);
    };
    // A watch that is already stopped skips all stepping; every converted design then comes out
    // cancelled in the loop below.
    if (!watch.stopped()) {
        try {
            if (model.continuous()) {
                // The continuous model takes no lanes: each shot alone, in
                // the designs' order, as runShot solves it.
                for (std::size_t s = 0; s < params.size(); ++s) {
                    DischargeResult result;
                    try {
                        // Catching each shot's RuntimeError here keeps one failing shot from
                        // ending the others; RunCancelled is not caught and leaves the loop.
                        result = simulateContinuous(params[s], model.tolerance, &watch);
                    } catch (const RuntimeError& error) {
                        result = error;
                    }
                    shotDone(s, std::move(result));
                }
            } else {
                // shotDone is called for each shot as it ends, in no fixed order.
                simulateDischarges(params, shotDone, passLimit, &watch);
            }
        } catch (const RunCancelled&) {
            // The shots not done yet are handed on below, cancelled.
        }
    }
    // Whatever ended the run, a design not handed by now gets its shot marked cancelled.
    for (std::size_t i = 0; i < designs.size(); ++i) {
        if (!handed[i]) {
            shots[i].cancelled = true;
            hand(i);
        }
    }
}

std::size_t partSize(std::size_t count, unsigned threads, std::size_t least, std::size_t most)
{
    // Ceiling division, with 0 threads taken as 1. For count 100 and 8 threads the share is 13;
    // least 16 raises it to 16. least above count is cut to count, and most below that lower bound
    // is raised to it.
    const std::size_t share = (count + std::max(1u, threads) - 1) / std::max(1u, threads);
    const std::size_t lowest = std::max<std::size_t>(1, std::min(least, count));
    return std::clamp(share, lowest, std::max(lowest, most));
}

// The parts and the threads that take them.
struct detail::Parts {
    std::size_t count = 0;
    std::size_t part = 1;
    // Called with [first, end); false stops only the thread that called it.
    std::function<bool(std::size_t, std::size_t)> work;
    std::mutex mutex;
    // The first item not yet taken; read and moved only under mutex.
    std::size_t next = 0;
    // The first exception any work threw; once set, no thread takes another part.
    std::exception_ptr failure;
    std::vector<std::jthread> threads;

    // The next part, in order; none when all are taken or a work failed.
    bool take(std::size_t& first, std::size_t& end)
    {
        const std::lock_guard lock(mutex);
        // A failure stops new parts, but a thread already in its work finishes that part.
        if (failure || next >= count)
            return false;
        first = next;
        end = std::min(count, next + part);
        next = end;
        return true;
    }

    void run()
    {
        std::size_t first = 0;
        std::size_t end = 0;
        while (take(first, end)) {
            try {
                if (!work(first, end))
                    return;
            } catch (...) {
                // Only the first exception is kept; later ones are dropped.
                const std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                return;
            }
        }
    }

    // The threads worth starting: no more than the parts.
    std::size_t workers(unsigned threads) const
    {
        // Threads capped at the number of parts: count 100 in parts of 16 gives 7 parts, so at
        // most 7 threads.
        return std::min<std::size_t>(std::max(1u, threads), (count + part - 1) / part);
    }
};

// The state is on the heap at a fixed address, so the raw pointer each thread captures stays valid
// for the object's life.
PartsInBackground::PartsInBackground(std::size_t count, unsigned threads, std::size_t least, std::size_t most,
                                     std::function<bool(std::size_t first, std::size_t end)> work)
    : state_(std::make_unique<detail::Parts>())
{
    state_->count = count;
    state_->part = partSize(count, threads, least, most);
    state_->work = std::move(work);
    const std::size_t workers = count == 0 ? 0 : state_->workers(threads);
    for (std::size_t t = 0; t < workers; ++t)
        state_->threads.emplace_back([state = state_.get()] { state->run(); });
}

PartsInBackground::~PartsInBackground()
{
    // Clearing the jthreads joins each one, so the destructor blocks until every part is done; a
    // failure is not rethrown here.
    state_->threads.clear();
}

void PartsInBackground::wait()
{
    // The threads are joined before failure is read, so no work can still be writing it.
    state_->threads.clear();
    if (state_->failure)
        std::rethrow_exception(state_->failure);
}

void runInParts(std::size_t count, unsigned threads, std::size_t least, std::size_t most,
                const std::function<bool(std::size_t first, std::size_t end)>& work)
{
    if (count == 0)
        return;
    // The state lives on this stack frame and the threads capture it by reference; they are all
    // joined below before it goes out of scope.
    detail::Parts state;
    state.count = count;
    state.part = partSize(count, threads, least, most);
    state.work = work;
    // The calling thread is one of the workers: a batch of one part starts none.
    const std::size_t workers = state.workers(threads);
    // Counting starts at 1 because the calling thread is the first worker.
    for (std::size_t t = 1; t < workers; ++t)
        state.threads.emplace_back([&state] { state.run(); });
    state.run();
    // Joins the started threads before failure is read and before the state is destroyed.
    state.threads.clear();
    if (state.failure)
        std::rethrow_exception(state.failure);
}

} // namespace quarvel
