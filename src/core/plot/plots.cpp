#include "core/plot/plots.h"

#include "core/shot_result.h"
#include "platform/runtime_error.h"

#include <string>

namespace quarvel::plots {

namespace {

Point point(Real x, Real y)
{
    const float sx = toSingle(x);
    return {sx, toSingle(y)};
}

// The box both plots draw in: time from 0 to T_a × 1.2 ÷ 1 000 000 s across,
// amperes from 0 up to 1.2 × I_p. A box without width or height has no
// drawing, so it is refused.
UserBox plotBox(Real right, Real top)
{
    if (right == 0.0) {
        throw RuntimeError(ErrorKind::InvalidArgument, "加速时间为 0，坐标框没有宽度，无法绘图")
            .setField(std::string(shotFigure("accelerationTime").label));
    }
    if (top == 0.0) {
        throw RuntimeError(ErrorKind::InvalidArgument, "峰值电流为 0，坐标框没有高度，无法绘图")
            .setField(std::string(shotFigure("peakCurrent").label));
    }
    const float left = 0.0f;
    const float r = toSingle(right);
    return UserBox{left, toSingle(top), r, 0.0f};
}

// The scales of the velocity and displacement curves, as both plots work
// them out, reading the peak current, the exit velocity and the peak current
// again, in that order: s_v = I_p ÷ v_e ÷ 2, s_x = I_p ÷ ℓ ÷ 2.
struct MotionScales {
    Real sv;
    Real sx;
};

MotionScales motionScales(const FrameFigures& figures, const PlotInputs& inputs)
{
    const Real peakForVelocity = figures.peakCurrent();
    const Real sv = peakForVelocity / Real(figures.exitVelocity()) / 2.0;
    const Real peakForDisplacement = figures.peakCurrent();
    const Real sx = peakForDisplacement / Real(inputs.params.railLength) / 2.0;
    return {sv, sx};
}

// The box's right edge, s: T_a × 1.2 ÷ 1 000 000.
Real rightEdge(const FrameFigures& figures)
{
    return Real(figures.accelerationTime()) * 1.2 / 1000000.0;
}

} // namespace

CombinedPlot::CombinedPlot(const FrameFigures& figures, const PlotInputs& inputs)
{
    // x_0 = T_a × 1.2 ÷ 20 000 000: one twentieth of the box width, in seconds.
    Vr_ = figures.reverseVoltage();
    yu_ = 0.1 * Real(figures.peakCurrent());
    x0_ = Real(figures.accelerationTime()) * 1.2 / 20000000.0;

    // s_V = I_p ÷ (V_0 − V_r), c_I = V_0 ÷ I_p, s_v = I_p ÷ v_e ÷ 2, s_x = I_p ÷ ℓ ÷ 2.
    Ip_ = figures.peakCurrent();
    V0_ = convertParam(inputs.chargeVoltage, &LauncherParams::chargeVoltage);
    sV_ = Ip_ / (V0_ - Vr_);
    cI_ = V0_ / Real(figures.peakCurrent());
    const MotionScales motion = motionScales(figures, inputs);
    sv_ = motion.sv;
    sx_ = motion.sx;

    right_ = rightEdge(figures);
    box_ = plotBox(right_, 1.2 * Real(figures.peakCurrent()));
}

void CombinedPlot::referenceLines(const LineSink& sink) const
{
    const Real upper = 6.5 * yu_;
    sink({point(x0_, upper), point(right_, upper), kBlack});
    sink({point(x0_, 0.0), point(x0_, 1.2 * Ip_), kBlack});
    const Real lower = -0.5 * Vr_ * sV_ + 0.4 * yu_;
    sink({point(x0_, lower), point(right_, lower), kBlack});
}

void CombinedPlot::marks(const PlotStep& step, const MarkSink& sink) const
{
    const Real X = Real(step.t) + x0_;
    const Real current = 0.5 * (Real(step.I) * cI_ - Vr_) * sV_ + 0.4 * yu_;
    sink({Curve::Current, point(X, current), kBlue});
    if (step.phase == PlotPhase::Capacitor) {
        const Real voltage = 0.5 * (Real(step.Vc) - Vr_) * sV_ + 0.4 * yu_;
        sink({Curve::Voltage, point(X, voltage), kBlack});
    }
    const Real velocity = Real(step.v) * sv_ + 6.5 * yu_;
    sink({Curve::Velocity, point(X, velocity), kRed});
    const Real displacement = Real(step.x) * sx_ + 6.5 * yu_;
    sink({Curve::Displacement, point(X, displacement), kGreen});
}

SeparatePlots::SeparatePlots(const FrameFigures& figures, const PlotInputs& inputs)
{
    x0_ = Real(figures.accelerationTime()) * 1.2 / 20000000.0;
    yu_ = Real(figures.peakCurrent()) * 0.1;

    // s_C = I_p ÷ V_0, s_v = I_p ÷ v_e ÷ 2, s_x = I_p ÷ ℓ ÷ 2.
    Ip_ = figures.peakCurrent();
    V0_ = convertParam(inputs.chargeVoltage, &LauncherParams::chargeVoltage);
    sC_ = Ip_ / V0_;
    const MotionScales motion = motionScales(figures, inputs);
    sv_ = motion.sv;
    sx_ = motion.sx;

    right_ = rightEdge(figures);
    box_ = plotBox(right_, Real(figures.peakCurrent()) * 1.2);
}

void SeparatePlots::currentWindowLines(const LineSink& sink) const
{
    const Real base = 6.5 * yu_;
    sink({point(x0_, base), point(right_, base), kBlue});
    sink({point(x0_, 0.0), point(x0_, Ip_ * 1.2), kBlack});
}

void SeparatePlots::marks(const PlotStep& step, const MarkSink& sink) const
{
    const Real X = Real(step.t) + x0_;
    if (step.phase == PlotPhase::Capacitor) {
        sink({Curve::Current, point(X, Real(step.I) + 6.5 * yu_), kBlue});
        sink({Curve::Voltage, point(X, Real(step.Vc) * sC_ + 6.5 * yu_), kBlack});
        sink({Curve::Velocity, point(X, Real(step.v) * sv_), kRed});
        sink({Curve::Displacement, point(X, Real(step.x) * sx_), kGreen});
    } else {
        sink({Curve::Velocity, point(X, Real(step.v) * sv_ + 6.5 * yu_), kRed});
        sink({Curve::Displacement, point(X, Real(step.x) * sx_ + 6.5 * yu_), kGreen});
        sink({Curve::Current, point(X, Real(step.I) + yu_), kBlue});
    }
}

} // namespace quarvel::plots
