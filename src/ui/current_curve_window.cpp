#include "ui/current_curve_window.h"

#include <array>

namespace quarvel::ui {

namespace {

constexpr WindowSpec kWindow{CurrentCurveWindow::windowName, "电流曲线", 8475, 5520};

// Here "清屏" is Command1 and "全部清屏" Command2, the other way about from the
// other three curve windows.
// clang-format off
constexpr std::array<ControlRow, 3> kControls{{
    {"Label1", ControlKind::Label, "电流曲线", 6600, 360, 1575, 495, {15.75, true}, 0},
    {"Command2", ControlKind::Button, "全部清屏", 6720, 960, 1215, 495, {12, true}, 2},
    {"Command1", ControlKind::Button, "清屏", 7080, 1680, 855, 495, {12, true}, 1},
}};
// clang-format on

} // namespace

CurrentCurveWindow::CurrentCurveWindow(WindowRegistry& windows)
    : CurveWindow(windows, kWindow, kControls, plots::Curve::Current, OwnClearButton::Command1)
{
}

} // namespace quarvel::ui
