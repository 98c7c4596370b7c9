#pragma once

// The two curve plots of a shot: the frame each takes from the figures of the
// last shot, and where each step of a plot run puts its points.

#include "core/plot/plot_run.h"
#include "platform/checked.h"
#include "platform/colour.h"
#include "platform/user_box.h"

#include <array>
#include <functional>

namespace quarvel::plots {

// A point in user coordinates, in single precision as drawing takes it.
struct Point {
    float x;
    float y;
    friend constexpr bool operator==(Point, Point) = default;
};

struct Line {
    Point from;
    Point to;
    Rgb colour;
};

enum class Curve { Current, Voltage, Velocity, Displacement };

// One point of one curve.
struct Mark {
    Curve curve;
    Point at;
    Rgb colour;
};

using MarkSink = std::function<void(const Mark&)>;
using LineSink = std::function<void(const Line&)>;

// The figures of the last shot that size a plot, read (and converted) where
// the user sees them, each time the frame needs one.
struct FrameFigures {
    std::function<double()> reverseVoltage;   // V
    std::function<double()> peakCurrent;      // A
    std::function<double()> exitVelocity;     // m/s
    std::function<double()> accelerationTime; // µs
};

// All four curves in one box of two panels. The lower panel maps the voltage
// range V_r … V_0 onto 0.04·I_p … 0.54·I_p, with the current drawn as the
// voltage I·V_0/I_p; the upper panel maps 0 … v_e and 0 … ℓ onto
// 0.65·I_p … 1.15·I_p.
class CombinedPlot {
public:
    // Reads the figures and works out the frame, in the order of a run,
    // before any window is shown. A box of zero width or height is refused.
    CombinedPlot(const FrameFigures& figures, const PlotInputs& inputs);

    double chargeVoltage() const { return V0_.value(); }
    UserBox box() const { return box_; }

    // The upper baseline, the time-zero line and the lower (zero-volt)
    // baseline, each drawn before the next is worked out.
    void referenceLines(const LineSink& sink) const;

    // The points of one step: current, voltage, velocity, displacement; no
    // voltage in the diode phase.
    void marks(const PlotStep& step, const MarkSink& sink) const;

private:
    Real Vr_, Ip_, yu_, x0_, V0_, sV_, cI_, sv_, sx_, right_;
    UserBox box_;
};

// Each curve in a window of its own, all in the same box. The base level
// 6.5·y_u is 0.65·I_p; in the diode phase the current drops to the level y_u
// and velocity and displacement rise by 0.65·I_p.
class SeparatePlots {
public:
    SeparatePlots(const FrameFigures& figures, const PlotInputs& inputs);

    double chargeVoltage() const { return V0_.value(); }
    UserBox box() const { return box_; }

    // The current window's blue base line, then its black vertical axis.
    void currentWindowLines(const LineSink& sink) const;

    // Capacitor phase: current, voltage, velocity, displacement; diode phase:
    // velocity, displacement, current.
    void marks(const PlotStep& step, const MarkSink& sink) const;

private:
    Real x0_, yu_, Ip_, V0_, sC_, sv_, sx_, right_;
    UserBox box_;
};

} // namespace quarvel::plots
