/*
 * Sets up the velocity curve window from constant tables: its spec, plus a title label and two
 * clear buttons. These go to CurveWindow with the Velocity curve, naming Command2 as
 * OwnClearButton.
 */
#include "ui/velocity_curve_window.h"

#include <array>

namespace quarvel::ui {

namespace {

constexpr WindowSpec kWindow{VelocityCurveWindow::windowName, "速度曲线", 8580, 5475};

// clang-format off
constexpr std::array<ControlRow, 3> kControls{{
    {"Label1", ControlKind::Label, "速度曲线", 7080, 360, 1215, 375, {14.25, true}, 0},
    {"Command1", ControlKind::Button, "全部清屏", 7080, 3840, 1215, 495, {12, true}, 1},
    {"Command2", ControlKind::Button, "清屏", 7320, 4440, 855, 375, {12, true}, 2},
}};
// clang-format on

} // namespace

VelocityCurveWindow::VelocityCurveWindow(WindowRegistry& windows)
    : CurveWindow(windows, kWindow, kControls, plots::Curve::Velocity, OwnClearButton::Command2)
{
}

} // namespace quarvel::ui
