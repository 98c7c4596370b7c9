/*
 * The main window of the simulator. It builds its labels, thirteen parameter fields and four
 * buttons from the kControls table, and maps each launcher parameter to its field through
 * kParamFields. 求解 reads the fields, runs a shot and writes each figure into the results window as
 * it is made. Every programmatic change to the fields is wrapped in a FieldWrites scope, so it
 * becomes one TextsStep on the edits_ stack; that stack's signals drive the 撤销 and 重做 menu items.
 * Designs move as text between the fields and files or the clipboard, and closing the window
 * closes the rest of the program.
 */
#include "ui/main_window.h"

#include "core/continuous/step_error.h"
#include "core/energy_ledger.h"
#include "core/shot.h"
#include "core/shot_result.h"
#include "core/time_step.h"
#include "platform/runtime_error.h"
#include "ui/capacitor_bank_calculator.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/file_device.h"
#include "ui/inductance_gradient_calculator.h"
#include "ui/info_window.h"
#include "ui/last_texts.h"
#include "ui/number_field.h"
#include "ui/quantities.h"
#include "ui/recent_designs.h"
#include "ui/rail_resistance_calculator.h"
#include "ui/results_window.h"
#include "ui/step_notice.h"
#include "ui/text.h"
#include "ui/tool_table.h"
#include "ui/tool_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>
#include <array>

namespace quarvel::ui {

namespace {

constexpr WindowSpec kWindow{MainWindow::windowName, "Quarvel simulator 2.0", 11280, 6555};

// The font of most rows below; the few other fonts are written inline in their rows.
constexpr FontSpec kBold12{12, true};

// clang-format off
constexpr std::array<ControlRow, 33> kControls{{
    // name        kind                  caption                  left   top   width  height font             focus
    {"Image2",   ControlKind::Picture, "",                       -600,     0, 13335, 12135, kBold12},
    {"Label23",  ControlKind::Label,   "Quarvel simulator 2.0",  1440,   120,  8295,   735, {36, true}},
    {"Label1",   ControlKind::Label,   "电感梯度（uH/m）",          360,  1200,  3375,   375, kBold12},
    {"Text1",    ControlKind::Field,   "0.6",                    2400,  1080,   975,   375, kBold12,         17},
    {"Command3", ControlKind::Button,  "求解",                    3480,  1080,   855,   375, kBold12,         14},
    {"Label3",   ControlKind::Label,   "最大电感(uH)",             4920,  1200,  1815,   255, kBold12},
    {"Text4",    ControlKind::Field,   "0.8",                    6600,  1080,   855,   375, kBold12,          3},
    {"Label5",   ControlKind::Label,   "最小电感（uH）",            7800,  1200,  2175,   375, kBold12},
    {"Text3",    ControlKind::Field,   "0.5",                    9600,  1080,   735,   375, kBold12,          2},
    {"Label10",  ControlKind::Label,   "电容内阻（mΩ）",            360,  1920,  2175,   375, kBold12},
    {"Text10",   ControlKind::Field,   "1.5",                    2400,  1800,   975,   375, kBold12,         13},
    {"Command4", ControlKind::Button,  "求解",                    3480,  1800,   855,   375, kBold12,         15},
    {"Label8",   ControlKind::Label,   "电容（uF）",                4920,  1920,  2295,   255, kBold12},
    {"Text8",    ControlKind::Field,   "20000",                  6240,  1800,  1215,   375, kBold12,          7},
    {"Label7",   ControlKind::Label,   "电容器电压（v）",           7680,  1920,  2175,   255, kBold12},
    {"Text7",    ControlKind::Field,   "310",                    9600,  1800,  1215,   375, kBold12,          6},
    {"Label4",   ControlKind::Label,   "初始电阻（mΩ）",            360,  2640,  1935,   255, kBold12},
    {"Text5",    ControlKind::Field,   "1.2",                    2400,  2520,   975,   375, kBold12,          4},
    {"Command5", ControlKind::Button,  "求解",                    3480,  2520,   855,   375, kBold12,         16},
    {"Label2",   ControlKind::Label,   "最大电阻（mΩ）",           4800,  2640,  1935,   255, kBold12},
    {"Text2",    ControlKind::Field,   "1.5",                    6720,  2520,   855,   375, kBold12,          1},
    {"Label6",   ControlKind::Label,   "轨道长度（mm）",           7800,  2640,  2055,   255, kBold12},
    {"Text6",    ControlKind::Field,   "300",                    9600,  2520,  1215,   375, kBold12,          5},
    {"Label9",   ControlKind::Label,   "子弹重量（g）",             360,  3360,  1695,   255, kBold12},
    {"Text9",    ControlKind::Field,   "1",                      2160,  3240,  1455,   375, kBold12,          8},
    {"Label12",  ControlKind::Label,   "初速度（m/s）",            4200,  3360,  1695,   255, kBold12},
    {"Text12",   ControlKind::Field,   "0",                      5880,  3240,  1215,   375, kBold12,          9},
    {"Label24",  ControlKind::Label,   "二极管压降（v）",           7680,  3360,  2055,   255, kBold12},
    {"Text22",   ControlKind::Field,   "0.7",                    9600,  3240,  1215,   375, kBold12,         10},
    {"Command1", ControlKind::Button,  "求解",                     720,  3840,  2655,   615, {15, true},     12},
    {"Label28",  ControlKind::Label,   "时间步长（ns）",           4320,  4080,  2415,   255, kBold12},
    {"Text24",   ControlKind::Field,   "10",                     6120,  4080,  1215,   375, kBold12,         11},
    {"Label11",  ControlKind::Label,   "版本：2015/12/15",        5400,  5520,  2415,   375, {14.25, false}},
}};
// clang-format on

// Which field holds which parameter.
struct ParamField {
    // Pointers to members: param selects one double of LauncherParams, and field selects one
    // QLineEdit* member of MainWindow, so fieldOf can go from a parameter to the live widget.
    double LauncherParams::*param;
    QLineEdit* MainWindow::*field;
};

// The order here does not matter, because paramField goes through launcherParamTable. fieldOf,
// however, needs every parameter it is asked about to appear here.
constexpr std::array<ParamField, 13> kParamFields{{
    {&LauncherParams::inductanceGradient, &MainWindow::Text1},
    {&LauncherParams::projectileMass, &MainWindow::Text9},
    {&LauncherParams::initialResistance, &MainWindow::Text5},
    {&LauncherParams::capacitorEsr, &MainWindow::Text10},
    {&LauncherParams::maxResistance, &MainWindow::Text2},
    {&LauncherParams::minInductance, &MainWindow::Text3},
    {&LauncherParams::maxInductance, &MainWindow::Text4},
    {&LauncherParams::chargeVoltage, &MainWindow::Text7},
    {&LauncherParams::capacitance, &MainWindow::Text8},
    {&LauncherParams::railLength, &MainWindow::Text6},
    {&LauncherParams::initialVelocity, &MainWindow::Text12},
    {&LauncherParams::diodeDrop, &MainWindow::Text22},
    {&LauncherParams::timeStep, &MainWindow::Text24},
}};

} // namespace

// One step of 撤销: the thirteen texts before some writes, and the texts as
// they were when the step was last undone (at first, right after the writes).
class MainWindow::TextsStep : public QUndoCommand {
public:
    // what is the text the stack reports for this step, for example "粘贴参数", which becomes the menu
    // caption "撤销：粘贴参数".
    TextsStep(MainWindow& window, QStringList before, QStringList after, const QString& what)
        : QUndoCommand(what), window_(window), before_(std::move(before)), after_(std::move(after))
    {
    }

    void undo() override
    {
        // The current texts are taken again at each undo, so that a later redo puts back exactly
        // what was on screen when the step was undone.
        after_ = window_.paramTexts();
        window_.setParamTexts(before_);
    }

    // Pushed, the writes are already done.
    void redo() override
    {
        // QUndoStack::push calls redo at once. That first call is skipped, because the fields
        // already hold the new texts, and only later redos write after_.
        if (done_)
            window_.setParamTexts(after_);
        done_ = true;
    }

private:
    // The stack is a child of the window, so no step outlives the window it refers to.
    MainWindow& window_;
    QStringList before_;
    QStringList after_;
    bool done_ = false;
};

// The texts are taken before any write. outermost_ is true only when no other FieldWrites is open,
// so nested scopes fold into the step of the outer one.
MainWindow::FieldWrites::FieldWrites(MainWindow& window, const QString& what)
    : window_(window), what_(what), before_(window.paramTexts()), outermost_(window.openWrites_ == 0)
{
    ++window_.openWrites_;
}

MainWindow::FieldWrites::~FieldWrites()
{
    // The step is pushed only by the outermost scope, and only if the thirteen texts differ from
    // the snapshot. Writing a field with the text it already holds therefore leaves no empty step.
    // The destructor also runs when a write throws, so a partial change is still pushed.
    --window_.openWrites_;
    // What was written stays written, and undoable, should a write have failed.
    if (outermost_ && window_.paramTexts() != before_)
        window_.edits_->push(new TextsStep(window_, before_, window_.paramTexts(), what_));
}

MainWindow::MainWindow(WindowRegistry& windows)
    : ProgramWindow(windows, kWindow, kControls), edits_(new QUndoStack(this))
{
    // The members are filled from the controls built for kControls and looked up by row name, so
    // each name here must match a row of the table.
    const BuiltControls& c = controls();
    c.bind("Image2", Image2);
    c.bind("Label23", Label23);
    c.bind("Label1", Label1);
    c.bind("Text1", Text1);
    c.bind("Command3", Command3);
    c.bind("Label3", Label3);
    c.bind("Text4", Text4);
    c.bind("Label5", Label5);
    c.bind("Text3", Text3);
    c.bind("Label10", Label10);
    c.bind("Text10", Text10);
    c.bind("Command4", Command4);
    c.bind("Label8", Label8);
    c.bind("Text8", Text8);
    c.bind("Label7", Label7);
    c.bind("Text7", Text7);
    c.bind("Label4", Label4);
    c.bind("Text5", Text5);
    c.bind("Command5", Command5);
    c.bind("Label2", Label2);
    c.bind("Text2", Text2);
    c.bind("Label6", Label6);
    c.bind("Text6", Text6);
    c.bind("Label9", Label9);
    c.bind("Text9", Text9);
    c.bind("Label12", Label12);
    c.bind("Text12", Text12);
    c.bind("Label24", Label24);
    c.bind("Text22", Text22);
    c.bind("Command1", Command1);
    c.bind("Label28", Label28);
    c.bind("Text24", Text24);
    c.bind("Label11", Label11);

    connect(Command1, &QPushButton::clicked, this, &MainWindow::command1Clicked);
    connect(Command3, &QPushButton::clicked, this, &MainWindow::command3Clicked);
    connect(Command4, &QPushButton::clicked, this, &MainWindow::command4Clicked);
    connect(Command5, &QPushButton::clicked, this, &MainWindow::command5Clicked);
    // The menu bar comes first, because connectEditMenu looks up its 撤销 and 重做 actions.
    installMenuBar();
    connectEditMenu();
    // This is the baseline closeEvent compares against. It is moved again after a design is opened
    // or saved.
    settledTexts_ = paramTexts();

    // Beside the layout: what each field holds, and what each button does.
    for (std::size_t i = 0; i < launcherParamTable.size(); ++i) {
        // Only fields that are NumberFields get a meaning; qobject_cast gives null for any other
        // QLineEdit.
        if (auto* field = qobject_cast<NumberField*>(paramField(i)))
            field->setMeaning(paramDescription(launcherParamTable[i]));
    }
    Command1->setToolTip(QStringLiteral("计算一次发射，结果显示在结果窗口中"));
    Command3->setToolTip(QStringLiteral("打开电感梯度计算器（电感梯度计算），由导轨的半径和间距算出电感梯度"));
    Command4->setToolTip(QStringLiteral("打开电容器组计算器（电容），算出电容、电容器电压和电容内阻"));
    Command5->setToolTip(QStringLiteral("打开轨道电阻计算器（电阻计算），由导轨算出初始电阻或最大电阻"));
}

void MainWindow::connectEditMenu()
{
    const auto follow = [this](QAction* action, const QString& caption, QChar key, auto can, auto text) {
        // Both actions start disabled, since the stack is empty; afterwards their enabled state
        // and caption follow the stack's signals.
        action->setEnabled(false);
        connect(edits_, can, action, &QAction::setEnabled);
        connect(edits_, text, action, [action, caption, key](const QString& step) {
            // An empty step text gives the bare caption, and any other text is appended after "：",
            // with the access key added by withKey.
            action->setText(withKey(step.isEmpty() ? caption : caption + QStringLiteral("：") + step, key));
        });
    };
    follow(menuBarAction(QStringLiteral("撤销")), QStringLiteral("撤销"), u'U', &QUndoStack::canUndoChanged,
           &QUndoStack::undoTextChanged);
    follow(menuBarAction(QStringLiteral("重做")), QStringLiteral("重做"), u'R', &QUndoStack::canRedoChanged,
           &QUndoStack::redoTextChanged);
}

void MainWindow::setParamTexts(const QStringList& texts)
{
    // texts must hold at least one entry per parameter, in launcherParamTable order.
    for (std::size_t i = 0; i < launcherParamTable.size(); ++i) {
        QLineEdit& field = *paramField(i);
        // Only fields whose text differs are written, so unchanged fields see no write.
        if (field.text() != texts[qsizetype(i)])
            writeField(field, texts[qsizetype(i)].toStdString());
    }
}

// The list follows launcherParamTable order, the same order used by TextsStep, settledTexts_ and
// the saved last texts.
QStringList MainWindow::paramTexts() const
{
    QStringList texts;
    for (std::size_t i = 0; i < launcherParamTable.size(); ++i)
        texts << paramField(i)->text();
    return texts;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The texts are kept for 恢复上次的参数 only if they changed since start-up or the last open or save
    // of a design.
    if (paramTexts() != settledTexts_)
        keepLastTexts(paramTexts());
    ProgramWindow::closeEvent(event);
    closeEverything();
}

void MainWindow::closeEverything()
{
    // Closing the main window ends the program: the tool windows' runs stop
    // (each waits for its thread as it goes), and every other window closes.
    for (const ToolEntry& tool : toolTable()) {
        // showTool can leave an entry whose pointer is null, and deleting that is a no-op.
        if (const auto made = tools_.find(tool.name); made != tools_.end())
            delete made->second.data();
    }
    // The window itself is skipped because it is already closing, and hidden windows are skipped
    // too.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible())
            window->close();
    }
}

void MainWindow::restoreLastTexts()
{
    const std::optional<QStringList> texts = lastTexts();
    // With no kept texts the call throws before any field or the undo stack is touched.
    if (!texts)
        throw RuntimeError(ErrorKind::InvalidArgument, "没有上次关闭时的参数可以恢复");
    // All thirteen texts are set under a single step, so one 撤销 brings back every field at once.
    const FieldWrites step(*this, QStringLiteral("恢复上次的参数"));
    for (std::size_t i = 0; i < launcherParamTable.size(); ++i)
        paramField(i)->setText((*texts)[qsizetype(i)]);
}

QLineEdit* MainWindow::fieldOf(double LauncherParams::*param) const
{
    const auto it = std::find_if(kParamFields.begin(), kParamFields.end(),
                                 [param](const ParamField& entry) { return entry.param == param; });
    // The lookup is not checked against end, so param must be one of the parameters listed in
    // kParamFields.
    return this->*(it->field);
}

std::string MainWindow::paramText(const LauncherParamInfo& info) const
{
    return fieldText(*fieldOf(info.field));
}

QLineEdit* MainWindow::paramField(std::size_t index) const
{
    // index counts in launcherParamTable order, from 0 up to 12.
    return fieldOf(launcherParamTable[index].field);
}

LauncherParams MainWindow::readLauncherParams() const
{
    return launcherParamsFromTexts([this](const LauncherParamInfo& info) { return paramText(info); });
}

PlotInputs MainWindow::readPlotInputs() const
{
    return plotInputsFromTexts([this](const LauncherParamInfo& info) { return paramText(info); });
}

double MainWindow::readTyped(double LauncherParams::*param) const
{
    // One field is read as a number, named by its parameter's label.
    return readNumber(*fieldOf(param), launcherParamInfo(param).label);
}

MainWindow& MainWindow::forWriting(WindowRegistry& windows)
{
    // The window is shown if it is hidden, so that values written through the returned reference
    // are seen.
    MainWindow& main = windows.get<MainWindow>();
    if (!main.isVisible())
        windows.show<MainWindow>();
    return main;
}

void MainWindow::writeTyped(double LauncherParams::*param, const std::string& text)
{
    // A write from outside becomes its own undo step, named after the parameter, unless an outer
    // FieldWrites is open.
    const FieldWrites step(*this, QStringLiteral("写入“") + toQString(launcherParamInfo(param).label) +
                                      QStringLiteral("”"));
    writeField(*fieldOf(param), text);
}

void MainWindow::command1Clicked()
{
    // Each button handler runs its work through guard.
    guard([this] { runShot(); });
}

// The three small "求解" buttons open the calculator of the field beside them.
void MainWindow::command3Clicked()
{
    guard([this] { windows().show<InductanceGradientCalculator>(); });
}

void MainWindow::command4Clicked()
{
    guard([this] { windows().show<CapacitorBankCalculator>(); });
}

void MainWindow::command5Clicked()
{
    guard([this] { windows().show<RailResistanceCalculator>(); });
}

void MainWindow::runShot()
{
    // The parameters are read before anything else, so a field that does not parse throws before
    // the results window or the curves are touched.
    const LauncherParams params = readLauncherParams();
    // From here on the shot is under way: should it fail, the results window
    // keeps only the figures it wrote.
    std::size_t written = 0;
    ShotRun shot;
    // The record starts as finished, with no curves; the run fills the curves, and a failure marks
    // it unfinished.
    ShotCurvesRecord record{texts(), {}, true};
    try {
        // The watch is held only inside the try, so it is released as soon as the run returns or
        // throws.
        const auto watch = windows().watchRun(this);
        // Each figure goes into its field the moment it is made; the first write
        // creates the results window, hidden until all eighteen are in.
        shot = quarvel::runShot(params, bankTexts(record.texts),
                                [this, &written](const ShotFigureInfo& figure, const std::string& text) {
                                    writeField(*windows().get<ResultsWindow>().fieldOf(figure), text);
                                    // written counts the figures already in their fields, which is
                                    // how a failure knows how many to keep.
                                    ++written;
                                },
                                watch.get(), &record.curves);
    } catch (RuntimeError& error) {
        // On failure, the figures written so far stay, the last outcome is dropped, the partial
        // curves are still recorded, and the step is judged by rule alone; then the same error,
        // now carrying its note, is rethrown.
        keepFiguresWritten(written, error);
        lastOutcome_.reset();
        record.finished = false;
        keepCurves(record);
        updateStepNotice(params, std::nullopt);
        throw;
    }
    ResultsWindow& results = windows().show<ResultsWindow>();
    // The ledger comes from shot.params, the parameters the run used, not from those read at the
    // start.
    results.setLedger(energyLedger(shot.params, shot.outcome));
    lastOutcome_ = ShotOutcome{shot.params, shot.outcome};
    keepCurves(record);
    // A step too coarse for the circuit runs as typed, with a notice beside it.
    const BankTexts bank = bankTexts(record.texts);
    // The result is computed again with a writer that does nothing, only to obtain a ShotResult
    // for the step warning; the figures are already in place.
    updateStepNotice(params, computeShotResult(shot.params, shot.outcome, bank,
                                               [](const ShotFigureInfo&, const std::string&) {}));
}

ParamTexts MainWindow::texts() const
{
    ParamTexts texts;
    // ParamTexts is indexed like launcherParamTable, so their sizes must agree.
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = paramText(launcherParamTable[i]);
    return texts;
}

void MainWindow::setTexts(const ParamTexts& texts, const QString& undoText)
{
    // Shown, so that the user sees the values arrive, even if it had been closed.
    if (!isVisible())
        windows().show<MainWindow>();
    QStringList written;
    for (const std::string& text : texts)
        written << QString::fromStdString(text);
    // The conversion happens before the scope opens, so the snapshot is taken just before the
    // fields change.
    const FieldWrites step(*this, undoText);
    setParamTexts(written);
}

std::optional<ShotCurvesRecord> MainWindow::lastShot() const
{
    // With no results window ever made there is no last shot.
    if (const auto* results = qobject_cast<ResultsWindow*>(windows().find(ResultsWindow::windowName)))
        return results->curves();
    return std::nullopt;
}

void MainWindow::followShots(QObject& receiver, std::function<void(const ShotCurvesRecord&)> shot)
{
    // The connection goes with receiver: once it is destroyed, shot is no longer called.
    connect(this, &MainWindow::shotRecorded, &receiver, std::move(shot));
}

std::optional<ShotOutcome> MainWindow::lastOutcome() const
{
    return lastOutcome_;
}

DesignRatings MainWindow::ratings() const
{
    return ratings_;
}

void MainWindow::setRatings(const DesignRatings& ratings)
{
    // Equal ratings emit nothing, so followers react only to real changes.
    if (ratings == ratings_)
        return;
    ratings_ = ratings;
    emit ratingsChanged();
}

void MainWindow::followRatings(QObject& receiver, std::function<void()> changed)
{
    connect(this, &MainWindow::ratingsChanged, &receiver, std::move(changed));
}

void MainWindow::keepCurves(const ShotCurvesRecord& record)
{
    // A shot that wrote no figure made no results window to hold its curves.
    if (auto* results = qobject_cast<ResultsWindow*>(windows().find(ResultsWindow::windowName)))
        results->setCurves(record);
    // The signal is sent even when no results window exists, so followers still see a failed
    // shot's curves.
    emit shotRecorded(record);
}

StepNotice* MainWindow::stepNotice() const
{
    return stepNotice_;
}

void MainWindow::keepFiguresWritten(std::size_t written, RuntimeError& error)
{
    // A results window that does not exist is not made just to be emptied.
    auto* results = qobject_cast<ResultsWindow*>(windows().find(ResultsWindow::windowName));
    if (results)
        results->keepFirstFigures(written);
    // For example, with a table of eighteen figures and five written, the note says five were
    // written and the other thirteen fields were cleared.
    if (written > 0) {
        error.setNote("本次求解写出了 " + std::to_string(written) + " 个结果，其余 " +
                      std::to_string(shotFigureTable.size() - written) + " 个结果栏已清空。");
    } else {
        error.setNote(results ? "本次求解没有写出结果，结果窗口已清空。" : "本次求解没有写出结果。");
    }
}

void MainWindow::updateStepNotice(const LauncherParams& params, const std::optional<ShotResult>& shot)
{
    // Once a solve, after the shot: the step's error measured against the
    // continuous model from the shot's own figures, a fraction of the shot's
    // time. A shot that failed is judged by the rule alone (measuring it
    // would run it again); its error tells what is wrong with it.
    const std::optional<std::string> warning =
        shot ? stepWarning(params, bankTexts(texts()), shot) : coarseStepWarning(params);
    if (!warning) {
        // With nothing to warn about, an open notice is closed but kept for reuse.
        if (stepNotice_)
            stepNotice_->close();
        return;
    }
    // The notice is made once, on the first warning, and reused after that.
    if (!stepNotice_)
        stepNotice_ = new StepNotice(*this);
    stepNotice_->setWarning(QString::fromStdString(*warning));
    stepNotice_->show();
    stepNotice_->raise();
}

namespace {
const QString kDesignFilter = QStringLiteral("Quarvel 设计 (*.quarvel)");
}

std::vector<ProgramWindow::ContextAction> MainWindow::contextActions()
{
    // The four design actions come first, followed by each tool that asks to be on the context
    // menu.
    std::vector<ContextAction> actions{
        {QStringLiteral("打开设计…"), [this] { openDesign(); }, {}, u'O'},
        {QStringLiteral("保存设计…"), [this] { saveDesign(); }, {}, u'S'},
        {QStringLiteral("复制参数"), [this] { copyParameters(); }, {}, u'C'},
        {QStringLiteral("粘贴参数"), [this] { pasteParameters(); }, {}, u'P'},
    };
    for (const ToolEntry& tool : toolTable()) {
        if (tool.onContextMenu)
            actions.push_back({tool.caption, [this, name = tool.name] { showTool(name); }, {}, tool.key});
    }
    return actions;
}

std::vector<ProgramWindow::ContextAction> MainWindow::toolActions()
{
    std::vector<ContextAction> actions;
    // Unlike the context menu, the 工具 menu lists every tool, each with its shortcuts.
    for (const ToolEntry& tool : toolTable())
        actions.push_back({tool.caption, [this, name = tool.name] { showTool(name); }, {}, tool.key, tool.shortcuts});
    return actions;
}

std::vector<ProgramWindow::MenuBarMenu> MainWindow::menuBarMenus()
{
    const auto keys = [](QKeyCombination first, std::optional<QKeyCombination> second = std::nullopt) {
        // A list of one or two key sequences; 重做 gets both Ctrl+Shift+Z and Ctrl+Y.
        QList<QKeySequence> sequences{QKeySequence(first)};
        if (second)
            sequences << QKeySequence(*second);
        return sequences;
    };
    return {
        {QStringLiteral("文件"),
         {
             {QStringLiteral("打开设计…"), [this] { openDesign(); }, {}, u'O', keys(Qt::CTRL | Qt::Key_O)},
             {QStringLiteral("保存设计…"), [this] { saveDesign(); }, {}, u'S', keys(Qt::CTRL | Qt::Key_S)},
             {QStringLiteral("最近的设计"), {}, [this] { return recentDesignActions(); }, u'R'},
             {QStringLiteral("恢复上次的参数"), [this] { restoreLastTexts(); }, {}, u'L'},
             {QStringLiteral("退出"), [this] { quit(); }, {}, u'X', keys(Qt::CTRL | Qt::Key_Q)},
         },
         u'F'},
        {QStringLiteral("编辑"),
         {
             {QStringLiteral("撤销"), [this] { edits_->undo(); }, {}, u'U', keys(Qt::CTRL | Qt::Key_Z)},
             {QStringLiteral("重做"), [this] { edits_->redo(); }, {}, u'R',
              keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Z, Qt::CTRL | Qt::Key_Y)},
             {QStringLiteral("复制参数"), [this] { copyParameters(); }, {}, u'C', keys(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
             {QStringLiteral("粘贴参数"), [this] { pasteParameters(); }, {}, u'P', keys(Qt::CTRL | Qt::SHIFT | Qt::Key_V)},
         },
         u'E'},
        {QStringLiteral("工具"), toolActions(), u'T'},
        {QStringLiteral("帮助"),
         {
             {QStringLiteral("使用说明"), [this] { showGuide(); }, {}, u'G', keys(Qt::Key_F1)},
             {QStringLiteral("关于"), [this] { showAbout(); }, {}, u'A'},
         },
         u'H'},
    };
}

void MainWindow::quit()
{
    // This closes the main window too, so its closeEvent keeps the texts and closes the tool
    // windows.
    QApplication::closeAllWindows();
}

namespace {

// The window of text of that name beside `over`, made if it is not open.
void showInfo(QWidget& over, const QString& name, const QString& title, const QString& html)
{
    // Only direct children with that object name are searched, so a second request raises the open
    // window instead of making another one.
    auto* window = over.findChild<InfoWindow*>(name, Qt::FindDirectChildrenOnly);
    if (!window)
        window = new InfoWindow(over, name, title, html);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void MainWindow::showGuide()
{
    showInfo(*this, QStringLiteral("GuideWindow"), QStringLiteral("使用说明"), guideHtml());
}

void MainWindow::showAbout()
{
    showInfo(*this, QStringLiteral("AboutWindow"), QStringLiteral("关于 Quarvel"), aboutHtml());
}

ToolWindow& MainWindow::showTool(std::string_view name)
{
    auto made = tools_.find(name);
    // A name is entered with a null pointer before it is looked up. An unknown name throws and
    // leaves that null entry, which a later call treats as not yet made.
    if (made == tools_.end())
        made = tools_.emplace(std::string(name), nullptr).first;
    if (!made->second) {
        const auto& table = toolTable();
        const auto tool =
            std::find_if(table.begin(), table.end(), [name](const ToolEntry& entry) { return entry.name == name; });
        if (tool == table.end())
            throw RuntimeError(ErrorKind::InvalidArgument, "没有名为“" + std::string(name) + "”的工具窗口");
        // The window is made once; later calls only show it, raise it and activate it.
        made->second = tool->make(windows(), *this, *this);
    }
    ToolWindow& window = *made->second;
    window.show();
    window.raise();
    window.activateWindow();
    return window;
}

ToolWindow& showTool(WindowRegistry& windows, std::string_view name)
{
    // The free form goes through the registry's main window, so all tool windows stay in its one
    // map.
    return windows.get<MainWindow>().showTool(name);
}

std::string MainWindow::designText() const
{
    // Every text must be a number, or the design could not be opened again.
    readLauncherParams();
    // The ratings stated in 设计校核 go along, after the parameters.
    return writeDesign(texts(), ratingTexts(ratings_));
}

// Only the parameters the design names are written, and the rest keep their text. The caller holds
// the FieldWrites scope.
void MainWindow::applyDesign(const DesignTexts& texts)
{
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i])
            writeField(*fieldOf(launcherParamTable[i].field), *texts[i]);
    }
}

void MainWindow::applyRatings(const DesignRatingTexts& named)
{
    // As with the fields, the ratings a design names are set and the others
    // kept; the reader has checked every rating it names.
    RatingTexts stated = ratingTexts(ratings_);
    for (std::size_t i = 0; i < named.size(); ++i) {
        if (named[i])
            stated[i] = *named[i];
    }
    // Ratings are set outside any FieldWrites scope, so 撤销 does not bring back earlier ratings.
    setRatings(ratingsFromTexts(stated));
}

void MainWindow::openDesign()
{
    const QString path = windows().dialogs().openFile(this, QStringLiteral("打开设计"), kDesignFilter);
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty())
        openDesignFile(path);
}

void MainWindow::openDesignFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        forgetDesign(path); // the error below says why
    // Up to one byte past the limit is read, so the reader can tell that a file is too long. The
    // whole design is then parsed before any field changes, so a bad file leaves the fields as
    // they were.
    const std::string content = readFileStart(path, kMaxDesignBytes + 1, "设计文件");
    const Design design = readFullDesign(content, "设计文件“" + escapeControls(path.toStdString()) + "”");
    {
        // The inner scope ends the undo step before the ratings are applied and the path is
        // remembered.
        const FieldWrites step(*this, QStringLiteral("打开设计“") + QFileInfo(path).fileName() + QStringLiteral("”"));
        applyDesign(design.params);
    }
    applyRatings(design.ratings);
    rememberDesign(path);
    // The opened texts become the new baseline, so closing right after opening keeps no last
    // texts.
    settledTexts_ = paramTexts();
}

std::vector<ProgramWindow::ContextAction> MainWindow::recentDesignActions()
{
    std::vector<ContextAction> actions;
    for (const QString& path : recentDesigns())
        actions.push_back({path, [this, path] { openDesignFile(path); }});
    return actions;
}

void MainWindow::saveDesign()
{
    // The texts are checked before the dialog opens, so a field that is not a number throws
    // without asking for a path.
    const std::string text = designText();
    const QString path =
        windows().dialogs().saveFile(this, QStringLiteral("保存设计"), kDesignFilter, QStringLiteral("quarvel"));
    if (path.isEmpty())
        return;
    // The writer reports success only if every byte of the text was written.
    writeFileWhole(path, [&text](QIODevice& file) { return file.write(text.data(), qint64(text.size())) == qint64(text.size()); });
    rememberDesign(path);
    settledTexts_ = paramTexts();
}

void MainWindow::copyParameters()
{
    windows().dialogs().setClipboardText(QString::fromStdString(designText()));
}

void MainWindow::pasteParameters()
{
    // The text is parsed in full before any field changes. Unlike opening a file, pasting leaves
    // settledTexts_ and the recent designs alone.
    const Design design = readFullDesign(windows().dialogs().clipboardText().toStdString(), "剪贴板");
    {
        const FieldWrites step(*this, QStringLiteral("粘贴参数"));
        applyDesign(design.params);
    }
    applyRatings(design.ratings);
}

} // namespace quarvel::ui
