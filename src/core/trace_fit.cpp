/*
 * Fits launcher parameters and a trigger offset to a measured trace. fitTrace checks the settings
 * and builds a FitSearch, whose search() runs one shot at the starting design to estimate the
 * offset. It then lets NLopt call objective() through callback() on scaled coordinates; each call
 * runs a shot and scores its residuals, while best_ keeps the lowest point. result() reruns that
 * point, takes the Jacobian by central differences with shots spread over threads by
 * runSideBySide, and turns s²·(JᵀJ)⁻¹ into uncertainties and correlations. A cancel stops the
 * search or throws RunCancelled, which fitTrace turns into a cancelled result.
 */
#include "core/trace_fit.h"

#include "core/cancel_watch.h"
#include "core/discharge.h"
#include "core/shot_curves.h"
#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include <Eigen/Dense>
#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace quarvel {

namespace {

// The model's current and exit velocity for one set of parameters.
struct ModelShot {
    std::vector<double> t; // s
    std::vector<double> I; // A
    double velocity = 0.0; // m/s
    double peak = 0.0;     // A
};

// The shot of params with its curves recorded. Throws RuntimeError, or
// RunCancelled when the watch stops it.
ModelShot runModelShot(const LauncherParams& params, CancelWatch& watch)
{
    ShotCurves curves;
    const DischargeOutcome outcome = simulateDischarge(params, kDischargePassLimit, &watch, &curves);
    ModelShot shot;
    shot.velocity = outcome.finalVelocity;
    for (const CurveSample& sample : curves.samples) {
        // Samples whose time does not rise are dropped, so modelCurrent's binary search and
        // interpolation never meet a zero-width interval.
        if (!shot.t.empty() && !(sample.t > shot.t.back()))
            continue;
        shot.t.push_back(sample.t);
        shot.I.push_back(sample.I);
        shot.peak = std::max(shot.peak, std::abs(sample.I));
    }
    return shot;
}

// The model's current at the model time t: linear between the samples, 0
// before the first and after the last.
double modelCurrent(const ModelShot& shot, double t)
{
    if (shot.t.empty() || t < shot.t.front() || t > shot.t.back())
        return 0.0;
    // upper_bound finds the first sample after t. With samples at 0 and 1 µs carrying 0 and 100 A,
    // t = 0.25 µs gives share 0.25 and 25 A.
    const auto after = std::upper_bound(shot.t.begin(), shot.t.end(), t);
    // Only a t equal to the last time reaches here, since later times returned 0 above.
    if (after == shot.t.end())
        return shot.I.back();
    const std::size_t j = std::size_t(after - shot.t.begin());
    const double share = (t - shot.t[j - 1]) / (shot.t[j] - shot.t[j - 1]);
    return shot.I[j - 1] + share * (shot.I[j] - shot.I[j - 1]);
}

// model − measured at every sample of the trace, the model shifted by offset.
std::vector<double> currentResiduals(const ModelShot& shot, const Trace& trace, double offset)
{
    std::vector<double> residuals(trace.t.size());
    for (std::size_t i = 0; i < trace.t.size(); ++i)
        residuals[i] = modelCurrent(shot, trace.t[i] - offset) - trace.I[i];
    return residuals;
}

double sumOfSquares(const std::vector<double>& values)
{
    double sum = 0.0;
    for (const double value : values)
        sum += value * value;
    return sum;
}

// The first time a current reaches a share of its peak.
double riseTime(const std::vector<double>& t, const std::vector<double>& I, double share)
{
    // The peak is the largest signed value, floored at 0; if no sample reaches the share, the
    // first time is returned.
    double peak = 0.0;
    for (const double value : I)
        peak = std::max(peak, value);
    for (std::size_t i = 0; i < I.size(); ++i) {
        if (I[i] >= share * peak)
            return t[i];
    }
    return t.front();
}

nlopt_algorithm algorithmOf(FitMethod method)
{
    switch (method) {
    case FitMethod::Bobyqa: return NLOPT_LN_BOBYQA;
    case FitMethod::NelderMead: return NLOPT_LN_NELDERMEAD;
    case FitMethod::Subplex: return NLOPT_LN_SBPLX;
    }
    // Reached only for a value outside the enum's three names.
    return NLOPT_LN_BOBYQA;
}

// The search: the unknowns in scaled coordinates, the shots it runs.
class FitSearch {
public:
    FitSearch(const Trace& trace, const FitSettings& settings, const std::atomic<bool>* cancel)
        : trace_(trace), settings_(settings), cancel_(cancel), watch_(cancel)
    {
        base_ = launcherParamsFromTexts(textsOf(settings.start));
        for (const std::size_t param : settings.fitted) {
            const LauncherParamInfo& info = launcherParamTable[param];
            // The starting value in display units, which the search and the results use; paramsAt
            // divides back to SI.
            const double value = base_.*info.field * info.displayPerSi;
            if (!(value > 0.0) || !std::isfinite(value))
                throw RuntimeError(ErrorKind::InvalidArgument,
                                   "拟合的参数“" + std::string(info.option) + "”的初值应当大于 0");
            start_.push_back(value);
        }
        noise_ = traceNoise(trace);
        // The velocity residual becomes (Δv/σ_v)·σ_I. With σ_I = 5 A, a 1 % share and 200 m/s, σ_v
        // is 2 m/s and the weight 2.5 A per m/s, so a model 4 m/s off adds 10 A, worth two noise
        // sigmas.
        if (settings.velocity)
            velocityWeight_ = noise_ / (settings.velocityShare * std::abs(*settings.velocity));
    }

    // The parameters of the scaled coordinates x (the offset's left out).
    LauncherParams paramsAt(const std::vector<double>& values) const
    {
        LauncherParams params = base_;
        for (std::size_t k = 0; k < values.size(); ++k) {
            const LauncherParamInfo& info = launcherParamTable[settings_.fitted[k]];
            // Parameters not fitted keep base_'s values from the start texts.
            params.*info.field = values[k] / info.displayPerSi;
        }
        return params;
    }

    std::vector<double> valuesAt(const double* x) const
    {
        std::vector<double> values(start_.size());
        // x is log10 of the value over its start: x = 0 gives the start, x = 1 ten times it, x =
        // −1 a tenth.
        for (std::size_t k = 0; k < values.size(); ++k)
            values[k] = start_[k] * std::pow(10.0, x[k]);
        return values;
    }

    // The offset is the last coordinate; with kOffsetScale at 10 µs, x = 1 moves the model 10 µs
    // later than the estimate.
    double offsetAt(const double* x) const { return offsetStart_ + x[start_.size()] * kOffsetScale; }

    // Every residual: the currents', then the velocity's, if measured.
    std::vector<double> residuals(const ModelShot& shot, double offset) const
    {
        std::vector<double> r = currentResiduals(shot, trace_, offset);
        if (settings_.velocity)
            r.push_back((shot.velocity - *settings_.velocity) * velocityWeight_);
        return r;
    }

    double objective(const double* x)
    {
        ++shots_;
        try {
            const ModelShot shot = runModelShot(paramsAt(valuesAt(x)), watch_);
            const double sum = sumOfSquares(residuals(shot, offsetAt(x)));
            if (sum < bestSum_) {
                bestSum_ = sum;
                // best_ keeps all n coordinates, the offset's included, since NLopt's last point
                // need not be its best.
                best_.assign(x, x + start_.size() + 1);
            }
            return sum;
        } catch (const RuntimeError&) {
            // A shot that fails scores failedSum_, steering the search away instead of ending it;
            // RunCancelled is not caught here and reaches callback.
            return failedSum_;
        }
    }

    // Runs the search from the start; true unless cancelled.
    bool search()
    {
        // Errors of this first shot are not caught, so a starting design that cannot run ends the
        // fit.
        const ModelShot first = runModelShot(paramsAt(start_), watch_);
        ++shots_;
        // Aligns the points where the trace and the model first reach 20 % of their peaks.
        offsetStart_ = riseTime(trace_.t, trace_.I, 0.2) - riseTime(first.t, first.I, 0.2);
        // Ten times the currents' sum for a model of zero current everywhere, plus 1 so it stays
        // above 0 for an all-zero trace.
        failedSum_ = 10.0 * (sumOfSquares(trace_.I) + 1.0);

        const std::size_t n = start_.size() + 1;
        std::vector<double> x(n, 0.0);
        // Seeding best_ with the start means result() has a point even when no evaluation beats
        // it.
        best_ = x;
        bestSum_ = sumOfSquares(residuals(first, offsetStart_));

        nlopt_opt opt = nlopt_create(algorithmOf(settings_.method), unsigned(n));
        opt_ = opt;
        std::vector<double> lower(n, -1.0), upper(n, 1.0);
        lower[n - 1] = -kOffsetRange;
        upper[n - 1] = kOffsetRange;
        nlopt_set_lower_bounds(opt, lower.data());
        nlopt_set_upper_bounds(opt, upper.data());
        nlopt_set_min_objective(opt, &FitSearch::callback, this);
        nlopt_set_xtol_abs1(opt, kTolerance);
        nlopt_set_ftol_rel(opt, 1e-12);
        nlopt_set_initial_step1(opt, 0.1);
        // The budget is raised to 2n + 2 when smaller: three fitted parameters give n = 4 and at
        // least 10 shots.
        nlopt_set_maxeval(opt, int(std::max<std::size_t>(settings_.budget, 2 * n + 2)));
        double value = 0.0;
        nlopt_optimize(opt, x.data(), &value);
        nlopt_destroy(opt);
        opt_ = nullptr;
        return !watch_.cancelled();
    }

    FitResult result();

private:
    static double callback(unsigned, const double* x, double*, void* data)
    {
        auto& self = *static_cast<FitSearch*>(data);
        try {
            // Cancellation is checked before each shot, and a cancel inside one arrives as
            // RunCancelled; both stop NLopt and score the point as failed, and objective is not
            // run, so it cannot become the best.
            if (!self.watch_.cancelled())
                return self.objective(x);
        } catch (const RunCancelled&) {
        }
        nlopt_force_stop(self.opt_);
        return self.failedSum_;
    }

    std::vector<ModelShot> runSideBySide(const std::vector<LauncherParams>& designs);

    static constexpr double kOffsetRange = 2.0; // ±20 µs about the estimate
    static constexpr double kTolerance = 1e-6;
    static constexpr double kJacobianStep = 1e-3; // relative, for the central differences

    const Trace& trace_;
    const FitSettings& settings_;
    const std::atomic<bool>* cancel_;
    CancelWatch watch_;
    LauncherParams base_;
    std::vector<double> start_; // display units
    double noise_ = 0.0;
    double velocityWeight_ = 0.0;
    double offsetStart_ = 0.0;
    double failedSum_ = 0.0;
    std::vector<double> best_;
    double bestSum_ = std::numeric_limits<double>::infinity();
    std::size_t shots_ = 0;
    nlopt_opt opt_ = nullptr; // the search under way, for a cancel to stop
};

// The shots of designs, spread over the threads; each comes back in its place.
std::vector<ModelShot> FitSearch::runSideBySide(const std::vector<LauncherParams>& designs)
{
    std::vector<ModelShot> shots(designs.size());
    std::vector<std::exception_ptr> errors(designs.size());
    // Workers take designs in stride: with five designs and two workers, the calling thread runs
    // 0, 2 and 4 and one jthread runs 1 and 3.
    const std::size_t workers = std::min<std::size_t>(std::max(1u, settings_.threads), designs.size());
    const auto work = [&](std::size_t first) {
        CancelWatch watch(cancel_);
        for (std::size_t i = first; i < designs.size(); i += workers) {
            try {
                shots[i] = runModelShot(designs[i], watch);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    {
        // The jthreads join when this block ends, so every shot is done before the errors are
        // looked at.
        std::vector<std::jthread> pool;
        for (std::size_t first = 1; first < workers; ++first)
            pool.emplace_back(work, first);
        work(0);
    }
    shots_ += designs.size();
    // The first error in design order is rethrown; the others are dropped.
    for (const std::exception_ptr& error : errors) {
        if (error)
            std::rethrow_exception(error);
    }
    return shots;
}

FitResult FitSearch::result()
{
    FitResult result;
    // Read before the final shots; a cancel during them throws RunCancelled out to fitTrace.
    result.cancelled = watch_.cancelled();
    const std::vector<double> values = valuesAt(best_.data());
    const double offset = offsetAt(best_.data());
    const ModelShot shot = runModelShot(paramsAt(values), watch_);
    ++shots_;
    const std::vector<double> r = residuals(shot, offset);

    // Central differences, each parameter's column in units of its value and
    // the offset's in kOffsetScale, so that JᵀJ is well scaled.
    std::vector<LauncherParams> designs;
    for (std::size_t k = 0; k < values.size(); ++k) {
        for (const double sign : {1.0, -1.0}) {
            std::vector<double> moved = values;
            // Each parameter is moved by ±0.1 % of its value, two shots per parameter, all run
            // together below.
            moved[k] = values[k] * (1.0 + sign * kJacobianStep);
            designs.push_back(paramsAt(moved));
        }
    }
    const std::vector<ModelShot> moved = runSideBySide(designs);
    const std::size_t p = values.size() + 1;
    Eigen::MatrixXd J(Eigen::Index(r.size()), Eigen::Index(p));
    for (std::size_t k = 0; k < values.size(); ++k) {
        const std::vector<double> up = residuals(moved[2 * k], offset);
        const std::vector<double> down = residuals(moved[2 * k + 1], offset);
        for (std::size_t i = 0; i < r.size(); ++i)
            J(Eigen::Index(i), Eigen::Index(k)) = (up[i] - down[i]) / (2.0 * kJacobianStep);
    }
    // The offset needs no new shots: the same curve is read 0.1 µs later and earlier, and dividing
    // by 2·0.01 gives the change per kOffsetScale.
    const double shift = 0.01 * kOffsetScale;
    const std::vector<double> later = residuals(shot, offset + shift);
    const std::vector<double> earlier = residuals(shot, offset - shift);
    for (std::size_t i = 0; i < r.size(); ++i)
        J(Eigen::Index(i), Eigen::Index(p - 1)) = (later[i] - earlier[i]) / (2.0 * 0.01);

    const double rss = sumOfSquares(r);
    // n − p is at least 1, since fitTrace demands more samples than the fitted parameters plus
    // one, and the velocity can only add a residual.
    const double dof = double(r.size()) - double(p);
    const double s2 = rss / dof;
    const Eigen::MatrixXd normal = J.transpose() * J;
    const Eigen::FullPivLU<Eigen::MatrixXd> lu(normal);
    const bool invertible = lu.isInvertible();
    const Eigen::MatrixXd covariance = invertible ? Eigen::MatrixXd(s2 * lu.inverse()) : Eigen::MatrixXd();
    const auto sigmaOf = [&](std::size_t k) {
        const double variance = invertible ? covariance(Eigen::Index(k), Eigen::Index(k)) : -1.0;
        // A singular JᵀJ, or a diagonal entry that is negative or NaN, gives an infinite sigma, so
        // the parameter counts as undetermined.
        return variance >= 0.0 ? std::sqrt(variance) : std::numeric_limits<double>::infinity();
    };

    result.texts = settings_.start;
    for (std::size_t k = 0; k < values.size(); ++k) {
        FittedParam fitted;
        fitted.param = settings_.fitted[k];
        fitted.value = values[k];
        fitted.sigma = sigmaOf(k) * values[k];
        // With a value of 2.0 and a sigma of 0.08 the share is 4 %, within 5 %, so the value's
        // text replaces the start's; otherwise the start's text stays.
        fitted.determined = fitted.sigma <= kUndeterminedShare * values[k];
        if (fitted.determined)
            result.texts[fitted.param] = formatShortest(values[k]);
        result.params.push_back(fitted);
    }
    if (invertible) {
        // Only fitted parameters enter, the offset's row and column left out, giving values.size()
        // squared entries.
        for (std::size_t a = 0; a < values.size(); ++a) {
            for (std::size_t b = 0; b < values.size(); ++b) {
                const double product = covariance(Eigen::Index(a), Eigen::Index(a)) * covariance(Eigen::Index(b), Eigen::Index(b));
                result.correlation.push_back(covariance(Eigen::Index(a), Eigen::Index(b)) / std::sqrt(product));
            }
        }
    }
    result.offset = offset;
    result.offsetSigma = sigmaOf(p - 1) * kOffsetScale;
    const std::vector<double> currents = currentResiduals(shot, trace_, offset);
    // Taken over the current residuals only; the velocity residual is left out.
    result.residualRms = std::sqrt(sumOfSquares(currents) / double(currents.size()));
    for (std::size_t i = 0; i < currents.size(); ++i)
        result.modelCurrents.push_back(modelCurrent(shot, trace_.t[i] - offset));
    for (const double I : trace_.I)
        result.measuredPeak = std::max(result.measuredPeak, std::abs(I));
    result.noise = noise_;
    result.modelVelocity = shot.velocity;
    result.modelPeak = shot.peak;
    result.shots = shots_;
    return result;
}

} // namespace

double traceNoise(const Trace& trace)
{
    double sum = 0.0;
    std::size_t count = 0;
    // Each difference needs three samples; a trace of fewer than three gives 0.
    for (std::size_t i = 1; i + 1 < trace.I.size(); ++i) {
        // For independent noise of variance σ², d has variance (1 + 4 + 1)·σ² = 6σ², hence the
        // division by 6 below; a straight stretch of current adds nothing.
        const double d = (trace.I[i + 1] - 2.0 * trace.I[i]) + trace.I[i - 1];
        sum += d * d;
        ++count;
    }
    return count ? std::sqrt(sum / double(count) / 6.0) : 0.0;
}

FitResult fitTrace(const Trace& trace, const FitSettings& settings, const std::atomic<bool>* cancel)
{
    if (settings.fitted.empty())
        throw RuntimeError(ErrorKind::InvalidArgument, "没有要拟合的参数");
    // Keeps n − p above 0 for the covariance, p being the fitted parameters plus the offset.
    if (trace.t.size() <= settings.fitted.size() + 1)
        throw RuntimeError(ErrorKind::InvalidArgument, "波形的数据点少于未知数");
    if (settings.velocity && !(*settings.velocity > 0.0 && std::isfinite(*settings.velocity)))
        throw RuntimeError(ErrorKind::InvalidArgument, "实测速度应当大于 0");
    FitSearch search(trace, settings, cancel);
    try {
        search.search();
        return search.result();
    } catch (const RunCancelled&) {
        FitResult result;
        result.texts = settings.start;
        result.cancelled = true;
        return result;
    }
}

} // namespace quarvel
