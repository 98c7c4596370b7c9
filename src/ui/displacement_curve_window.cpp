/*
 * Gives the displacement window its spec and a table of three controls: a title label and two
 * clear buttons. The plotting itself is left to CurveWindow.
 */
#include "ui/displacement_curve_window.h"

#include <array>

namespace quarvel::ui {

namespace {

constexpr WindowSpec kWindow{DisplacementCurveWindow::windowName, "位移曲线", 8475, 5475};

// clang-format off
constexpr std::array<ControlRow, 3> kControls{{
    {"Label1", ControlKind::Label, "位移曲线", 840, 240, 1455, 375, {14.25, true}, 0},
    {"Command1", ControlKind::Button, "全部清屏", 7080, 3480, 1215, 495, {12, true}, 1},
    {"Command2", ControlKind::Button, "清屏", 7320, 4200, 975, 495, {12, true}, 2},
}};
// clang-format on

} // namespace

DisplacementCurveWindow::DisplacementCurveWindow(WindowRegistry& windows)
    : CurveWindow(windows, kWindow, kControls, plots::Curve::Displacement, OwnClearButton::Command2)
{
}

} // namespace quarvel::ui
