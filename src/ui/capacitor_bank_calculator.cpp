/*
 * Builds the capacitor bank calculator from its table of twenty controls and wires its two
 * buttons. 计算 reads the cell's voltage, capacitance and internal resistance and the series and
 * parallel counts from the upper fields, and writes the bank's internal resistance, capacitance,
 * voltage and energy into the lower ones. 确认 copies three of those totals into the main window's
 * fields as one undo step. Both handlers run their work inside guard, and each field is read only
 * when a total needs it.
 */
#include "ui/capacitor_bank_calculator.h"

#include "calc/capacitor_bank.h"
#include "core/launcher_params.h"
#include "platform/number_text.h"
#include "ui/fields.h"
#include "ui/main_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>

namespace quarvel::ui {

namespace {

constexpr WindowSpec kWindow{CapacitorBankCalculator::windowName, "电容", 5280, 2295};

// Shared by every label and by the 确认 button; 计算 has a larger 12-point bold font of its own in the
// table.
constexpr FontSpec kCaption{10.5, true};

// Three rows: the cell, the wiring with the two buttons, the bank's totals.
// clang-format off
constexpr std::array<ControlRow, 20> kControls{{
    // name        kind                  caption            left   top   width  height font          focus
    {"Label1",   ControlKind::Label,   "单个电压（V）",       240,   120,  1695,   255, kCaption},
    {"Text1",    ControlKind::Field,   "310",                240,   360,  1335,   270, kDefaultFont,  1},
    {"Label2",   ControlKind::Label,   "单个电容（uF）",     1800,   120,  1815,   255, kCaption},
    {"Text2",    ControlKind::Field,   "200",               1800,   360,  1455,   270, kDefaultFont,  2},
    {"Label3",   ControlKind::Label,   "单个内阻（mΩ）",     3480,   120,  1695,   255, kCaption},
    {"Text3",    ControlKind::Field,   "100",               3480,   360,  1575,   270, kDefaultFont,  3},
    {"Label4",   ControlKind::Label,   "串联个数",            240,   840,  1095,   255, kCaption},
    {"Text4",    ControlKind::Field,   "1",                  240,  1080,   975,   270, kDefaultFont,  4},
    {"Label5",   ControlKind::Label,   "并联个数",           1440,   840,   975,   255, kCaption},
    {"Text5",    ControlKind::Field,   "100",               1440,  1080,   975,   270, kDefaultFont,  5},
    {"Command1", ControlKind::Button,  "计算",              2760,   840,   975,   495, {12, true},    6},
    {"Command2", ControlKind::Button,  "确认",              4080,   840,   975,   495, kCaption,      7},
    {"Label6",   ControlKind::Label,   "内阻（mΩ）",          240,  1560,  1335,   255, kCaption},
    {"Text6",    ControlKind::Field,   "1",                  240,  1800,  1215,   270, kDefaultFont,  8},
    {"Label7",   ControlKind::Label,   "电容量（uF）",       1680,  1560,  1455,   255, kCaption},
    {"Text7",    ControlKind::Field,   "20000",             1680,  1800,  1215,   270, kDefaultFont,  9},
    {"Label8",   ControlKind::Label,   "电压（v）",          3120,  1560,  1215,   255, kCaption},
    {"Text8",    ControlKind::Field,   "310",               3120,  1800,   855,   270, kDefaultFont, 10},
    {"Label9",   ControlKind::Label,   "能量（J）",          4200,  1560,  1095,   255, kCaption},
    {"Text9",    ControlKind::Field,   "961",               4200,  1800,   855,   270, kDefaultFont, 11},
}};
// clang-format on

} // namespace

// ProgramWindow builds every row of kControls; each bind then fetches a built control by the name
// its row gives into the public pointer of that name. Only the two buttons are connected, so the
// totals change only when 计算 is clicked.
CapacitorBankCalculator::CapacitorBankCalculator(WindowRegistry& windows) : ProgramWindow(windows, kWindow, kControls)
{
    const BuiltControls& c = controls();
    c.bind("Label1", Label1);
    c.bind("Text1", Text1);
    c.bind("Label2", Label2);
    c.bind("Text2", Text2);
    c.bind("Label3", Label3);
    c.bind("Text3", Text3);
    c.bind("Label4", Label4);
    c.bind("Text4", Text4);
    c.bind("Label5", Label5);
    c.bind("Text5", Text5);
    c.bind("Command1", Command1);
    c.bind("Command2", Command2);
    c.bind("Label6", Label6);
    c.bind("Text6", Text6);
    c.bind("Label7", Label7);
    c.bind("Text7", Text7);
    c.bind("Label8", Label8);
    c.bind("Text8", Text8);
    c.bind("Label9", Label9);
    c.bind("Text9", Text9);
    connect(Command1, &QPushButton::clicked, this, &CapacitorBankCalculator::command1Clicked);
    connect(Command2, &QPushButton::clicked, this, &CapacitorBankCalculator::command2Clicked);
}

// The starting texts agree with the usual bank formulas: 100 cells of 100 mΩ in parallel make 1
// mΩ, 100 × 200 uF makes 20000 uF, and ½ × 0.02 F × (310 V)² makes 961 J.
void CapacitorBankCalculator::command1Clicked()
{
    guard([this] {
        // Each input is converted where a formula meets it; its label names it in an error.
        const auto input = [](const QLineEdit* field, const QLabel* label) {
            // The field is parsed each time a formula calls this, not here, so a bad field stops
            // the step only at the first total that uses it.
            return [field, label] { return Real(readNumber(*field, fieldLabel(*label))); };
        };
        const calc::Input cellVoltage = input(Text1, Label1);
        const calc::Input cellCapacitance = input(Text2, Label2);
        const calc::Input cellEsr = input(Text3, Label3);
        const calc::Input seriesCount = input(Text4, Label4);
        const calc::Input parallelCount = input(Text5, Label5);

        // ESR, capacitance, voltage, energy in turn; a bad 单个电压 fails at bankVoltage, after Text6
        // and Text7 already hold their new totals.
        writeNumber(*Text6, calc::bankEsr(cellEsr, parallelCount, seriesCount).value());
        writeNumber(*Text7, calc::bankCapacitance(cellCapacitance, parallelCount, seriesCount).value());
        writeNumber(*Text8, calc::bankVoltage(cellVoltage, seriesCount).value());
        // Energy is worked out from the cell inputs again, reading their fields anew, not from the
        // totals written above.
        writeNumber(*Text9, calc::bankEnergy(cellCapacitance, cellVoltage, seriesCount, parallelCount).value());
    });
}

void CapacitorBankCalculator::command2Clicked()
{
    // The step object lives for the whole lambda, so all three writes fall inside it.
    guard([this] {
        // The three writes are one step of the main window's 撤销.
        const MainWindow::FieldWrites step(windows().get<MainWindow>(), QStringLiteral("电容器组计算器"));
        // Each total goes through a number and back, so that 20000.0 arrives as 20000.
        const auto copy = [this](const QLineEdit* total, const QLabel* label, double LauncherParams::*param) {
            // A total that does not read as a number is reported under its own label in this
            // window.
            const double value = readNumber(*total, fieldLabel(*label));
            // param is the LauncherParams member the text is written to, naming the main-window
            // field.
            MainWindow::forWriting(windows()).writeTyped(param, formatNumber(value));
        };
        // Capacitance, then voltage, then internal resistance; if a later total fails to read, the
        // earlier ones are already written.
        copy(Text7, Label7, &LauncherParams::capacitance);
        copy(Text8, Label8, &LauncherParams::chargeVoltage);
        copy(Text6, Label6, &LauncherParams::capacitorEsr);
    });
}

} // namespace quarvel::ui
