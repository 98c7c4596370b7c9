#include "core/plot/plot_run.h"

#include "core/fault_cause.h"
#include "core/model.h"
#include "core/run_bounds.h"
#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include <array>
#include <string>

namespace quarvel {

namespace {

using namespace model;

constexpr const char* kRun = "绘图计算";

} // namespace

PlotInputs plotInputsFromTexts(const ParamTextOf& textOf)
{
    PlotInputs inputs;
    for (const LauncherParamInfo& info : launcherParamTable) {
        std::string typed = textOf(info);
        if (info.field == &LauncherParams::chargeVoltage) {
            inputs.chargeVoltage = std::move(typed);
        } else if (info.field == &LauncherParams::initialVelocity) {
            inputs.initialVelocity = std::move(typed);
        } else if (info.field == &LauncherParams::timeStep) {
            inputs.params.timeStep = convertParamText(typed, info, kPlotStepDivisor);
            refuseTimeStepNotAboveZero(kRun, inputs.params.timeStep);
        } else {
            inputs.params.*info.field = convertParamText(typed, info, info.displayPerSi);
        }
    }
    return inputs;
}

const char* phaseName(PlotPhase phase)
{
    return phase == PlotPhase::Capacitor ? "capacitor" : "diode";
}

void runPlotSteps(const PlotInputs& inputs, double chargeVoltage, const PlotStepSink& onStep,
                  std::uint64_t passLimit, RunObserver* observer)
{
    refuseTimeStepNotAboveZero(kRun, inputs.params.timeStep);
    const PassBudget budget(kRun, passLimit, observer);
    LauncherParams params = inputs.params;
    params.chargeVoltage = chargeVoltage;
    const Launcher l(params);
    const Real dt = l.dt;

    Real I = 0.0;
    Real Q = l.C * l.V0;
    Real Vc = l.V0;
    Real v;
    double initialVelocity = 0.0;
    bool velocityRead = false;
    Real x = 0.0;
    Real t = 0.0;
    Real U = 0.0;
    Real EL = 0.0;
    std::uint64_t steps = 0;
    std::uint64_t askAt = 0; // where the budget is asked next

    const auto move = [&] {
        const Real a = acceleration(l, I);
        v = v + a * dt;
        x = x + v * dt;
        t = t + dt;
    };
    // Before each step: the observer's question now and then, and the bound.
    const auto countStep = [&](const char* why) {
        if (steps == askAt)
            askAt = budget.beforePass(steps, {t.value(), x.value(), l.len.value()}, why);
        ++steps;
    };
    // After a step: a step that leaves the state as it found it would do so
    // for ever (see run_bounds.h). Steps 1, 2, 4, … 512 and then every 1024th
    // are watched, so that a run standing still from the start ends at once
    // and the watch costs the other steps a test of the count.
    const auto state = [&] {
        return std::array<double, 7>{I.value(), Q.value(), Vc.value(), v.value(), x.value(), U.value(), EL.value()};
    };
    std::array<double, 7> watchedState{};
    double watchedTime = 0.0;
    bool watching = false;
    // Where a watched step was not standing still, a capacitor phase shown
    // unable to end within the bound (see run_bounds.cpp) stops at once.
    const auto watchStandstill = [&](PlotPhase phase, const char* why) {
        if (watching) {
            watching = false;
            if (sameState(state(), watchedState) &&
                sumsStayFinite(std::array{watchedTime}, std::array{t.value()}, passLimit - steps)) {
                const bool resting = I == 0.0 && Q == 0.0 && v == 0.0;
                throw standstillError(kRun, steps, why, resting ? restingCause(l.V0.value(), initialVelocity) : "");
            }
            if (phase == PlotPhase::Capacitor &&
                capacitorPhaseOutlastsBound(params, {I.value(), Q.value(), v.value(), x.value(), U.value(), t.value()},
                                            passLimit - steps, 1))
                throw outlastsBoundError(kRun, steps, passLimit, why);
        }
        if ((steps & (steps - 1)) == 0 || steps % 1024 == 0) {
            watchedState = state();
            watchedTime = t.value();
            watching = true;
        }
    };
    const auto report = [&](PlotPhase phase) {
        return onStep(PlotStep{phase, t.value(), I.value(), Vc.value(), v.value(), x.value()});
    };

    while (Vc >= -l.Vd && x <= l.len) {
        countStep("电容电压始终未降到负的二极管压降以下");
        try {
            I = I + currentIncrement(l, dt, U, x);
            Q = chargeAfter(Q, I, dt);
            Vc = capacitorVoltage(l, Q);
            if (!velocityRead) {
                initialVelocity = convertParam(inputs.initialVelocity, &LauncherParams::initialVelocity);
                v = initialVelocity;
                velocityRead = true;
            }
            const Real VE = l.Rc * I;
            const Real VR = resistanceAt(l, x) * I;
            U = drivingVoltage(l, Vc, VE, VR, v, I);
            move();
        } catch (RuntimeError& error) {
            addZeroParameterCause(error, params, RunPhase::Capacitor, steps);
            throw;
        }
        if (!report(PlotPhase::Capacitor))
            return;
        if (Vc >= -l.Vd && x <= l.len)
            watchStandstill(PlotPhase::Capacitor, "电容电压始终未降到负的二极管压降以下");
    }

    try {
        EL = inductorEnergy(l, I, x);
    } catch (RuntimeError& error) {
        addZeroParameterCause(error, params, RunPhase::Diode, 0);
        throw;
    }
    watching = false; // the diode phase is a run of its own
    while (x <= l.len && EL > 0.0) {
        countStep("电感能量始终未耗尽");
        I = currentFromEnergy(l, EL, x);
        EL = EL - diodePhaseLoss(l, x, I, v, dt);
        move();
        if (!report(PlotPhase::Diode))
            return;
        if (x <= l.len && EL > 0.0)
            watchStandstill(PlotPhase::Diode, "电感能量始终未耗尽");
    }
}

} // namespace quarvel
