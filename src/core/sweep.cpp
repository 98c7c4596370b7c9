#include "core/sweep.h"

#include "platform/checked.h"
#include "platform/number_text.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quarvel {

ShotRun runShotFromTexts(const ParamTexts& texts, const FigureSink& sink, RunObserver* observer)
{
    const LauncherParams params = launcherParamsFromTexts(textsAtOptions(texts));
    const DischargeOutcome outcome = simulateDischarge(params, kDischargePassLimit, observer);
    const auto textOf = [&texts](double LauncherParams::*field) { return texts[launcherParamIndex(launcherParamInfo(field))]; };
    computeShotResult(params, outcome,
                      BankTexts{textOf(&LauncherParams::chargeVoltage), textOf(&LauncherParams::capacitance)}, sink);
    return {params, outcome};
}

SweepAxis sweepAxis(std::size_t param, double from, double to, std::size_t count)
{
    SweepAxis axis{param, {}};
    axis.texts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // from + (to − from) · i / (count − 1), with the last point exactly at `to`.
        double value = from;
        if (i + 1 == count && count > 1)
            value = to;
        else if (i > 0)
            value = Real(Real(from) + (Real(to) - from) * double(i) / double(count - 1)).value();
        axis.texts.push_back(formatNumber(value));
    }
    return axis;
}

namespace {

SweepPoint runPoint(const ParamTexts& base, const std::vector<SweepAxis>& axes, std::size_t index)
{
    SweepPoint point;
    ParamTexts texts = base;
    point.variedTexts.resize(axes.size());
    // The last axis varies fastest.
    for (std::size_t a = axes.size(); a-- > 0;) {
        const std::size_t size = axes[a].texts.size();
        point.variedTexts[a] = axes[a].texts[index % size];
        texts[axes[a].param] = point.variedTexts[a];
        index /= size;
    }
    try {
        runShotFromTexts(texts, [&point](const ShotFigureInfo&, const std::string& text) { point.figures.push_back(text); });
    } catch (const RuntimeError& error) {
        point.error = error;
    }
    return point;
}

} // namespace

void runSweep(const ParamTexts& base, const std::vector<SweepAxis>& axes, unsigned threads,
              const std::function<void(std::size_t index, const SweepPoint& point)>& onPoint,
              const std::function<bool(std::size_t done, std::size_t total)>& keepGoing)
{
    std::size_t total = 1;
    for (const SweepAxis& axis : axes)
        total *= axis.texts.size();

    std::vector<std::optional<SweepPoint>> done(total);
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};

    const auto work = [&] {
        for (std::size_t i = next++; i < total && !stop; i = next++) {
            SweepPoint point = runPoint(base, axes, i);
            const std::lock_guard lock(mutex);
            done[i] = std::move(point);
            ready.notify_all();
        }
    };
    std::vector<std::jthread> workers;
    for (unsigned t = 0; t < std::max(1u, threads); ++t)
        workers.emplace_back(work);
    // However this ends, the workers stop taking points before they are joined.
    struct StopWorkers {
        std::atomic<bool>& stop;
        ~StopWorkers() { stop = true; }
    } stopWorkers{stop};

    for (std::size_t i = 0; i < total; ++i) {
        std::optional<SweepPoint> point;
        {
            std::unique_lock lock(mutex);
            ready.wait(lock, [&] { return done[i].has_value(); });
            point = std::move(done[i]);
            done[i].reset();
        }
        onPoint(i, *point);
        if (keepGoing && !keepGoing(i + 1, total))
            break;
    }
}

} // namespace quarvel
