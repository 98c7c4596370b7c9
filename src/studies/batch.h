#pragma once

// Shots in numbers, as every study runs them: texts → parameters → lanes on
// threads → figures. A batch of designs' texts is read and converted as the
// solve button reads them (an error stays the design's), the discharges are
// stepped side by side in the processor's vector lanes (simulateDischarges),
// and each shot's eighteen figures are made as runShot makes them, so that
// every figure is the one the shot alone gives, bit for bit.
//
// The threads are shared out here and only here: runInParts hands contiguous
// parts of a batch to the threads, in order, never a part smaller than one
// vector of lanes (a batch that fills no more than one vector runs on the
// calling thread: a second thread would step half-empty vectors at the cost
// of its start and its wait). The sweep, the optimiser, the design rounding
// and the fit all run their shots through it.

#include "core/continuous/continuous.h"
#include "core/discharge.h"
#include "core/launcher_params.h"
#include "core/shot_result.h"
#include "platform/runtime_error.h"
#include "studies/cancel_watch.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quarvel {

// The machine's hardware threads, 0 where it does not tell.
unsigned hardwareThreads();

// The threads a study runs on unless told otherwise: every hardware thread,
// at least one.
unsigned defaultThreads();

// The threads asked for (at least one), cut to the machine's hardware threads
// where it tells them: more would only take turns on the same cores.
unsigned threadsWithin(unsigned asked);

// The fewest shots worth a thread of their own: the lanes of one vector of
// the lane set that runs the shots here.
std::size_t laneGroup();

// What one design's shot gave.
struct BatchShot {
    LauncherParams params;                    // as read from its texts
    std::optional<DischargeOutcome> outcome;  // when the discharge ran to its end
    std::vector<std::string> figures;         // the figures' texts, those made before an error
    std::optional<ShotResult> result;         // when all eighteen figures were made
    std::optional<RuntimeError> error;        // the run-time error that ended it
    bool cancelled = false;                   // stopped by the watch before its end
};

// Receives a design's shot: its place in the batch, and the shot.
using BatchShotDone = std::function<void(std::size_t index, BatchShot&& shot)>;

// Runs the shot of each design's thirteen texts on the calling thread, the
// discharges side by side in the lanes, each shot handed to done (once) as
// soon as it is known, not in the designs' order. A shot that needs more than
// passLimit passes ends in its RunLimit error. When the watch stops the run,
// the shots not done come out cancelled; it never throws for that.
// The continuous model runs each design's shot alone (simulateContinuous),
// with passLimit unused.
void runBatch(std::span<const ParamTexts> designs, CancelWatch& watch, std::uint64_t passLimit,
              const BatchShotDone& done, const ModelChoice& model = {});

// The parts of a batch of `count` items as the threads take them: each of
// ⌈count / threads⌉ items, within least and most, the last one shorter;
// least is no more than count and most no less than least.
std::size_t partSize(std::size_t count, unsigned threads, std::size_t least, std::size_t most);

// Runs work(first, end) over consecutive parts of items 0 to count − 1, of
// partSize(count, threads, least, most) items each, on at most `threads`
// threads (at least one), each taking the next part when it is done with its
// last; the calling thread takes parts too, and no thread is started when
// there is only one part. A thread whose work returns false takes no more
// parts. Returns when every thread is done; an exception from work is passed
// on once every thread is.
void runInParts(std::size_t count, unsigned threads, std::size_t least, std::size_t most,
                const std::function<bool(std::size_t first, std::size_t end)>& work);

namespace detail {
struct Parts;
}

// The same, the calling thread free: the threads start at once, and the
// destructor waits for them.
class PartsInBackground {
public:
    PartsInBackground(std::size_t count, unsigned threads, std::size_t least, std::size_t most,
                      std::function<bool(std::size_t first, std::size_t end)> work);
    ~PartsInBackground();
    PartsInBackground(const PartsInBackground&) = delete;
    PartsInBackground& operator=(const PartsInBackground&) = delete;

    // Waits for the threads; the first exception of a work, if any, is thrown.
    void wait();

private:
    std::unique_ptr<detail::Parts> state_;
};

} // namespace quarvel
