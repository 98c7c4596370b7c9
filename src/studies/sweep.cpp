#include "studies/sweep.h"

#include "studies/batch.h"
#include "studies/cancel_watch.h"

#include "core/rounding.h"
#include "platform/checked.h"
#include "platform/csv_text.h"
#include "platform/number_text.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace quarvel {

std::string SweepAxis::textAt(std::size_t i) const
{
    // from + (to − from) · i / (count − 1), with the last point exactly at `to`.
    double value = from;
    if (i + 1 == count && count > 1)
        value = to;
    else if (i > 0)
        value = Real(Real(from) + (Real(to) - from) * double(i) / double(count - 1)).value();
    if (!shortTexts || i == 0 || i + 1 == count)
        return formatNumber(value);
    return shortestTextWithin(value, std::fabs((to - from) / double(count - 1)) * kShortGridShare);
}

std::vector<std::size_t> sweepCheckColumns(const DesignRatings& ratings)
{
    std::vector<std::size_t> columns;
    for (std::size_t i = 0; i < checkQuantityTable.size(); ++i) {
        const std::string_view name = checkQuantityTable[i].name;
        if ((name == "armatureHeating" && !(ratings.armatureArea && ratings.armatureMaterial)) ||
            (name == "railHeating" && !(ratings.railArea && ratings.railMaterial)))
            continue;
        columns.push_back(i);
    }
    return columns;
}

std::string sweepCsvHeader(const std::vector<SweepAxis>& axes, const DesignRatings* checks)
{
    std::string line;
    for (const SweepAxis& axis : axes)
        line.append(launcherParamTable[axis.param].option).append(",");
    for (const ShotFigureInfo& figure : shotFigureTable)
        line.append(figure.name).append(",");
    line += "error";
    if (checks) {
        for (const std::size_t i : sweepCheckColumns(*checks))
            line.append(",").append(checkQuantityTable[i].name);
    }
    return line + '\n';
}

std::string sweepCsvRow(const SweepPoint& point, const DesignRatings* checks)
{
    std::string line;
    for (const std::string& text : point.variedTexts)
        line += csvField(text) + ',';
    for (std::size_t f = 0; f < shotFigureTable.size(); ++f)
        line += (f < point.figures.size() ? csvField(point.figures[f]) : std::string()) + ',';
    if (point.error)
        line += errorKindName(point.error->kind());
    if (checks) {
        for (const std::size_t i : sweepCheckColumns(*checks)) {
            line += ',';
            if (point.checks)
                line += formatNumber(checkQuantity(*point.checks, i));
        }
    }
    return line + '\n';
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

// The texts of point `index` of the grid: the base texts with the point's
// varied texts in place.
ParamTexts pointTexts(const ParamTexts& base, const std::vector<SweepAxis>& axes, std::size_t index, SweepPoint& point)
{
    ParamTexts texts = base;
    point.variedTexts.resize(axes.size());
    // The last axis varies fastest.
    for (std::size_t a = axes.size(); a-- > 0;) {
        const std::size_t size = axes[a].size();
        point.variedTexts[a] = axes[a].textAt(index % size);
        texts[axes[a].param] = point.variedTexts[a];
        index /= size;
    }
    return texts;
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

SweepResult runSweep(const ParamTexts& base, const std::vector<SweepAxis>& axes, unsigned threads,
              const std::function<void(std::size_t index, const SweepPoint& point)>& onPoint,
              const std::function<bool(std::size_t done, std::size_t total)>& keepGoing, const std::atomic<bool>* cancel,
              const ModelChoice& model, const DesignRatings* checks)
{
    return runSweep(base, axes, SweepRange{0, sweepPointCount(axes)}, threads, onPoint, keepGoing, cancel, model,
                    checks);
}

SweepResult runSweep(const ParamTexts& base, const std::vector<SweepAxis>& axes, SweepRange range, unsigned threads,
              const std::function<void(std::size_t index, const SweepPoint& point)>& onPoint,
              const std::function<bool(std::size_t done, std::size_t total)>& keepGoing, const std::atomic<bool>* cancel,
              const ModelChoice& model, const DesignRatings* checks)
{
    // Within the range, points are counted from its first: point i of the
    // range is point origin + i of the grid.
    const std::size_t origin = range.first;
    const std::size_t total = range.end > range.first ? range.end - range.first : 0;
    SweepResult result;
    if (total == 0)
        return result;
    threads = std::max(1u, threads);

    // Points done or in hand wait in a ring of slots, point i in slot i mod
    // its size: a thread runs the points it took only while their slots are
    // free.
    std::vector<std::optional<DonePoint>> slots(std::min(total, threads * kSweepPointsPerThread));
    std::mutex mutex;
    std::condition_variable pointDone; // a slot was filled
    std::condition_variable slotFree;  // a point was handed on, or the sweep is ending
    std::size_t handed = 0;            // points handed on: their slots are free again
    std::atomic<bool> ending{false};
    const CancelWatch watch(cancel, &ending);

    // The threads take parts of the range in order, at most kSweepBatch
    // points, at least a vector of lanes; small sweeps share their points
    // out among the threads. A thread waits for the slots of the part it
    // took: those before it are taken already, so they come free.
    const auto work = [&](std::size_t first, std::size_t end) {
        {
            std::unique_lock lock(mutex);
            slotFree.wait(lock, [&] { return ending || end <= handed + slots.size(); });
            if (ending)
                return false;
        }
        std::vector<SweepPoint> points(end - first);
        std::vector<ParamTexts> texts;
        for (std::size_t k = 0; k < points.size(); ++k)
            texts.push_back(pointTexts(base, axes, origin + first + k, points[k]));
        CancelWatch observer(cancel, &ending);
        runBatch(texts, observer, kDischargePassLimit, [&](std::size_t k, BatchShot&& shot) {
            DonePoint done{std::move(points[k]), shot.cancelled};
            done.point.figures = std::move(shot.figures);
            done.point.error = std::move(shot.error);
            if (checks && shot.outcome && !done.point.error) {
                try {
                    done.point.checks = checkQuantities(shot.params, *shot.outcome, *checks);
                } catch (const RuntimeError& error) {
                    done.point.error = error;
                }
            }
            {
                const std::lock_guard lock(mutex);
                slots[(first + k) % slots.size()] = std::move(done);
            }
            pointDone.notify_one();
        }, model);
        return true;
    };
    PartsInBackground workers(total, threads, laneGroup(), kSweepBatch, work);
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
        onPoint(origin + i, point->point);
        result.points = i + 1;
        if (keepGoing && !keepGoing(i + 1, total))
            break;
    }
    result.cancelled = result.points < total && watch.cancelled();
    return result;
}

} // namespace quarvel
