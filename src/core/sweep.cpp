#include "core/sweep.h"

#include "platform/checked.h"
#include "platform/number_text.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quarvel {

std::string SweepAxis::textAt(std::size_t i) const
{
    // from + (to − from) · i / (count − 1), with the last point exactly at `to`.
    double value = from;
    if (i + 1 == count && count > 1)
        value = to;
    else if (i > 0)
        value = Real(Real(from) + (Real(to) - from) * double(i) / double(count - 1)).value();
    return formatNumber(value);
}

SweepAxis sweepAxis(std::size_t param, double from, double to, std::size_t count)
{
    const SweepAxis axis{param, from, to, count};
    // Every point once, so that a range beyond a double fails before the
    // sweep starts, not at its n-th point.
    try {
        for (std::size_t i = 1; i + 1 < count; ++i)
            (void)Real(Real(from) + (Real(to) - from) * double(i) / double(count - 1));
    } catch (RuntimeError& error) {
        throw RuntimeError(error.kind(), "参数“" + std::string(launcherParamTable[param].label) + "”从 " +
                                             formatNumber(from) + " 到 " + formatNumber(to) + " 取 " +
                                             std::to_string(count) + " 点，点的值超出了双精度数的范围");
    }
    return axis;
}

namespace {

// A point as a worker leaves it: done, or stopped part-way by the sweep's end.
struct DonePoint {
    SweepPoint point;
    bool cancelled = false;
};

// Stops the shots of a sweep that is ending.
class SweepStop : public RunObserver {
public:
    SweepStop(const std::atomic<bool>& ending, const std::atomic<bool>* cancel) : ending_(ending), cancel_(cancel) {}
    bool keepGoing(std::uint64_t, double, double, double) override { return !stopped(); }
    bool stopped() const { return ending_ || (cancel_ && *cancel_); }

private:
    const std::atomic<bool>& ending_;
    const std::atomic<bool>* cancel_;
};

DonePoint runPoint(const ParamTexts& base, const std::vector<SweepAxis>& axes, std::size_t index, RunObserver& observer)
{
    DonePoint done;
    SweepPoint& point = done.point;
    ParamTexts texts = base;
    point.variedTexts.resize(axes.size());
    // The last axis varies fastest.
    for (std::size_t a = axes.size(); a-- > 0;) {
        const std::size_t size = axes[a].size();
        point.variedTexts[a] = axes[a].textAt(index % size);
        texts[axes[a].param] = point.variedTexts[a];
        index /= size;
    }
    try {
        runShot(
            texts, [&point](const ShotFigureInfo&, const std::string& text) { point.figures.push_back(text); },
            &observer);
    } catch (const RuntimeError& error) {
        point.error = error;
    } catch (const RunCancelled&) {
        done.cancelled = true;
    }
    return done;
}

} // namespace

std::size_t sweepPointCount(const std::vector<SweepAxis>& axes)
{
    std::size_t total = 1;
    for (const SweepAxis& axis : axes)
        total *= axis.size();
    return total;
}

SweepRange sweepShard(std::size_t total, std::size_t part, std::size_t parts)
{
    // total and parts are at most a few million, so the products fit.
    return {(part - 1) * total / parts, part * total / parts};
}

void runSweep(const ParamTexts& base, const std::vector<SweepAxis>& axes, unsigned threads,
              const std::function<void(std::size_t index, const SweepPoint& point)>& onPoint,
              const std::function<bool(std::size_t done, std::size_t total)>& keepGoing, const std::atomic<bool>* cancel)
{
    runSweep(base, axes, SweepRange{0, sweepPointCount(axes)}, threads, onPoint, keepGoing, cancel);
}

void runSweep(const ParamTexts& base, const std::vector<SweepAxis>& axes, SweepRange range, unsigned threads,
              const std::function<void(std::size_t index, const SweepPoint& point)>& onPoint,
              const std::function<bool(std::size_t done, std::size_t total)>& keepGoing, const std::atomic<bool>* cancel)
{
    // Within the range, points are counted from its first: point i of the
    // range is point first + i of the grid.
    const std::size_t first = range.first;
    const std::size_t total = range.end > range.first ? range.end - range.first : 0;
    if (total == 0)
        return;
    threads = std::max(1u, threads);

    // Points done or in hand wait in a ring of slots, point i in slot i mod
    // its size: a worker takes a point only while its slot is free.
    std::vector<std::optional<DonePoint>> slots(std::min(total, threads * kSweepPointsPerThread));
    std::mutex mutex;
    std::condition_variable pointDone; // a slot was filled
    std::condition_variable slotFree;  // a point was handed on, or the sweep is ending
    std::size_t next = 0;              // the next point to take
    std::size_t handed = 0;            // points handed on: their slots are free again
    std::atomic<bool> ending{false};
    const SweepStop watch(ending, cancel);

    const auto work = [&] {
        SweepStop observer(ending, cancel);
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock lock(mutex);
                slotFree.wait(lock, [&] { return ending || next >= total || next < handed + slots.size(); });
                if (ending || next >= total)
                    return;
                i = next++;
            }
            DonePoint point = runPoint(base, axes, first + i, observer);
            {
                const std::lock_guard lock(mutex);
                slots[i % slots.size()] = std::move(point);
            }
            pointDone.notify_one();
        }
    };
    std::vector<std::jthread> workers;
    for (unsigned t = 0; t < threads && t < total; ++t)
        workers.emplace_back(work);
    // However this ends, the workers stop (their shots too) before they are joined.
    struct EndSweep {
        std::mutex& mutex;
        std::atomic<bool>& ending;
        std::condition_variable& slotFree;
        ~EndSweep()
        {
            {
                const std::lock_guard lock(mutex);
                ending = true;
            }
            slotFree.notify_all();
        }
    } endSweep{mutex, ending, slotFree};

    for (std::size_t i = 0; i < total && !watch.stopped(); ++i) {
        std::optional<DonePoint> point;
        {
            std::unique_lock lock(mutex);
            pointDone.wait(lock, [&] { return slots[i % slots.size()].has_value(); });
            point = std::move(slots[i % slots.size()]);
            slots[i % slots.size()].reset();
            handed = i + 1;
        }
        slotFree.notify_all();
        if (point->cancelled)
            break;
        onPoint(first + i, point->point);
        if (keepGoing && !keepGoing(i + 1, total))
            break;
    }
}

} // namespace quarvel
