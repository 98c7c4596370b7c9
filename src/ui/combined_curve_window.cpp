#include "ui/combined_curve_window.h"

#include "ui/curve_drawing.h"

#include <QLabel>
#include <QPushButton>

#include <array>

namespace quarvel::ui {

namespace {

constexpr WindowSpec kWindow{CombinedCurveWindow::windowName, "全部曲线", 12090, 9120};

constexpr FontSpec kLegend{14.25, true};

// The legend: velocity and displacement at the top of the upper panel,
// voltage and current at the top of the lower one. The displacement label is
// a darker green than its points.
// clang-format off
constexpr std::array<ControlRow, 6> kControls{{
    // name        kind                  caption   left   top    width  height font        focus colour
    {"Image1",   ControlKind::Picture, "",          0, -3120, 12135, 12240, {}},
    {"Label3",   ControlKind::Label,   "速度",   11160,   600,   855,   495, kLegend,    0, rgbText(255, 0, 0)},
    {"Label4",   ControlKind::Label,   "位移",   11160,   960,   735,   375, kLegend,    0, rgbText(0, 192, 0)},
    {"Command1", ControlKind::Button,  "清屏",   10920,  2280,  1095,   495, {12, true}, 1},
    {"Label2",   ControlKind::Label,   "电压",   11040,  5160,   735,   375, kLegend,    0, kButtonTextColour},
    {"Label1",   ControlKind::Label,   "电流",   11040,  5640,   975,   375, kLegend,    0, rgbText(0, 0, 255)},
}};
// clang-format on

} // namespace

CombinedCurveWindow::CombinedCurveWindow(WindowRegistry& windows)
    : PlotWindow(windows, kWindow, kControls,
               {plots::Curve::Current, plots::Curve::Voltage, plots::Curve::Velocity, plots::Curve::Displacement})
{
    const BuiltControls& c = controls();
    c.bind("Image1", Image1);
    c.bind("Label3", Label3);
    c.bind("Label4", Label4);
    c.bind("Command1", Command1);
    c.bind("Label2", Label2);
    c.bind("Label1", Label1);
    connect(Command1, &QPushButton::clicked, this, &CombinedCurveWindow::command1Clicked);
}

void CombinedCurveWindow::command1Clicked()
{
    guard([this] { clearCombinedPlot(*this); });
}

} // namespace quarvel::ui
