#include "studies/trace_fit.h"

#include "studies/batch.h"
#include "studies/cancel_watch.h"
#include "core/discharge.h"
#include "core/shot_curves.h"
#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include <Eigen/Dense>
#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <exception>

namespace quarvel {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The model's current as the probe reads it, and the shot's exit velocity, for
// one set of parameters.
struct ModelShot {
    std::vector<double> t; // s, model time
    std::vector<double> I; // A, the reading: the launcher's current, drooped where the probe droops
    double velocity = 0.0; // m/s
    double peak = 0.0;     // A, of the launcher's current
    bool exited = false;   // the projectile left the rails: the current after the end is not known
    double tail = 0.0;     // A, the reading just after the end, which then decays with the droop's τ
    std::uint64_t passes = 0;
};

// The integrator's droop y' = x' − y/τ over the curve, exact for a current
// linear between its samples; a jump of the current passes as it is. Returns
// the reading just after the end, where the current drops to 0.
double droop(const std::vector<double>& t, std::vector<double>& I, double tau)
{
    if (I.empty())
        return 0.0;
    double y = I[0];
    double previous = I[0];
    for (std::size_t j = 1; j < I.size(); ++j) {
        const double h = t[j] - t[j - 1];
        const double decay = std::exp(-h / tau);
        const double rise = -std::expm1(-h / tau);
        const double x = I[j];
        y = y * decay + (x - previous) / h * tau * rise;
        previous = x;
        I[j] = y;
    }
    return y - previous;
}

// The shot of params with its curves recorded, solved in the model chosen
// (the scheme for at most passLimit passes). Throws RuntimeError, or
// RunCancelled when the watch stops it.
ModelShot runModelShot(const LauncherParams& params, const ModelChoice& model, std::uint64_t passLimit,
                       CancelWatch& watch, std::optional<double> droopTau)
{
    ShotCurves curves;
    const DischargeOutcome outcome = simulateInModel(params, model, passLimit, &watch, &curves);
    ModelShot shot;
    shot.velocity = outcome.finalVelocity;
    shot.passes = outcome.capacitorPasses + outcome.diodePasses;
    shot.exited = outcome.finalPosition > params.railLength;
    for (const CurveSample& sample : curves.samples) {
        if (!shot.t.empty() && !(sample.t > shot.t.back()))
            continue;
        shot.t.push_back(sample.t);
        shot.I.push_back(sample.I);
        shot.peak = std::max(shot.peak, std::abs(sample.I));
    }
    if (droopTau)
        shot.tail = droop(shot.t, shot.I, *droopTau);
    return shot;
}

// What the model says of each sample of a trace: its reading, and how much
// the sample counts (0 clipped or after the model's exit, between 0 and 1 for
// the sample that straddles the exit, 1 otherwise).
struct Readings {
    std::vector<double> model;
    std::vector<double> weight;
};

// The model's readings at the trace's samples, the model shifted by offset:
// linear between the curve's samples, 0 before the first; after the last, the
// droop's undershoot decaying, or nothing known (NaN) when the projectile has
// left. The samples after the exit, or after the cut (trace time), do not
// count, one within `interval` before it in part, one that is not a candidate
// (clipped) not at all.
Readings readingsOf(const ModelShot& shot, const Trace& trace, const std::vector<unsigned char>& candidate,
                    double offset, double interval, double cut, std::optional<double> droopTau)
{
    Readings readings;
    const std::size_t n = trace.t.size();
    readings.model.assign(n, 0.0);
    readings.weight.assign(n, 0.0);
    const double end = shot.t.empty() ? 0.0 : shot.t.back();
    const double last = std::min(shot.exited ? end + offset : kInfinity, cut); // trace time
    std::size_t j = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = trace.t[i] - offset;
        double value = 0.0;
        if (shot.t.empty() || t < shot.t.front()) {
            value = 0.0;
        } else if (t > end) {
            if (shot.exited)
                value = std::numeric_limits<double>::quiet_NaN();
            else if (droopTau)
                value = shot.tail * std::exp(-(t - end) / *droopTau);
        } else {
            while (j + 1 < shot.t.size() && shot.t[j + 1] < t)
                ++j;
            if (j + 1 == shot.t.size()) {
                value = shot.I.back();
            } else {
                const double share = (t - shot.t[j]) / (shot.t[j + 1] - shot.t[j]);
                value = shot.I[j] + share * (shot.I[j + 1] - shot.I[j]);
            }
        }
        const double before = last - trace.t[i];
        const double weight = !candidate[i] || !(before > 0.0) ? 0.0 : before < interval ? before / interval : 1.0;
        readings.model[i] = value;
        readings.weight[i] = weight;
    }
    return readings;
}

// Huber's loss: r² within h, growing linearly beyond.
double huberLoss(double r, double h)
{
    const double size = std::abs(r);
    return size <= h ? r * r : 2.0 * h * size - h * h;
}

// The baseline that best matches the reading to the model, and the misfit
// with it: the residuals r = model + b + c·u − reading (u the sample's place
// in the record, 0 to 1), Huber's loss summed with the samples' weights.
struct Misfit {
    double b = 0.0;
    double c = 0.0;
    double loss = 0.0;      // Σ w·ρ(r)
    double weightSum = 0.0; // Σ w
    double squares = 0.0;   // Σ w·r²
};

// Iteratively reweighted least squares for Huber's loss.
Misfit fitBaseline(const Readings& readings, const Trace& trace, const std::vector<double>& u, FitBaseline baseline,
                   double huber)
{
    const std::size_t n = trace.I.size();
    std::vector<double> huberWeight(n, 1.0);
    Misfit misfit;
    const auto residual = [&](std::size_t i) { return (readings.model[i] + misfit.b + misfit.c * u[i]) - trace.I[i]; };
    constexpr int kMaxRounds = 50;
    for (int round = 0; baseline != FitBaseline::None && round < kMaxRounds; ++round) {
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, d0 = 0.0, d1 = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double w = readings.weight[i] * huberWeight[i];
            if (w == 0.0)
                continue;
            const double d = trace.I[i] - readings.model[i];
            s0 += w;
            s1 += w * u[i];
            s2 += w * (u[i] * u[i]);
            d0 += w * d;
            d1 += w * (u[i] * d);
        }
        if (!(s0 > 0.0))
            break;
        double b = d0 / s0;
        double c = 0.0;
        if (baseline == FitBaseline::Linear) {
            const double det = s0 * s2 - s1 * s1;
            if (det > 0.0) {
                b = (d0 * s2 - d1 * s1) / det;
                c = (s0 * d1 - s1 * d0) / det;
            }
        }
        const bool same = b == misfit.b && c == misfit.c;
        misfit.b = b;
        misfit.c = c;
        bool changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (readings.weight[i] == 0.0)
                continue;
            const double size = std::abs(residual(i));
            const double weight = size <= huber ? 1.0 : huber / size;
            changed = changed || weight != huberWeight[i];
            huberWeight[i] = weight;
        }
        if (same || !changed)
            break;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double w = readings.weight[i];
        if (w == 0.0)
            continue;
        const double r = residual(i);
        misfit.loss += w * huberLoss(r, huber);
        misfit.squares += w * (r * r);
        misfit.weightSum += w;
    }
    return misfit;
}

// The first time a current reaches a share of its peak and stays there for
// three samples (so that a spike does not count).
double riseTime(const std::vector<double>& t, const std::vector<double>& I, double share)
{
    double peak = 0.0;
    for (const double value : I)
        peak = std::max(peak, value);
    for (std::size_t i = 0; i + 2 < I.size(); ++i) {
        if (I[i] >= share * peak && I[i + 1] >= share * peak && I[i + 2] >= share * peak)
            return t[i];
    }
    return t.empty() ? 0.0 : t.front();
}

nlopt_algorithm algorithmOf(FitMethod method)
{
    switch (method) {
    case FitMethod::Bobyqa: return NLOPT_LN_BOBYQA;
    case FitMethod::NelderMead: return NLOPT_LN_NELDERMEAD;
    case FitMethod::Subplex: return NLOPT_LN_SBPLX;
    }
    return NLOPT_LN_BOBYQA;
}

// An NLopt setting that NLopt refused.
void checkNlopt(nlopt_result result, const char* what)
{
    if (result < 0)
        throw RuntimeError(ErrorKind::InvalidArgument,
                           std::string("拟合的寻优无法设置") + what + "（" + nloptResultName(result) + "）");
}

// The median of the values (which it reorders).
double median(std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// κ, the samples one independent sample is worth: 1 + 2·Σρ_k over the
// residuals of the samples used, the sum taken in pairs (ρ_2m + ρ_2m+1) while
// they stay positive and do not grow (Geyer's initial monotone sequence).
double samplesPerIndependent(const std::vector<double>& r, const std::vector<unsigned char>& used)
{
    const std::size_t n = r.size();
    const auto autocovariance = [&](std::size_t k) {
        double sum = 0.0;
        std::size_t count = 0;
        for (std::size_t i = 0; i + k < n; ++i) {
            if (used[i] && used[i + k]) {
                sum += r[i] * r[i + k];
                ++count;
            }
        }
        return count ? sum / double(count) : 0.0;
    };
    const double c0 = autocovariance(0);
    if (!(c0 > 0.0))
        return 1.0;
    std::size_t usedCount = 0;
    for (const unsigned char u : used)
        usedCount += u;
    const std::size_t maxLag = std::clamp<std::size_t>(usedCount / 4, 2, 1000);
    double sum = 0.0; // Σ of the pairs Γ_m
    double last = kInfinity;
    for (std::size_t m = 0; 2 * m + 1 < maxLag; ++m) {
        const double even = m == 0 ? 1.0 : autocovariance(2 * m) / c0;
        const double pair = std::min(even + autocovariance(2 * m + 1) / c0, last);
        if (!(pair > 0.0))
            break;
        sum += pair;
        last = pair;
    }
    return std::max(1.0, 2.0 * sum - 1.0);
}

// The noise in the residuals: from their second differences at lag k,
// sqrt(mean(d²)/6) with d = r[i+k] − 2·r[i] + r[i−k], k doubled from 1 while
// the estimate still grows by more than a tenth (correlated noise shows its
// whole size only at lags beyond its correlation).
double residualNoise(const std::vector<double>& r, const std::vector<unsigned char>& used)
{
    const std::size_t n = r.size();
    const auto atLag = [&](std::size_t k) {
        double sum = 0.0;
        std::size_t count = 0;
        for (std::size_t i = k; i + k < n; ++i) {
            if (used[i - k] && used[i] && used[i + k]) {
                const double d = (r[i + k] - 2.0 * r[i]) + r[i - k];
                sum += d * d;
                ++count;
            }
        }
        return count ? sum / double(count) / 6.0 : 0.0;
    };
    std::size_t usedCount = 0;
    for (const unsigned char u : used)
        usedCount += u;
    const std::size_t maxLag = std::max<std::size_t>(usedCount / 50, 1);
    double variance = atLag(1);
    for (std::size_t k = 1; 2 * k <= maxLag; k *= 2) {
        const double next = atLag(2 * k);
        const bool grows = next > 1.1 * variance;
        variance = std::max(variance, next);
        if (!grows)
            break;
    }
    return std::sqrt(variance);
}

// The fit at one point of the search: the shot, the model's readings, the
// baseline, the residuals and the samples that count fully (outliers left out).
struct FitPoint {
    ModelShot shot;
    Readings readings;
    Misfit misfit;
    std::vector<double> r; // model + baseline − reading, at every sample
    std::vector<unsigned char> used;
    std::size_t afterExit = 0; // candidates that count in part or not at all for the model's exit
    std::size_t outliers = 0;
};

// The search: the unknowns in scaled coordinates, the shots it runs.
class FitSearch {
public:
    FitSearch(const Trace& trace, const FitSettings& settings, const std::atomic<bool>* cancel,
              const FitProgress& progress)
        : trace_(trace), settings_(settings), cancel_(cancel), progress_(progress), watch_(cancel)
    {
        base_ = launcherParamsFromTexts(textsOf(settings.start));
        for (const std::size_t param : settings.fitted) {
            const LauncherParamInfo& info = launcherParamTable[param];
            const double value = base_.*info.field * info.displayPerSi;
            if (!(value > 0.0) || !std::isfinite(value))
                throw RuntimeError(ErrorKind::InvalidArgument,
                                   "拟合的参数“" + std::string(info.option) + "”的初值应当大于 0");
            start_.push_back(value);
        }
        logRange_ = std::log(settings.range);

        const std::size_t n = trace.t.size();
        candidate_.assign(n, 1);
        for (std::size_t i = 0; i < n; ++i) {
            if (i < trace.clipped.size() && trace.clipped[i]) {
                candidate_[i] = 0;
                ++clipped_;
            } else {
                ++candidates_;
            }
            measuredPeak_ = std::max(measuredPeak_, std::abs(trace.I[i]));
        }
        if (candidates_ <= unknowns())
            throw RuntimeError(ErrorKind::InvalidArgument, "波形中未削顶的数据点少于未知数");
        const double span = trace.t.back() - trace.t.front();
        interval_ = span / double(n - 1);
        u_.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            u_[i] = (trace.t[i] - trace.t.front()) / span;

        noise_ = traceNoise(trace);
        floor_ = std::max(noise_, 1e-4 * measuredPeak_);
        huber_ = kHuberNoises * floor_;
        if (settings.velocity) {
            velocitySigma_ = settings.velocityShare * std::abs(*settings.velocity);
            velocityWeight_ = floor_ / velocitySigma_;
        }
    }

    std::size_t baselineUnknowns() const
    {
        return settings_.baseline == FitBaseline::None ? 0 : settings_.baseline == FitBaseline::Constant ? 1 : 2;
    }

    // The parameters, the offset and the baseline.
    std::size_t unknowns() const { return start_.size() + 1 + baselineUnknowns(); }

    // The parameters of the values (display units) of the fitted ones.
    LauncherParams paramsAt(const std::vector<double>& values) const
    {
        LauncherParams params = base_;
        for (std::size_t k = 0; k < values.size(); ++k) {
            const LauncherParamInfo& info = launcherParamTable[settings_.fitted[k]];
            params.*info.field = values[k] / info.displayPerSi;
        }
        return params;
    }

    std::vector<double> valuesAt(const double* x) const
    {
        std::vector<double> values(start_.size());
        for (std::size_t k = 0; k < values.size(); ++k)
            values[k] = start_[k] * std::exp(x[k] * logRange_);
        return values;
    }

    double offsetAt(const double* x) const { return offsetStart_ + x[start_.size()] * kOffsetScale; }

    ModelShot shotAt(const std::vector<double>& values, std::uint64_t passLimit)
    {
        return runModelShot(paramsAt(values), settings_.model, passLimit, watch_, settings_.rogowskiDroop);
    }

    Readings readings(const ModelShot& shot, double offset) const
    {
        return readingsOf(shot, trace_, candidate_, offset, interval_, cut_, settings_.rogowskiDroop);
    }

    Misfit misfitOf(const Readings& readings) const
    {
        return fitBaseline(readings, trace_, u_, settings_.baseline, huber_);
    }

    // The sum the search minimises: the current's loss scaled to the samples
    // the trace offers, and the velocity's misfit.
    double sumOf(const ModelShot& shot, const Misfit& misfit) const
    {
        if (!(misfit.weightSum >= 1.0))
            return failedSum_;
        double sum = misfit.loss * (double(candidates_) / misfit.weightSum);
        if (settings_.velocity) {
            const double r = (shot.velocity - *settings_.velocity) * velocityWeight_;
            sum += r * r;
        }
        return sum;
    }

    double objective(const double* x)
    {
        ++shots_;
        double sum = failedSum_;
        try {
            const ModelShot shot = shotAt(valuesAt(x), passBudget_);
            mostPasses_ = std::max(mostPasses_, shot.passes);
            const Misfit misfit = misfitOf(readings(shot, offsetAt(x)));
            sum = sumOf(shot, misfit);
            if (sum < bestSum_) {
                bestSum_ = sum;
                best_.assign(x, x + start_.size() + 1);
                bestRms_ = std::sqrt(misfit.squares / misfit.weightSum);
            }
        } catch (const RuntimeError&) {
            ++failedShots_;
        }
        tell();
        return sum;
    }

    // The search: BOBYQA from the start; then, where the first answer shows
    // that the model's projectile leaves the rails with the current flowing,
    // or that the noise is correlated so that the velocity should weigh
    // otherwise, once more from that answer with the samples after its exit
    // left out for good and the velocity weighed anew.
    void search()
    {
        const ModelShot first = shotAt(start_, kDischargePassLimit);
        ++shots_;
        startPeak_ = first.peak;
        // The pass factor bounds the scheme's shots; the continuous model
        // takes no time step, and its runs have bounds of their own.
        const std::uint64_t startPasses = std::max<std::uint64_t>(first.passes, 1);
        passBudget_ = settings_.model.continuous() || settings_.passFactor > kDischargePassLimit / startPasses
                          ? kDischargePassLimit
                          : startPasses * settings_.passFactor;
        offsetStart_ = riseTime(trace_.t, trace_.I, 0.2) - riseTime(first.t, first.I, 0.2);
        setFailedSum();

        const std::size_t n = start_.size() + 1;
        best_.assign(n, 0.0);
        const Misfit misfit = misfitOf(readings(first, offsetStart_));
        bestSum_ = sumOf(first, misfit);
        bestRms_ = misfit.weightSum > 0.0 ? std::sqrt(misfit.squares / misfit.weightSum) : kInfinity;
        tell();
        status_ = runBobyqa(kFirstStep, settings_.budget);

        if (cancelled() || !reconsider())
            return;
        const std::size_t left = settings_.budget > shots_ ? settings_.budget - shots_ : 0;
        status_ = runBobyqa(kSecondStep, std::max(left, 4 * n));
    }

    FitResult result();

    // Whether the user cancelled the fit: the search then ends where it is.
    bool cancelled() const { return watch_.cancelled(); }

private:
    static double callback(unsigned, const double* x, double*, void* data)
    {
        auto& self = *static_cast<FitSearch*>(data);
        try {
            if (!self.watch_.cancelled())
                return self.objective(x);
        } catch (const RunCancelled&) {
        }
        // Only a cancel comes here. Were the stop refused, the search would
        // go on to its budget on failed sums without running a shot, and the
        // cancel is told after it all the same: the result needs no check.
        (void)nlopt_force_stop(self.opt_);
        return self.failedSum_;
    }

    void tell() const
    {
        if (progress_)
            progress_(shots_, bestRms_);
    }

    // A failed shot counts as worse than any the search can meet: a reading
    // of ten times the trace's and the start's peaks at every sample, and the
    // velocity missed by ten times its own value.
    void setFailedSum()
    {
        const double level = 10.0 * (measuredPeak_ + startPeak_) + 1.0;
        const double velocityMiss = settings_.velocity ? 10.0 * *settings_.velocity * velocityWeight_ : 0.0;
        failedSum_ = double(candidates_) * (level * level) + velocityMiss * velocityMiss;
    }

    // BOBYQA (or the method asked for) from the best point so far; how it ended.
    SearchStatus runBobyqa(double initialStep, std::size_t budget)
    {
        const std::size_t n = start_.size() + 1;
        std::vector<double> x = best_;
        nlopt_opt opt = nlopt_create(algorithmOf(settings_.method), unsigned(n));
        if (!opt)
            throw RuntimeError(ErrorKind::InvalidArgument, "拟合的寻优无法创建（NLopt）");
        opt_ = opt;
        std::vector<double> lower(n, -1.0), upper(n, 1.0);
        lower[n - 1] = -kOffsetRange;
        upper[n - 1] = kOffsetRange;
        nlopt_result status = NLOPT_SUCCESS;
        try {
            checkNlopt(nlopt_set_lower_bounds(opt, lower.data()), "下界");
            checkNlopt(nlopt_set_upper_bounds(opt, upper.data()), "上界");
            checkNlopt(nlopt_set_min_objective(opt, &FitSearch::callback, this), "目标");
            checkNlopt(nlopt_set_xtol_abs1(opt, kTolerance), "容差");
            checkNlopt(nlopt_set_ftol_rel(opt, 1e-12), "容差");
            checkNlopt(nlopt_set_initial_step1(opt, initialStep), "初始步长");
            checkNlopt(nlopt_set_maxeval(opt, int(std::max<std::size_t>(budget, 2 * n + 2))), "次数");
            double value = 0.0;
            status = nlopt_optimize(opt, x.data(), &value);
        } catch (...) {
            nlopt_destroy(opt);
            opt_ = nullptr;
            throw;
        }
        nlopt_destroy(opt);
        opt_ = nullptr;
        // The search's answer is the best point it met, whatever made it end:
        // converged, its budget spent, stopped by a cancel, or BOBYQA's
        // rounding (NLOPT_ROUNDOFF_LIMITED, NLOPT_FAILURE), which the status
        // tells. Only settings it refused, or memory it could not have, leave
        // nothing to answer.
        if (status == NLOPT_INVALID_ARGS || status == NLOPT_OUT_OF_MEMORY)
            throw RuntimeError(ErrorKind::InvalidArgument,
                               "拟合的" + searchStatusText(searchStatusOf(status), budget));
        return searchStatusOf(status);
    }

    // The fit at the best point so far.
    FitPoint analyse()
    {
        FitPoint point;
        const double offset = offsetAt(best_.data());
        point.shot = shotAt(valuesAt(best_.data()), kDischargePassLimit);
        ++shots_;
        point.readings = readings(point.shot, offset);
        point.misfit = misfitOf(point.readings);
        const std::size_t n = trace_.t.size();
        point.r.assign(n, 0.0);
        for (std::size_t i = 0; i < n; ++i)
            point.r[i] = (point.readings.model[i] + point.misfit.b + point.misfit.c * u_[i]) - trace_.I[i];
        // Outliers: beyond Huber's bound and six robust spreads of the residuals.
        std::vector<double> sizes;
        for (std::size_t i = 0; i < n; ++i) {
            if (point.readings.weight[i] == 1.0)
                sizes.push_back(std::abs(point.r[i]));
        }
        const double bound = std::max(huber_, 6.0 * 1.4826 * median(sizes));
        point.used.assign(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            if (!candidate_[i])
                continue;
            if (point.readings.weight[i] < 1.0)
                ++point.afterExit;
            else if (std::abs(point.r[i]) > bound)
                ++point.outliers;
            else
                point.used[i] = 1;
        }
        return point;
    }

    // The residuals' variance over the samples used, n − p degrees of freedom.
    double residualVariance(const FitPoint& point) const
    {
        double rss = 0.0;
        std::size_t count = 0;
        for (std::size_t i = 0; i < point.r.size(); ++i) {
            if (point.used[i]) {
                rss += point.r[i] * point.r[i];
                ++count;
            }
        }
        const double dof = double(count) - double(unknowns());
        return dof >= 1.0 ? rss / dof : kInfinity;
    }

    // After the first search: leaves the samples after its model's exit out
    // for good (a little before it, as the exit moves with the parameters),
    // and weighs the velocity by the residuals' own noise and correlation.
    // Whether the search should run again.
    bool reconsider()
    {
        const FitPoint point = analyse();
        bool again = false;
        if (point.shot.exited && !point.shot.t.empty()) {
            const double cut =
                (point.shot.t.back() + offsetAt(best_.data())) - (kCutShare * point.shot.t.back() + 2.0 * interval_);
            if (cut < trace_.t.back()) {
                cut_ = cut;
                again = true;
            }
        }
        if (settings_.velocity) {
            const double s2 = residualVariance(point);
            const double weight = std::sqrt(s2 * samplesPerIndependent(point.r, point.used)) / velocitySigma_;
            if (std::isfinite(weight) && weight > 0.0 && std::abs(weight / velocityWeight_ - 1.0) > kReweighShare) {
                velocityWeight_ = weight;
                setFailedSum();
                again = true;
            }
        }
        if (again) {
            bestSum_ = sumOf(point.shot, misfitOf(readings(point.shot, offsetAt(best_.data()))));
            tell();
        }
        return again;
    }

    std::vector<ModelShot> runSideBySide(const std::vector<LauncherParams>& designs);

    static constexpr double kTolerance = 1e-6;
    static constexpr double kJacobianStep = 1e-3; // relative, for the central differences
    static constexpr double kFirstStep = 0.1;     // BOBYQA's first step, scaled
    static constexpr double kSecondStep = 0.03;   // and the second search's
    static constexpr double kCutShare = 0.01;     // the cut's margin before the exit, share of its time
    static constexpr double kReweighShare = 0.25; // the velocity's weight changed by more: search again

    const Trace& trace_;
    const FitSettings& settings_;
    const std::atomic<bool>* cancel_;
    const FitProgress& progress_;
    CancelWatch watch_;
    LauncherParams base_;
    std::vector<double> start_; // display units
    double logRange_ = 0.0;
    std::vector<unsigned char> candidate_; // the samples not clipped
    std::size_t candidates_ = 0;
    std::size_t clipped_ = 0;
    std::vector<double> u_; // each sample's place in the record, 0 to 1
    double interval_ = 0.0; // s, the mean interval between samples
    double cut_ = kInfinity; // s, trace time: the samples after it are left out
    double measuredPeak_ = 0.0;
    double startPeak_ = 0.0;
    double noise_ = 0.0;
    double floor_ = 0.0; // the noise, or a floor for a trace without any
    double huber_ = 0.0;
    double velocitySigma_ = 0.0;
    double velocityWeight_ = 0.0;
    double offsetStart_ = 0.0;
    double failedSum_ = 0.0;
    std::uint64_t passBudget_ = kDischargePassLimit;
    std::uint64_t mostPasses_ = 0;
    std::vector<double> best_;
    double bestSum_ = kInfinity;
    double bestRms_ = kInfinity;
    std::size_t shots_ = 0;
    std::size_t failedShots_ = 0;
    nlopt_opt opt_ = nullptr; // the search under way, for a cancel to stop
    SearchStatus status_;     // how the last search ended
};

// The shots of designs, spread over the threads a shot at a time (each runs
// alone, its curves recorded); each comes back in its place.
std::vector<ModelShot> FitSearch::runSideBySide(const std::vector<LauncherParams>& designs)
{
    std::vector<ModelShot> shots(designs.size());
    std::vector<std::exception_ptr> errors(designs.size());
    runInParts(designs.size(), settings_.threads, 1, 1, [&](std::size_t first, std::size_t end) {
        CancelWatch watch(cancel_);
        for (std::size_t i = first; i < end; ++i) {
            try {
                shots[i] = runModelShot(designs[i], settings_.model, kDischargePassLimit, watch, settings_.rogowskiDroop);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
        return true;
    });
    shots_ += designs.size();
    for (const std::exception_ptr& error : errors) {
        if (error)
            std::rethrow_exception(error);
    }
    return shots;
}

FitResult FitSearch::result()
{
    FitResult result;
    const std::size_t p = start_.size();
    const std::size_t nb = baselineUnknowns();
    const std::size_t n = trace_.t.size();
    const std::vector<double> values = valuesAt(best_.data());
    const double offset = offsetAt(best_.data());
    FitPoint point = analyse();
    const ModelShot& shot = point.shot;
    const std::vector<double>& r = point.r;
    std::vector<unsigned char>& used = point.used;
    result.samplesAfterExit = point.afterExit;
    result.samplesOutliers = point.outliers;

    // Central differences, each parameter's column in units of its value and
    // the offset's in kOffsetScale; the baseline's exact, in hundredths of
    // the measured peak. A row counts only where every shot knows the sample.
    std::vector<LauncherParams> designs;
    for (std::size_t k = 0; k < p; ++k) {
        for (const double sign : {1.0, -1.0}) {
            std::vector<double> moved = values;
            moved[k] = values[k] * (1.0 + sign * kJacobianStep);
            designs.push_back(paramsAt(moved));
        }
    }
    const std::vector<ModelShot> moved = runSideBySide(designs);
    tell();
    std::vector<Readings> movedReadings;
    for (const ModelShot& other : moved)
        movedReadings.push_back(readings(other, offset));
    std::vector<Readings> shifted; // at the offset moved later, then earlier
    const std::vector<double> offsetSlope = fitdetail::offsetColumn(
        [&](double at) {
            shifted.push_back(readings(shot, at));
            return shifted.back().model;
        },
        offset);
    for (std::size_t i = 0; i < n; ++i) {
        bool known = shifted[0].weight[i] == 1.0 && shifted[1].weight[i] == 1.0;
        for (const Readings& other : movedReadings)
            known = known && other.weight[i] == 1.0;
        if (used[i] && !known) {
            used[i] = 0;
            ++result.samplesAfterExit;
        }
    }
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < n; ++i) {
        if (used[i])
            rows.push_back(i);
    }
    const double baselineScale = 0.01 * std::max(measuredPeak_, 1e-300);
    const std::size_t velocityRows = settings_.velocity ? 1 : 0;
    std::vector<std::vector<double>> columns(unknowns(), std::vector<double>(rows.size() + velocityRows, 0.0));
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::size_t i = rows[row];
        for (std::size_t k = 0; k < p; ++k)
            columns[k][row] = (movedReadings[2 * k].model[i] - movedReadings[2 * k + 1].model[i]) / (2.0 * kJacobianStep);
        columns[p][row] = offsetSlope[i];
        if (nb >= 1)
            columns[p + 1][row] = baselineScale;
        if (nb == 2)
            columns[p + 2][row] = baselineScale * u_[i];
    }
    // The velocity's row, divided by its own uncertainty.
    if (velocityRows) {
        for (std::size_t k = 0; k < p; ++k)
            columns[k][rows.size()] = (moved[2 * k].velocity - moved[2 * k + 1].velocity) / (2.0 * kJacobianStep) / velocitySigma_;
    }

    // The current's rows weighed by the residuals' variance and correlation.
    const double s2 = residualVariance(point);
    result.samplesPerIndependent = samplesPerIndependent(r, used);
    const double rowScale = std::sqrt(s2 * result.samplesPerIndependent);
    const std::vector<double> covariance = fitdetail::leastSquaresCovariance(columns, rows.size(), rowScale);
    const bool invertible = !covariance.empty();
    const std::size_t u = unknowns();
    const auto sigmaOf = [&](std::size_t k) {
        const double variance = invertible ? covariance[k * u + k] : -1.0;
        return variance >= 0.0 ? std::sqrt(variance) : kInfinity;
    };

    const std::size_t gradient = launcherParamIndex(&LauncherParams::inductanceGradient);
    for (std::size_t k = 0; k < p; ++k) {
        FittedParam fitted;
        fitted.param = settings_.fitted[k];
        fitted.value = values[k];
        fitted.sigma = sigmaOf(k) * values[k];
        fitted.determined = fitted.sigma <= kUndeterminedShare * values[k] &&
                            !(fitted.param == gradient && !settings_.velocity);
        fitted.lower = start_[k] / settings_.range;
        fitted.upper = start_[k] * settings_.range;
        if (best_[k] <= -1.0 + kBoundTolerance)
            fitted.bound = -1;
        else if (best_[k] >= 1.0 - kBoundTolerance)
            fitted.bound = 1;
        result.params.push_back(fitted);
    }
    if (invertible) {
        for (std::size_t a = 0; a < p; ++a) {
            for (std::size_t b = 0; b < p; ++b) {
                const double product = covariance[a * u + a] * covariance[b * u + b];
                result.correlation.push_back(covariance[a * u + b] / std::sqrt(product));
            }
        }
    }
    result.offset = offset;
    result.offsetSigma = sigmaOf(p) * kOffsetScale;
    result.offsetOnBound = std::abs(best_[p]) >= kOffsetRange * (1.0 - kBoundTolerance);
    result.baseline = settings_.baseline;
    const double span = trace_.t.back() - trace_.t.front();
    if (nb >= 1) {
        result.baselineOffset = point.misfit.b;
        result.baselineOffsetSigma = sigmaOf(p + 1) * baselineScale;
    }
    if (nb == 2) {
        result.baselineSlope = point.misfit.c / span;
        result.baselineSlopeSigma = sigmaOf(p + 2) * baselineScale / span;
    }

    double rss = 0.0;
    for (const std::size_t i : rows)
        rss += r[i] * r[i];
    result.residualRms = rows.empty() ? kInfinity : std::sqrt(rss / double(rows.size()));
    result.measuredPeak = measuredPeak_;
    result.noise = noise_;
    result.residualNoise = residualNoise(r, used);
    result.modelVelocity = shot.velocity;
    result.velocitySigma = velocitySigma_;
    result.modelPeak = shot.peak;
    result.modelExited = shot.exited;
    result.exitTime = (shot.t.empty() ? 0.0 : shot.t.back()) + offset;
    for (std::size_t i = 0; i < n; ++i)
        result.modelCurrents.push_back((point.readings.model[i] + point.misfit.b) + point.misfit.c * u_[i]);
    result.used = used;
    result.samplesUsed = rows.size();
    result.samplesClipped = clipped_;
    result.shots = shots_;
    result.failedShots = failedShots_;
    result.passBudget = passBudget_;
    result.mostPasses = mostPasses_;
    result.search = status_;

    // Whether to adopt the answer.
    for (const FittedParam& fitted : result.params) {
        if (fitted.bound != 0)
            result.refusals.push_back({FitRefusal::Kind::OnBound, fitted.param});
    }
    if (result.offsetOnBound)
        result.refusals.push_back({FitRefusal::Kind::OffsetOnBound, 0});
    const double comparedNoise = std::max(result.residualNoise, 1e-4 * measuredPeak_);
    if (!(result.residualRms <= kRefusedNoises * comparedNoise))
        result.refusals.push_back({FitRefusal::Kind::ResidualOverNoise, 0});
    if (!(result.residualRms <= measuredPeak_))
        result.refusals.push_back({FitRefusal::Kind::ResidualOverPeak, 0});
    if (settings_.velocity && !(std::abs(shot.velocity - *settings_.velocity) <= kVelocityMissSigmas * velocitySigma_))
        result.refusals.push_back({FitRefusal::Kind::VelocityMissed, 0});
    if (std::none_of(result.params.begin(), result.params.end(), [](const FittedParam& f) { return f.determined; }))
        result.refusals.push_back({FitRefusal::Kind::NothingDetermined, 0});
    result.adopted = result.refusals.empty();
    result.texts = settings_.start;
    for (FittedParam& fitted : result.params) {
        fitted.adopted = result.adopted && fitted.determined;
        if (fitted.adopted)
            result.texts[fitted.param] = formatShortest(fitted.value);
    }
    return result;
}

} // namespace

namespace fitdetail {

std::vector<double> offsetColumn(const std::function<std::vector<double>(double offset)>& modelAt, double offset)
{
    const double shift = kOffsetStep * kOffsetScale;
    const std::vector<double> later = modelAt(offset + shift);
    const std::vector<double> earlier = modelAt(offset - shift);
    std::vector<double> column(std::min(later.size(), earlier.size()));
    for (std::size_t i = 0; i < column.size(); ++i)
        column[i] = (later[i] - earlier[i]) / (2.0 * kOffsetStep);
    return column;
}

std::vector<double> leastSquaresCovariance(const std::vector<std::vector<double>>& columns, std::size_t scaledRows,
                                           double rowScale)
{
    const std::size_t p = columns.size();
    const std::size_t m = p ? columns.front().size() : 0;
    Eigen::MatrixXd J = Eigen::MatrixXd::Zero(Eigen::Index(m), Eigen::Index(p));
    for (std::size_t k = 0; k < p; ++k) {
        for (std::size_t row = 0; row < m; ++row)
            J(Eigen::Index(row), Eigen::Index(k)) = row < columns[k].size() ? columns[k][row] : 0.0;
    }
    J.topRows(Eigen::Index(std::min(scaledRows, m))) /= rowScale;
    const Eigen::MatrixXd normal = J.transpose() * J;
    const bool finite = std::isfinite(rowScale) && rowScale > 0.0 && normal.allFinite();
    if (!finite)
        return {};
    const Eigen::FullPivLU<Eigen::MatrixXd> lu(normal);
    if (!lu.isInvertible())
        return {};
    const Eigen::MatrixXd inverse = lu.inverse();
    std::vector<double> covariance(p * p);
    for (std::size_t a = 0; a < p; ++a) {
        for (std::size_t b = 0; b < p; ++b)
            covariance[a * p + b] = inverse(Eigen::Index(a), Eigen::Index(b));
    }
    return covariance;
}

} // namespace fitdetail

double traceNoise(const Trace& trace)
{
    std::vector<double> d;
    for (std::size_t i = 1; i + 1 < trace.I.size(); ++i) {
        const bool clipped = i + 1 < trace.clipped.size() &&
                             (trace.clipped[i - 1] || trace.clipped[i] || trace.clipped[i + 1]);
        if (!clipped)
            d.push_back((trace.I[i + 1] - 2.0 * trace.I[i]) + trace.I[i - 1]);
    }
    double bound = kInfinity;
    double noise = 0.0;
    for (int round = 0; round < 20; ++round) {
        double sum = 0.0;
        std::size_t count = 0;
        for (const double value : d) {
            if (std::abs(value) <= bound) {
                sum += value * value;
                ++count;
            }
        }
        const double estimate = count ? std::sqrt(sum / double(count) / 6.0) : 0.0;
        if (estimate == noise)
            break;
        noise = estimate;
        bound = 5.0 * std::sqrt(6.0) * noise;
    }
    return noise;
}

FitResult fitTrace(const Trace& trace, const FitSettings& settings, const std::atomic<bool>* cancel,
                   const FitProgress& progress)
{
    if (settings.fitted.empty())
        throw RuntimeError(ErrorKind::InvalidArgument, "没有要拟合的参数");
    if (trace.t.size() <= settings.fitted.size() + 1 || trace.t.size() < 2)
        throw RuntimeError(ErrorKind::InvalidArgument, "波形的数据点少于未知数");
    if (settings.velocity && !(*settings.velocity > 0.0 && *settings.velocity <= kMaxMeasuredVelocity))
        throw RuntimeError(ErrorKind::InvalidArgument,
                           "实测速度应当大于 0、不超过 " + formatNumber(kMaxMeasuredVelocity) + " m/s");
    if (!(settings.range > 1.0 && settings.range <= kMaxFitRange))
        throw RuntimeError(ErrorKind::InvalidArgument,
                           "拟合的寻找范围应当大于 1、不超过 " + formatNumber(kMaxFitRange) + " 倍");
    if (settings.passFactor < 1)
        throw RuntimeError(ErrorKind::InvalidArgument, "每次发射的步数限制应当至少为初值发射的 1 倍");
    if (settings.model.continuous())
        refuseBadTolerance(settings.model.tolerance);
    if (settings.rogowskiDroop && !(*settings.rogowskiDroop > 0.0 && std::isfinite(*settings.rogowskiDroop)))
        throw RuntimeError(ErrorKind::InvalidArgument, "积分器的时间常数应当大于 0");
    FitSearch search(trace, settings, cancel, progress);
    // A cancel ends the search where it is, or stops a shot of its own
    // (the start's, or one of the errors' shots); either way the fit returns
    // the starting texts, marked cancelled.
    try {
        search.search();
        if (!search.cancelled())
            return search.result();
    } catch (const RunCancelled&) {
    }
    FitResult result;
    result.texts = settings.start;
    result.cancelled = true;
    result.search = {SearchStatus::End::Cancelled, NLOPT_FORCED_STOP};
    return result;
}

} // namespace quarvel
