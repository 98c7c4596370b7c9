#pragma once

// What ends a run that would never end by itself.
//
// A pass is a fixed function of the run's state: the current, charge,
// voltages, velocity, position and the values handed from pass to pass. The
// time and the loss sums only accumulate and are never read back by a pass.
// So a pass that leaves the state bit for bit as it found it will do so for
// ever, and the run can never meet its end conditions: it would only go on
// adding the same amounts to the time and the sums until its bound of passes.
// Such a run stops at once with the run-limit error it would have met at the
// bound, unless one of those sums could overflow before the bound, which would
// have been its answer instead; then it runs on as before.

#include "core/discharge.h"
#include "core/launcher_params.h"
#include "platform/runtime_error.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quarvel {

// A time step that is not above 0 would never end a run: refused before the
// first pass, naming the parameter. run names the run ("放电计算").
inline void refuseTimeStepNotAboveZero(const char* run, double timeStep)
{
    if (timeStep > 0.0)
        return;
    const LauncherParamInfo& info = launcherParamInfo(&LauncherParams::timeStep);
    throw RuntimeError(ErrorKind::InvalidArgument, "时间步长必须大于 0，否则" + std::string(run) + "永远不会结束")
        .setParam(launcherParamIndex(info), std::string(info.label));
}

// How far a run has got, for its observer: the simulated time (s) and the
// projectile's position on rails of a length (m).
struct RunProgress {
    double simulatedTime;
    double position;
    double railLength;
};

// The passes a run may make, and the watch on it: the shot and the plot runs
// each ask it before a pass when the pass count reaches the point it last
// gave them. run names the run in messages ("放电计算", "绘图计算").
class PassBudget {
public:
    PassBudget(const char* run, std::uint64_t limit, RunObserver* observer)
        : run_(run), limit_(limit), observer_(observer)
    {
    }

    // Before the pass after `passes`: refuses it past the bound (RunLimit,
    // why saying which end condition the run never met), asks the observer
    // every kObserverInterval passes (RunCancelled when it says stop), and
    // returns the pass count at which to ask again.
    std::uint64_t beforePass(std::uint64_t passes, const RunProgress& progress, const char* why) const
    {
        if (passes >= limit_) {
            throw RuntimeError(ErrorKind::RunLimit, std::string(run_) + "了 " + std::to_string(limit_) +
                                                        " 步仍未结束：" + why + "，弹丸也未离开导轨");
        }
        if (observer_ && passes > 0 && passes % kObserverInterval == 0 && 
            !observer_->keepGoing(passes, progress.simulatedTime, progress.position, progress.railLength))
            throw RunCancelled{};
        return std::min(limit_, (passes / kObserverInterval + 1) * kObserverInterval);
    }

    std::uint64_t limit() const { return limit_; }
    const char* run() const { return run_; }

private:
    const char* run_;
    std::uint64_t limit_;
    RunObserver* observer_;
};

// Whether two states are the same bit for bit (so that 0 and −0 differ, as
// they may in what follows from them).
template <std::size_t N>
bool sameState(const std::array<double, N>& a, const std::array<double, N>& b)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i]))
            return false;
    }
    return true;
}

// Whether sums that went from `before` to `after` in one pass stay well within
// the range of a double over `remaining` more passes of the same addend. A
// rounded sum's step is at most three times the step it was first seen to
// take (or 0 for good, once the addend falls below half the sum's last
// digit); four times gives room to spare.
template <std::size_t N>
bool sumsStayFinite(const std::array<double, N>& before, const std::array<double, N>& after, std::uint64_t remaining)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (after[i] == before[i])
            continue;
        const double reach = std::fabs(after[i]) + double(remaining) * 4.0 * std::fabs(after[i] - before[i]);
        if (!(reach <= DBL_MAX / 2))
            return false;
    }
    return true;
}

// The run-limit error of a run whose state stopped changing at pass `pass`:
// run names it ("放电计算", "绘图计算"), why says which end condition it
// never meets, and cause, if not empty, why the state stands still.
inline RuntimeError standstillError(const char* run, std::uint64_t pass, const char* why, const std::string& cause)
{
    return RuntimeError(ErrorKind::RunLimit, std::string(run) + "到第 " + std::to_string(pass) +
                                                 " 步时状态已不再变化，永远不会结束：" + why +
                                                 "，弹丸也未离开导轨" + (cause.empty() ? "" : "。" + cause));
}

// A capacitor phase at one of its checkpoints, after its first pass: the
// current, charge, velocity and position, the driving voltage the next pass
// starts from, and the sums (time, the losses in the circuit resistance and
// in the capacitor's; the plot runs keep only the time).
struct CapacitorPhaseState {
    double I, Q, v, x, U;
    double t, WR = 0.0, WC = 0.0;
};

// Whether a capacitor phase provably makes all of its `remaining` passes
// without meeting an end condition and without a fault: a time step so small
// against the circuit that in all those passes the current can only creep,
// and the charge and the projectile hardly move. The run then can only end
// with the run-limit error at its bound, and may give it at once. stages is
// the sub-steps of a pass (4 for the shot, 1 for the plot runs), each an
// increment h·U/L(x) of the current. False where it cannot tell, which never
// changes a run's answer. See run_bounds.cpp for the proof.
bool capacitorPhaseOutlastsBound(const LauncherParams& params, const CapacitorPhaseState& state,
                                 std::uint64_t remaining, int stages);

// The run-limit error of a run that capacitorPhaseOutlastsBound found could
// not end within its bound of `limit` passes, given at pass `pass`; it names
// the time step.
RuntimeError outlastsBoundError(const char* run, std::uint64_t pass, std::uint64_t limit, const char* why);

// Why a run whose current, charge and velocity are all 0 stands still, naming
// the parameters that leave it so (V_0, v_0 in their display units).
inline std::string restingCause(double chargeVoltage, double initialVelocity)
{
    std::string cause = "发射器始终静止：电容没有电荷，回路没有电流，弹丸不动";
    std::string fields;
    if (chargeVoltage == 0.0)
        fields += "“" + std::string(launcherParamInfo(&LauncherParams::chargeVoltage).label) + "”";
    if (initialVelocity == 0.0)
        fields += (fields.empty() ? "“" : "和“") + std::string(launcherParamInfo(&LauncherParams::initialVelocity).label) + "”";
    if (!fields.empty())
        cause += "（" + fields + "为 0）";
    return cause;
}

} // namespace quarvel
