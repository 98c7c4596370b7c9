/*
 * Builds the results window from a table of 38 controls and binds each control to its member.
 * kFigureFields maps each shot figure, by its place in shotFigureTable, to the field that shows
 * it. fieldOf, readFigure, frameFigures, keepFirstFigures and resultsText all go through that
 * mapping, so the order of kFigureFields must follow the order of shotFigureTable. The window also
 * keeps the last shot's energy ledger and curves. The two buttons, Ctrl+G and the right-click menu
 * open the plots and the tools.
 */
#include "ui/results_window.h"

#include "ui/analysis_window.h"
#include "ui/curve_drawing.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/ledger_window.h"
#include "ui/step_error_window.h"
#include "ui/text.h"
#include "ui/tool_table.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>

namespace quarvel::ui {

namespace {

constexpr WindowSpec kWindow{ResultsWindow::windowName, "输出结果", 10605, 5640};

constexpr FontSpec kBold12{12, true};

// Each field's default text is its own name, until the first shot writes it.
// Command2 lies below the client area: the Tab key reaches it after Command1.
// clang-format off
constexpr std::array<ControlRow, 38> kControls{{
    // name          kind                 caption             left   top   width  height font     focus
    {"Label20",    ControlKind::Label,  "电感能量（J）",       840,   240,  2295,   255, kBold12},
    {"Label22",    ControlKind::Label,  "电感剩余率（%）",     3120,   240,  1935,   255, kBold12},
    {"Label16",    ControlKind::Label,  "峰值电流（A）",      5640,   240,  1815,   255, kBold12},
    {"Label6",     ControlKind::Label,  "最小电流（A）",      7920,   240,  1695,   375, kBold12},
    {"Text20",     ControlKind::Field,  "Text20",              840,   600,  1575,   375, kBold12,  5},
    {"Text21",     ControlKind::Field,  "Text21",             3120,   600,  1815,   375, kBold12,  4},
    {"Text13",     ControlKind::Field,  "Text13",             5640,   600,  1695,   375, kBold12, 10},
    {"Text7",      ControlKind::Field,  "Text7",              7920,   600,  1695,   375, kBold12, 20},
    {"Label19",    ControlKind::Label,  "电阻损耗（J）",       840,  1320,  1695,   255, kBold12},
    {"Label21(0)", ControlKind::Label,  "电阻损耗率（%）",     3120,  1320,  1935,   255, kBold12},
    {"Label10",    ControlKind::Label,  "峰值功率（MW）",     5640,  1320,  2535,   255, kBold12},
    {"Label11",    ControlKind::Label,  "峰值受力（N）",      7920,  1320,  1935,   255, kBold12},
    {"Text18",     ControlKind::Field,  "Text18",              840,  1680,  1575,   375, kBold12, 11},
    {"Text19",     ControlKind::Field,  "Text19",             3120,  1680,  1815,   375, kBold12,  6},
    {"Text10",     ControlKind::Field,  "Text10",             5640,  1680,  1695,   375, kBold12,  1},
    {"Text11",     ControlKind::Field,  "Text11",             7920,  1680,  1695,   375, kBold12,  2},
    {"Label2",     ControlKind::Label,  "电容能量（J）",       840,  2400,  1695,   375, kBold12},
    {"Label3",     ControlKind::Label,  "电容剩余率（%）",     3120,  2400,  1935,   375, kBold12},
    {"Label5",     ControlKind::Label,  "反向电压（v）",      5640,  2400,  1815,   255, kBold12},
    {"Label4",     ControlKind::Label,  "电容电压（v）",      7920,  2400,  1815,   375, kBold12},
    {"Text3",      ControlKind::Field,  "Text3",               840,  2760,  1575,   375, kBold12, 16},
    {"Text4",      ControlKind::Field,  "Text4",              3120,  2760,  1815,   375, kBold12, 17},
    {"Text6",      ControlKind::Field,  "Text6",              5640,  2760,  1695,   375, kBold12, 19},
    {"Text5",      ControlKind::Field,  "Text5",              7920,  2760,  1695,   375, kBold12, 18},
    {"Label1",     ControlKind::Label,  "内阻损耗（J）",       840,  3480,  2415,   255, kBold12},
    {"Label21(1)", ControlKind::Label,  "内阻损耗率（%）",     3120,  3480,  1935,   255, kBold12},
    {"Label13",    ControlKind::Label,  "出口速度（m/s)",     5640,  3480,  1935,   255, kBold12},
    {"Label15",    ControlKind::Label,  "出口动能（J）",      7920,  3480,  1695,   255, kBold12},
    {"Text1",      ControlKind::Field,  "Text1",               840,  3840,  1575,   375, kBold12, 12},
    {"Text2",      ControlKind::Field,  "Text2",              3120,  3840,  1815,   375, kBold12, 13},
    {"Text14",     ControlKind::Field,  "Text14",             5640,  3840,  1695,   375, kBold12,  9},
    {"Text15",     ControlKind::Field,  "Text15",             7920,  3840,  1575,   375, kBold12,  8},
    {"Command1",   ControlKind::Button, "图像输出",           1440,  4560,  2775,   735, kBold12, 14},
    {"Label27",    ControlKind::Label,  "加速时间（us）",     5640,  4560,  1815,   375, kBold12},
    {"Label14(0)", ControlKind::Label,  "转换效率（%）",      7920,  4560,  1695,   255, kBold12},
    {"Text23",     ControlKind::Field,  "Text23",             5640,  4920,  1695,   375, kBold12,  3},
    {"Text16",     ControlKind::Field,  "Text16",             7920,  4920,  1575,   375, kBold12,  7},
    {"Command2",   ControlKind::Button, "分别输出",           3240,  8520,  1695,   735, kBold12, 15},
}};
// clang-format on

// Which field shows which figure, in the order of the figures.
constexpr std::array<QLineEdit* ResultsWindow::*, 18> kFigureFields{
    &ResultsWindow::Text10, &ResultsWindow::Text11, &ResultsWindow::Text13, &ResultsWindow::Text14,
    &ResultsWindow::Text15, &ResultsWindow::Text16, &ResultsWindow::Text18, &ResultsWindow::Text19,
    &ResultsWindow::Text20, &ResultsWindow::Text21, &ResultsWindow::Text23, &ResultsWindow::Text1,
    &ResultsWindow::Text2,  &ResultsWindow::Text5,  &ResultsWindow::Text3,  &ResultsWindow::Text4,
    &ResultsWindow::Text6,  &ResultsWindow::Text7,
};

} // namespace

// After construction, every field shows its own name as text, for example "Text10", until a shot
// writes to it.
ResultsWindow::ResultsWindow(WindowRegistry& windows) : ProgramWindow(windows, kWindow, kControls)
{
    const BuiltControls& c = controls();
    c.bind("Label20", Label20);
    c.bind("Label22", Label22);
    c.bind("Label16", Label16);
    c.bind("Label6", Label6);
    c.bind("Text20", Text20);
    c.bind("Text21", Text21);
    c.bind("Text13", Text13);
    c.bind("Text7", Text7);
    c.bind("Label19", Label19);
    // A name with an index in parentheses binds one element of a member array. Label21(0) and
    // Label21(1) are the two loss-rate captions, 电阻损耗率 and 内阻损耗率.
    c.bind("Label21(0)", Label21[0]);
    c.bind("Label10", Label10);
    c.bind("Label11", Label11);
    c.bind("Text18", Text18);
    c.bind("Text19", Text19);
    c.bind("Text10", Text10);
    c.bind("Text11", Text11);
    c.bind("Label2", Label2);
    c.bind("Label3", Label3);
    c.bind("Label5", Label5);
    c.bind("Label4", Label4);
    c.bind("Text3", Text3);
    c.bind("Text4", Text4);
    c.bind("Text6", Text6);
    c.bind("Text5", Text5);
    c.bind("Label1", Label1);
    c.bind("Label21(1)", Label21[1]);
    c.bind("Label13", Label13);
    c.bind("Label15", Label15);
    c.bind("Text1", Text1);
    c.bind("Text2", Text2);
    c.bind("Text14", Text14);
    c.bind("Text15", Text15);
    c.bind("Command1", Command1);
    c.bind("Label27", Label27);
    c.bind("Label14(0)", Label14[0]);
    c.bind("Text23", Text23);
    c.bind("Text16", Text16);
    c.bind("Command2", Command2);

    connect(Command1, &QPushButton::clicked, this, &ResultsWindow::command1Clicked);
    connect(Command2, &QPushButton::clicked, this, &ResultsWindow::command2Clicked);
    // Ctrl+G opens the same curve analysis tool as the menu item 曲线分析…. The key is handled inside
    // guard.
    auto* analysisKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
    connect(analysisKey, &QShortcut::activated, this,
            [this] { guard([this] { showTool<CurveAnalysisWindow>(this->windows()); }); });
}

// The index is found by subtracting pointers, so figure must be a reference to an element of
// shotFigureTable itself, not a copy. For example, the third table entry gives index 2, which
// kFigureFields maps to Text13. std::array::at throws std::out_of_range for an index of 18 or
// more.
QLineEdit* ResultsWindow::fieldOf(const ShotFigureInfo& figure) const
{
    const auto index = static_cast<std::size_t>(&figure - shotFigureTable.data());
    return this->*kFigureFields.at(index);
}

double ResultsWindow::readFigure(const ShotFigureInfo& figure) const
{
    // The figure's label goes to readNumber, so a text that does not convert is reported under the
    // figure's name, not the field's.
    return readNumber(*fieldOf(figure), figure.label);
}

// The name lookup through shotFigure happens when frameFigures is called. Each field is read only
// later, when the plotting code calls the matching reader, so a plot sees the field's text at that
// moment.
plots::FrameFigures ResultsWindow::frameFigures() const
{
    const auto reader = [this](std::string_view name) {
        return [this, &figure = shotFigure(name)] { return readFigure(figure); };
    };
    // The four readers are listed in the order of the FrameFigures members: reverse voltage, peak
    // current, exit velocity and acceleration time.
    return {reader("reverseVoltage"), reader("peakCurrent"), reader("exitVelocity"), reader("accelerationTime")};
}

// The fields from place `written` up to 17 are emptied. With written = 18 none are emptied, and
// with written = 0 all eighteen are. A value above 18 also empties none. The ledger is dropped in
// every case, while curves_ is left as it is.
void ResultsWindow::keepFirstFigures(std::size_t written)
{
    for (std::size_t i = written; i < kFigureFields.size(); ++i)
        writeField(*(this->*kFigureFields[i]), {});
    ledger_.reset();
}

void ResultsWindow::command1Clicked()
{
    // This draws all curves in one plot, from the shot data that drawCombinedPlot reaches through
    // the registry.
    guard([this] { drawCombinedPlot(windows()); });
}

void ResultsWindow::command2Clicked()
{
    // This draws each curve in its own plot.
    guard([this] { drawSeparatePlots(windows()); });
}

// The copy item puts resultsText on the clipboard through the registry's dialogs. The plot items
// call the same functions as the two buttons.
std::vector<ProgramWindow::ContextAction> ResultsWindow::contextActions()
{
    return {
        {QStringLiteral("复制结果"), [this] { windows().dialogs().setClipboardText(resultsText()); }, {}, u'C'},
        {QStringLiteral("能量平衡…"), [this] { showLedger(); }, {}, u'E'},
        {QStringLiteral("图像输出"), [this] { drawCombinedPlot(windows()); }, {}, u'P'},
        {QStringLiteral("分别输出"), [this] { drawSeparatePlots(windows()); }, {}, u'S'},
        {QStringLiteral("曲线分析…"), [this] { showTool<CurveAnalysisWindow>(windows()); }, {}, u'A'},
        {QStringLiteral("步长误差…"), [this] { showStepError(); }, {}, u'T'},
    };
}

void ResultsWindow::showStepError()
{
    // Made or opened again, it measures the design as it stands now.
    showTool<StepErrorWindow>(windows()).measure();
}

// Each call makes a new LedgerWindow from ledger_ as it is at that moment. ledger_ may be empty
// before the first shot or after keepFirstFigures.
void ResultsWindow::showLedger()
{
    auto* window = new LedgerWindow(*this, ledger_);
    window->show();
    window->raise();
    window->activateWindow();
}

// Each field's text is copied exactly as shown, so an empty field gives an empty value, and a
// field never written gives its own name.
QString ResultsWindow::resultsText() const
{
    QString text;
    for (const ShotFigureInfo& figure : shotFigureTable) {
        text += toQString(figure.label) + QLatin1Char('\t') +
                fieldOf(figure)->text() + QLatin1Char('\n');
    }
    return text;
}

} // namespace quarvel::ui
