/*
 * Lays out the inductance gradient calculator from its table and wires its five buttons. The two
 * rail buttons read radius and gap, compute a pair's gradient with the plain or the augmented
 * factor, and write it into Text3. 添加 combines Text3 with the total in Text4, 清除 resets the total,
 * and 确认 hands the total's text to the main window. Every handler runs inside guard, so a bad
 * number is reported and its field is focused.
 */
#include "ui/inductance_gradient_calculator.h"

#include "calc/inductance_gradient.h"
#include "ui/fields.h"
#include "ui/main_window.h"
#include "ui/rail_diagram.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include <array>

namespace quarvel::ui {

namespace {

// 3330 by 6330 twips gives a fixed client area of 222 by 422 pixels.
constexpr WindowSpec kWindow{InductanceGradientCalculator::windowName, "电感梯度计算", 3330, 6330};

// Every row of the table uses 12 pt bold instead of the default font.
constexpr FontSpec kBold12{12, true};

// The rail diagram fills the top; the lengths, the gradient, the buttons and
// the running total follow down the window.
// clang-format off
constexpr std::array<ControlRow, 14> kControls{{
    // name        kind                  caption               left   top   width  height font     focus
    {"Image1",   ControlKind::Picture, "",                       0,     0,  3375,  1740, kBold12},
    {"Label1",   ControlKind::Label,   "R(mm)",                480,  1920,   855,   255, kBold12},
    {"Text1",    ControlKind::Field,   "2.5",                  360,  2280,   975,   375, kBold12,  1},
    {"Label2",   ControlKind::Label,   "L(mm)",               2040,  1920,   975,   255, kBold12},
    {"Text2",    ControlKind::Field,   "5",                   1920,  2280,   975,   375, kBold12,  2},
    {"Label3",   ControlKind::Label,   "电感梯度（uH/m）",       600,  2880,  2175,   255, kBold12},
    {"Text3",    ControlKind::Field,   ".439444915467244",     600,  3240,  1935,   375, kBold12,  3},
    {"Command1", ControlKind::Button,  "加速轨道",              360,  3960,  1215,   495, kBold12,  4},
    {"Command2", ControlKind::Button,  "增强轨道",             1800,  3960,  1215,   495, kBold12,  5},
    {"Command3", ControlKind::Button,  "添加",                 360,  4560,  1215,   495, kBold12,  6},
    {"Command4", ControlKind::Button,  "清除",                1800,  4560,  1215,   495, kBold12,  7},
    {"Command5", ControlKind::Button,  "确认",                 360,  5280,  1215,   735, kBold12,  8},
    {"Label4",   ControlKind::Label,   "总梯度",              1920,  5280,   975,   375, kBold12},
    {"Text4",    ControlKind::Field,   "0",                   1800,  5640,  1215,   375, kBold12,  9},
}};
// clang-format on

} // namespace

InductanceGradientCalculator::InductanceGradientCalculator(WindowRegistry& windows)
    : ProgramWindow(windows, kWindow, kControls)
{
    // Each bind aborts if the table has no control of that name, or if the control is of another
    // type, so this list and the table must change together.
    const BuiltControls& c = controls();
    c.bind("Image1", Image1);
    c.bind("Label1", Label1);
    c.bind("Text1", Text1);
    c.bind("Label2", Label2);
    c.bind("Text2", Text2);
    c.bind("Label3", Label3);
    c.bind("Text3", Text3);
    c.bind("Command1", Command1);
    c.bind("Command2", Command2);
    c.bind("Command3", Command3);
    c.bind("Command4", Command4);
    c.bind("Command5", Command5);
    c.bind("Label4", Label4);
    c.bind("Text4", Text4);
    // Replaces the plain grey panel that the builder gave the picture.
    Image1->setPixmap(QPixmap::fromImage(railDiagram()));

    connect(Command1, &QPushButton::clicked, this, &InductanceGradientCalculator::command1Clicked);
    connect(Command2, &QPushButton::clicked, this, &InductanceGradientCalculator::command2Clicked);
    connect(Command3, &QPushButton::clicked, this, &InductanceGradientCalculator::command3Clicked);
    connect(Command4, &QPushButton::clicked, this, &InductanceGradientCalculator::command4Clicked);
    connect(Command5, &QPushButton::clicked, this, &InductanceGradientCalculator::command5Clicked);
}

void InductanceGradientCalculator::computeGradient(double factor)
{
    // The fields are read inside pairGradient, only when it calls these lambdas, so a reading
    // error is thrown from there and caught by guard; Text3 is written only if no exception
    // escapes.
    const auto railGap = [this] { return Real(readNumber(*Text2, fieldLabel(*Label2))); };
    const auto railRadius = [this] { return Real(readNumber(*Text1, fieldLabel(*Label1))); };
    writeNumber(*Text3, calc::pairGradient(railGap, railRadius, factor).value());
}

void InductanceGradientCalculator::command1Clicked()
{
    guard([this] { computeGradient(calc::kPlainRailsFactor); });
}

void InductanceGradientCalculator::command2Clicked()
{
    // Same as 加速轨道, but with the augmented factor.
    guard([this] { computeGradient(calc::kAugmentedRailsFactor); });
}

void InductanceGradientCalculator::command3Clicked()
{
    guard([this] {
        const auto pairGradient = [this] { return Real(readNumber(*Text3, fieldLabel(*Label3))); };
        const auto totalGradient = [this] { return Real(readNumber(*Text4, fieldLabel(*Label4))); };
        // The result replaces the total in Text4, which is both an input and the output.
        writeNumber(*Text4, calc::addGradient(pairGradient, totalGradient).value());
    });
}

void InductanceGradientCalculator::command4Clicked()
{
    // Writes the text "0" directly, with nothing parsed.
    guard([this] { writeField(*Text4, "0"); });
}

void InductanceGradientCalculator::command5Clicked()
{
    // The total's text, character for character, whatever it holds.
    guard([this] {
        MainWindow::forWriting(windows()).writeTyped(&LauncherParams::inductanceGradient, fieldText(*Text4));
    });
}

} // namespace quarvel::ui
