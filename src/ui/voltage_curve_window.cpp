/*
 * Sets up the voltage curve window from constant tables: its spec, a heading label and two clear
 * buttons. CurveWindow receives them with the Voltage curve and Command2 as OwnClearButton.
 */
#include "ui/voltage_curve_window.h"

#include <array>

namespace quarvel::ui {

namespace {

constexpr WindowSpec kWindow{VoltageCurveWindow::windowName, "电压曲线", 8490, 5475};

// clang-format off
constexpr std::array<ControlRow, 3> kControls{{
    {"Label1", ControlKind::Label, "电压曲线", 6840, 240, 1335, 495, {14.25, true}, 0},
    {"Command1", ControlKind::Button, "全部清屏", 6960, 3960, 1335, 495, {12, true}, 1},
    {"Command2", ControlKind::Button, "清屏", 7320, 4560, 855, 495, {12, true}, 2},
}};
// clang-format on

} // namespace

VoltageCurveWindow::VoltageCurveWindow(WindowRegistry& windows)
    : CurveWindow(windows, kWindow, kControls, plots::Curve::Voltage, OwnClearButton::Command2)
{
}

} // namespace quarvel::ui
