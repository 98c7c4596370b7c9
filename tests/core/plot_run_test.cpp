#include "core/plot/plot_run.h"
#include "platform/runtime_error.h"

#include "support/runtime_errors.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarvel {
namespace {

using support::runtimeErrorOf;

// The main window's texts, defaults unless overridden.
PlotInputs inputsWith(const std::map<std::string, std::string>& overrides = {})
{
    return plotInputsFromTexts([&overrides](const LauncherParamInfo& info) {
        const auto it = overrides.find(std::string(info.name));
        return it == overrides.end() ? std::string(info.defaultText) : it->second;
    });
}

std::vector<PlotStep> run(const PlotInputs& inputs, double chargeVoltage = 310.0)
{
    std::vector<PlotStep> steps;
    runPlotSteps(inputs, chargeVoltage, [&steps](const PlotStep& step) {
        steps.push_back(step);
        return true;
    });
    return steps;
}

TEST(PlotInputs, ReadAsTheShotDoesWithAStepFiveTimesLonger)
{
    const PlotInputs inputs = inputsWith();
    LauncherParams expected = defaultLauncherParams();
    expected.timeStep = 10.0 / 2e8;
    expected.chargeVoltage = 0.0;
    expected.initialVelocity = 0.0;
    EXPECT_EQ(inputs.params, expected);
    EXPECT_DOUBLE_EQ(inputs.params.timeStep, 5e-8);
    EXPECT_EQ(inputs.chargeVoltage, "310");
    EXPECT_EQ(inputs.initialVelocity, "0");
}

TEST(PlotInputs, ChargeVoltageAndInitialVelocityStayTextUntilUsed)
{
    const PlotInputs inputs = inputsWith({{"chargeVoltage", "abc"}, {"initialVelocity", ""}});
    EXPECT_EQ(inputs.chargeVoltage, "abc");
    if (const auto error = runtimeErrorOf([&] { convertParam(inputs.chargeVoltage, &LauncherParams::chargeVoltage); })) {
        EXPECT_EQ(error->field(), "电容器电压（v）");
        EXPECT_EQ(error->param(), launcherParamIndex(&LauncherParams::chargeVoltage));
    }
}

TEST(PlotInputs, BadTextsAndTimeSteps)
{
    EXPECT_THROW(inputsWith({{"railLength", "3O0"}}), RuntimeError);
    for (const char* step : {"0", "-10"}) {
        EXPECT_RUNTIME_ERROR(ErrorKind::InvalidArgument,
                             "无效的过程调用或参数：“时间步长（ns）”：时间步长必须大于 0，否则绘图计算永远不会结束",
                             inputsWith({{"timeStep", step}}));
    }
}

TEST(RunPlotSteps, DefaultRun)
{
    const std::vector<PlotStep> steps = run(inputsWith());
    std::size_t capacitorSteps = 0;
    while (capacitorSteps < steps.size() && steps[capacitorSteps].phase == PlotPhase::Capacitor)
        ++capacitorSteps;
    const std::size_t diodeSteps = steps.size() - capacitorSteps;
    EXPECT_NEAR(double(capacitorSteps), 3840, 10);
    EXPECT_NEAR(double(diodeSteps), 38160, 20);

    // No current in the first step (U starts at 0); 31 A in the second:
    // Δt_p·V_0/L_min = 5e-8 · 310 / 5e-7.
    EXPECT_EQ(steps[0].I, 0.0);
    EXPECT_EQ(steps[0].Vc, 310.0);
    EXPECT_DOUBLE_EQ(steps[0].t, 5e-8);
    EXPECT_NEAR(steps[1].I, 31.0, 1e-9);

    const PlotStep& lastCapacitor = steps[capacitorSteps - 1];
    EXPECT_NEAR(lastCapacitor.t, 0.192e-3, 0.001e-3);
    EXPECT_NEAR(lastCapacitor.Vc, -0.78, 0.005);
    EXPECT_NEAR(lastCapacitor.I, 36800, 50);

    const PlotStep& last = steps.back();
    EXPECT_EQ(last.phase, PlotPhase::Diode);
    EXPECT_NEAR(last.t, 2.100e-3, 0.001e-3);
    EXPECT_NEAR(last.x, 0.272, 5e-4);
    EXPECT_NEAR(last.v, 148.1, 0.05);
    EXPECT_EQ(last.Vc, lastCapacitor.Vc); // the diode phase leaves V_C alone
}

TEST(RunPlotSteps, InitialVelocityIsConvertedWhereTheFirstStepNeedsIt)
{
    // A bad text fails in the first step, before any state is handed on.
    bool stepped = false;
    EXPECT_RUNTIME_ERROR(ErrorKind::TypeMismatch, "类型不匹配：“初速度（m/s）”中的“fast”不是数字",
                         runPlotSteps(inputsWith({{"initialVelocity", "fast"}}), 310.0,
                                      [&stepped](const PlotStep&) { return stepped = true; }));
    EXPECT_FALSE(stepped);

    // With V_0 < −V_d no step runs, so the text is never needed.
    EXPECT_TRUE(run(inputsWith({{"initialVelocity", "fast"}}), -1.0).empty());
}

TEST(RunPlotSteps, ProjectileLeavingInTheCapacitorPhaseDrawsNoDiodePhase)
{
    const std::vector<PlotStep> steps = run(inputsWith({{"initialVelocity", "3000"}}));
    ASSERT_FALSE(steps.empty());
    for (const PlotStep& step : steps)
        EXPECT_EQ(step.phase, PlotPhase::Capacitor);
    EXPECT_GT(steps.back().x, 0.3);
}

TEST(RunPlotSteps, RunThatNeverEndsIsStopped)
{
    const PlotInputs damped = inputsWith({{"inductanceGradient", "0"}, {"initialResistance", "10000"},
                                          {"maxResistance", "10000"}});
    EXPECT_RUNTIME_ERROR(ErrorKind::RunLimit,
                         "计算未结束：绘图计算了 1000 步仍未结束：电容电压始终未降到负的二极管压降以下，弹丸也未离开导轨",
                         runPlotSteps(damped, 310.0, [](const PlotStep&) { return true; }, 1000));
}

TEST(RunPlotSteps, RunThatStandsStillEndsAtOnce)
{
    // Without charge every step leaves everything at 0 (the second is the
    // first one watched to do so); before, the run handed on 10^8 such steps
    // before its bound.
    std::vector<PlotStep> steps;
    EXPECT_RUNTIME_ERROR(ErrorKind::RunLimit,
                         "计算未结束：绘图计算到第 2 步时状态已不再变化，永远不会结束：电容电压始终未降到负的"
                         "二极管压降以下，弹丸也未离开导轨。发射器始终静止：电容没有电荷，回路没有电流，"
                         "弹丸不动（“电容器电压（v）”和“初速度（m/s）”为 0）",
                         runPlotSteps(inputsWith(), 0.0, [&steps](const PlotStep& step) {
                             steps.push_back(step);
                             return true;
                         }));
    EXPECT_EQ(steps.size(), 2u);
}

// A step so small that the run could only reach its bound stops at the first
// watched step (the second): the curves hold two steps, not 10^8. A sink that
// takes more than 5000 steps ends the run there, which would fail the check.
TEST(RunPlotSteps, RunThatCannotEndWithinItsBoundEndsAtOnce)
{
    for (const char* step : {"1e-300", "1e-20", "1e-6"}) {
        SCOPED_TRACE(step);
        std::size_t steps = 0;
        const std::optional<RuntimeError> error = runtimeErrorOf([&] {
            runPlotSteps(inputsWith({{"timeStep", step}}), 310.0, [&steps](const PlotStep&) { return ++steps < 5000; });
        });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), ErrorKind::RunLimit);
        EXPECT_EQ(error->message(), "计算未结束：“时间步长（ns）”：绘图计算到第 2 步时已可断定 100000000 步之内不会结束："
                                    "电容电压始终未降到负的二极管压降以下，弹丸也未离开导轨。时间步长对这组参数太小："
                                    "余下的步数里电容电压和弹丸都几乎不动");
        EXPECT_EQ(steps, 2u);
    }
}

} // namespace
} // namespace quarvel
