/*
 * Builds the rail resistance calculator from the control table, binds each named control to its
 * member, and connects the four buttons. The two material buttons only write a resistivity
 * constant into Text2. The two solve buttons each read one resistance from the main window,
 * combine it with railResistance, and write the other resistance back into the main window.
 * railResistance reads the main window's rail length and this window's three fields. Each handler
 * wraps its work in guard.
 */
#include "ui/rail_resistance_calculator.h"

#include "calc/rail_resistance.h"
#include "platform/number_text.h"
#include "ui/fields.h"
#include "ui/main_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>

namespace quarvel::ui {

namespace {

constexpr WindowSpec kWindow{RailResistanceCalculator::windowName, "电阻计算", 2475, 4410};

constexpr FontSpec kBold12{12, true};
constexpr FontSpec kBold1425{14.25, true};

// The material buttons stand right of the rail-sets field, "铝" above "铜".
// clang-format off
constexpr std::array<ControlRow, 10> kControls{{
    // name        kind                  caption           left   top   width  height font       focus
    {"Label1",   ControlKind::Label,   "截面积（mm2）",     360,   240,  1815,   255, kBold12},
    {"Text1",    ControlKind::Field,   "21",               360,   600,  1695,   360, kBold12,    1},
    {"Label2",   ControlKind::Label,   "电阻率（10-8）",    360,  1200,  1935,   255, kBold12},
    {"Text2",    ControlKind::Field,   "1.68",             360,  1560,  1695,   375, kBold12,    2},
    {"Label3",   ControlKind::Label,   "轨道组数",          240,  2280,  1695,   255, kBold1425},
    {"Command2", ControlKind::Button,  "铝",              1680,  2280,   615,   375, kBold12,    3},
    {"Text3",    ControlKind::Field,   "1",                240,  2640,  1215,   405, kBold1425,  4},
    {"Command1", ControlKind::Button,  "铜",              1680,  2760,   615,   375, kBold1425,  5},
    {"Command3", ControlKind::Button,  "求最大值",          360,  3240,  1695,   375, kBold1425,  6},
    {"Command4", ControlKind::Button,  "求最小值",          360,  3840,  1695,   375, kBold1425,  7},
}};
// clang-format on

} // namespace

// The names passed to bind are the ones in kControls, so renaming a control means changing both
// places.
RailResistanceCalculator::RailResistanceCalculator(WindowRegistry& windows) : ProgramWindow(windows, kWindow, kControls)
{
    const BuiltControls& c = controls();
    c.bind("Label1", Label1);
    c.bind("Text1", Text1);
    c.bind("Label2", Label2);
    c.bind("Text2", Text2);
    c.bind("Label3", Label3);
    c.bind("Command2", Command2);
    c.bind("Text3", Text3);
    c.bind("Command1", Command1);
    c.bind("Command3", Command3);
    c.bind("Command4", Command4);
    // Command1 is 铜 and Command2 is 铝. The button numbers follow the control names, not the order
    // in which the buttons sit on screen.
    connect(Command1, &QPushButton::clicked, this, &RailResistanceCalculator::command1Clicked);
    connect(Command2, &QPushButton::clicked, this, &RailResistanceCalculator::command2Clicked);
    connect(Command3, &QPushButton::clicked, this, &RailResistanceCalculator::command3Clicked);
    connect(Command4, &QPushButton::clicked, this, &RailResistanceCalculator::command4Clicked);
}

// Every input reaches calc::railResistance as a lambda rather than a value, so a field is
// converted only when the formula asks for it. A field that fails to convert is named by its
// label's text through fieldLabel.
Real RailResistanceCalculator::railResistance()
{
    // The main window's rail length as typed, in mm; created hidden if it was closed.
    const auto railLength = [this] { return Real(windows().get<MainWindow>().readTyped(&LauncherParams::railLength)); };
    // Text1 holds the cross-section under Label1 "截面积（mm2）". Its default text is "21".
    const auto crossSection = [this] { return Real(readNumber(*Text1, fieldLabel(*Label1))); };
    const auto resistivity = [this] { return Real(readNumber(*Text2, fieldLabel(*Label2))); };
    // The number of rail sets is read as a plain number and passed on as a Real, like the other
    // inputs.
    const auto railSets = [this] { return Real(readNumber(*Text3, fieldLabel(*Label3))); };
    return calc::railResistance(railLength, crossSection, resistivity, railSets);
}

void RailResistanceCalculator::command1Clicked()
{
    // This writes only the resistivity field. Nothing is recalculated until 求最大值 or 求最小值 is
    // pressed.
    guard([this] { writeNumber(*Text2, calc::kCopperResistivity); });
}

void RailResistanceCalculator::command2Clicked()
{
    // Same as command1Clicked, with the aluminium constant in place of the copper one.
    guard([this] { writeNumber(*Text2, calc::kAluminiumResistivity); });
}

void RailResistanceCalculator::command3Clicked()
{
    guard([this] {
        // The initial resistance is read from the main window only when maxResistanceFrom asks for
        // it, in the same deferred way as the rail resistance.
        const auto initialResistance = [this] {
            return Real(windows().get<MainWindow>().readTyped(&LauncherParams::initialResistance));
        };
        const Real maximum = calc::maxResistanceFrom([this] { return railResistance(); }, initialResistance);
        // The result is turned into text with formatNumber and written to the main window's
        // maximum resistance field. Any text already in that field is replaced.
        MainWindow::forWriting(windows()).writeTyped(&LauncherParams::maxResistance, formatNumber(maximum.value()));
    });
}

void RailResistanceCalculator::command4Clicked()
{
    guard([this] {
        const auto maxResistance = [this] {
            return Real(windows().get<MainWindow>().readTyped(&LauncherParams::maxResistance));
        };
        // This is the inverse of command3Clicked: it takes the main window's maximum resistance
        // and the rail resistance, and writes the initial resistance.
        const Real initial = calc::initialResistanceFrom(maxResistance, [this] { return railResistance(); });
        MainWindow::forWriting(windows()).writeTyped(&LauncherParams::initialResistance, formatNumber(initial.value()));
    });
}

} // namespace quarvel::ui
