/*
 * Provides the 设计优化 tool window. The user picks parameters to vary with their ranges, an
 * objective, limits, a budget and a model. startClicked reads all of it through readSettings into
 * running_ and hands it to run_, which runs optimizeDesign and posts progress back to progressed.
 * progressed draws the best value so far as a staircase. After the search, the leading designs are
 * rounded and run again before searchFinished puts them in found_ and the designs table. running_
 * stays the last started run's settings, so the status text, the table headings and
 * useDesignClicked follow that run even if the controls have changed since.
 */
#include "ui/optimizer_window.h"

#include "ui/design_access.h"
#include "ui/window_keys.h"

#include "studies/batch.h"
#include "studies/design_rounding.h"
#include "core/energy_ledger.h"
#include "core/shot_result.h"
#include "platform/number_text.h"
#include "ui/fields.h"
#include "ui/fonts.h"
#include "ui/model_box.h"
#include "ui/plot_kit.h"
#include "ui/quantities.h"
#include "ui/text.h"
#include "ui/window_registry.h"

#include <qcustomplot.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace quarvel::ui {

namespace {

// A limit as the window writes it: "峰值电流 (A) ≤ 30000".
QString limitCaption(const Limit& limit)
{
    // The sense picks the sign: AtMost gives ≤, any other sense ≥. The value is written by
    // formatNumber.
    return quantityCaption(limit.quantity) +
           (limit.sense == Limit::Sense::AtMost ? QStringLiteral(" ≤ ") : QStringLiteral(" ≥ ")) +
           QString::fromStdString(formatNumber(limit.value));
}

// A combo box of every quantity, its name as each entry's data and what it
// is as the entry's tooltip.
QComboBox* quantityBox(QWidget* parent, const QString& chosen)
{
    auto* box = new QComboBox(parent);
    // Entries follow quantityNames' order. findQuantity is dereferenced unchecked, so every listed
    // name must resolve to a quantity.
    for (const std::string& name : quantityNames()) {
        const Quantity quantity = *findQuantity(name);
        box->addItem(quantityCaption(quantity), QString::fromStdString(name));
        box->setItemData(box->count() - 1, quantityDescription(quantity), Qt::ToolTipRole);
    }
    // A name not among the entries makes findData give -1, and max turns that into the first entry
    // rather than no choice.
    box->setCurrentIndex(std::max(0, box->findData(chosen)));
    return box;
}

Quantity chosenQuantity(const QComboBox& box)
{
    // The name stored as the entry's data goes back through findQuantity. The box holds only names
    // that resolved when it was filled.
    return *findQuantity(box.currentData().toString().toStdString());
}

QTableWidgetItem* fixedItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    // Only the editable flag is cleared, so the cell can still be selected but shows its text
    // read-only.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

// A number typed in a table cell; an error names the cell as `what`.
double cellNumber(const QTableWidget& table, int row, int column, const std::string& what)
{
    // A cell with no item is read as empty text rather than dereferenced.
    const QTableWidgetItem* item = table.item(row, column);
    try {
        return parseNumber(item ? item->text().toStdString() : std::string());
    } catch (RuntimeError& error) {
        // The caught error is tagged with `what`, and `throw;` rethrows that same object with its
        // kind and detail intact.
        error.setField(what);
        throw;
    }
}

} // namespace

// Builds every control, names them, and lays them out: inputs on the left, progress and results on
// the right. It then connects the buttons and last of all fills the default ranges from the
// design's current texts.
DesignOptimizerWindow::DesignOptimizerWindow(WindowRegistry& windows, QWidget& owner, DesignAccess& design)
    : ToolWindow(windows, owner, QStringLiteral("DesignOptimizerWindow"), QStringLiteral("设计优化"), QSize(960, 580)),
      windows_(windows), design_(design)
{

    // There is one row per entry of launcherParamTable, in its order. fillRanges, readSettings and
    // VariedParam::param all rely on row i being parameter i.
    parameters = new QTableWidget(int(launcherParamTable.size()), 4, this);
    parameters->setHorizontalHeaderLabels(
        {QStringLiteral("变化"), QStringLiteral("参数"), QStringLiteral("起点"), QStringLiteral("终点")});
    parameters->verticalHeader()->setVisible(false);
    parameters->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Only the two range columns stretch. The check box and name columns fit their contents.
    parameters->horizontalHeader()->setSectionResizeMode(FromColumn, QHeaderView::Stretch);
    parameters->horizontalHeader()->setSectionResizeMode(ToColumn, QHeaderView::Stretch);
    for (std::size_t i = 0; i < launcherParamTable.size(); ++i) {
        // The time step is a setting of the computation, not of the design:
        // a search would only find the coarsest step the most flattering.
        const bool offered = launcherParamTable[i].field != &LauncherParams::timeStep;
        auto* vary = new QTableWidgetItem;
        // A row not offered gets no flags at all, so it cannot be checked, selected or edited. Its
        // range cells below are read-only and empty.
        vary->setFlags(offered ? Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
        // Only the charge voltage and the capacitance start ticked.
        const bool byDefault = launcherParamTable[i].field == &LauncherParams::chargeVoltage ||
                               launcherParamTable[i].field == &LauncherParams::capacitance;
        if (offered)
            vary->setCheckState(byDefault ? Qt::Checked : Qt::Unchecked);
        else
            vary->setToolTip(QStringLiteral("时间步长是计算的设置，不参与优化"));
        parameters->setItem(int(i), VaryColumn, vary);
        QTableWidgetItem* name = fixedItem(paramTitle(launcherParamTable[i]));
        name->setToolTip(paramDescription(launcherParamTable[i]));
        parameters->setItem(int(i), NameColumn, name);
        parameters->setItem(int(i), FromColumn, offered ? new QTableWidgetItem : fixedItem(QString()));
        parameters->setItem(int(i), ToColumn, offered ? new QTableWidgetItem : fixedItem(QString()));
    }
    goal = new QComboBox(this);
    goal->addItems({QStringLiteral("最大化"), QStringLiteral("最小化")});
    // The objective starts at exitVelocity. quantityBox falls back to the first entry if that name
    // is absent.
    objective = quantityBox(this, QStringLiteral("exitVelocity"));
    // As wide as the window lets it be, its longest names in full in its list.
    objective->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    objective->setMinimumContentsLength(12);
    // The drop-down list is at least as wide as its widest entry, so long names are not cut in the
    // list even when the closed box is narrow.
    objective->view()->setMinimumWidth(objective->view()->sizeHintForColumn(0));
    limits = new QTableWidget(0, 3, this);
    limits->setHorizontalHeaderLabels({QStringLiteral("量"), QStringLiteral("关系"), QStringLiteral("值")});
    limits->verticalHeader()->setVisible(false);
    // The first two columns hold combo boxes, which the header cannot measure.
    limits->horizontalHeader()->setSectionResizeMode(QuantityColumn, QHeaderView::Stretch);
    limits->horizontalHeader()->setSectionResizeMode(SenseColumn, QHeaderView::Fixed);
    limits->horizontalHeader()->setSectionResizeMode(ValueColumn, QHeaderView::Stretch);
    // The ≤/≥ column has a fixed 64-pixel width; the quantity and value columns share the rest.
    limits->setColumnWidth(SenseColumn, 64);
    limits->setMaximumHeight(130);
    addLimit = new QPushButton(QStringLiteral("添加限制"), this);
    removeLimit = new QPushButton(QStringLiteral("删除限制"), this);
    respectRatings = new QCheckBox(QStringLiteral("遵守额定值"), this);
    respectRatings->setToolTip(QStringLiteral("把“设计校核”中给出的额定值也作为限制：开关、二极管、电容器组的"
                                              "峰值电流和 I²t、电容反向电压，电枢和导轨不超过熔点"));
    budget = new QSpinBox(this);
    // The budget runs from kMinOptimizerBudget up to 100000 and starts at the settings' default.
    budget->setRange(int(kMinOptimizerBudget), 100000);
    budget->setValue(int(OptimizerSettings::kDefaultBudget));
    // A search runs many shots: the continuous model is faster at them and
    // free of the time step's error.
    model = modelBox(this, ModelKind::Continuous);
    start = new QPushButton(QStringLiteral("开始"), this);
    cancel = new QPushButton(QStringLiteral("取消"), this);
    // Cancel is enabled only while a search runs. startClicked and searchFinished switch it
    // together with start.
    cancel->setEnabled(false);
    status = new QLabel(this);
    status->setWordWrap(true);

    plot = new QCustomPlot(this);
    plotkit::prepare(plot);
    plotkit::prepareAxis(plot->xAxis, plotkit::axisTitle(QStringLiteral("计算次数"), {}));
    plotkit::prepareAxis(plot->yAxis, QStringLiteral("最佳可行值"));
    plot->addGraph();
    plot->graph(0)->setPen(QPen(plotkit::seriesColours()[0], 1.5));
    // lsStepLeft keeps each reported best level until the next reported point, so improvements
    // show as steps.
    plot->graph(0)->setLineStyle(QCPGraph::lsStepLeft);
    plot->graph(0)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 4));
    plotkit::enableZoom(plot, {plot->xAxis}, {plot->yAxis}, [this] { showWholePlot(); });
    plot->setMinimumSize(360, 240);
    designs = new QTableWidget(0, 0, this);
    designs->verticalHeader()->setVisible(false);
    // The table is read-only with single-row selection; useDesignClicked reads its current row.
    designs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    designs->setSelectionBehavior(QAbstractItemView::SelectRows);
    designs->setSelectionMode(QAbstractItemView::SingleSelection);
    designs->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    useDesign = new QPushButton(QStringLiteral("使用此设计"), this);
    // Stays disabled until showDesigns has at least one design to offer.
    useDesign->setEnabled(false);

    // Named as the members, for the tools that address controls by name.
    parameters->setObjectName(QStringLiteral("parameters"));
    goal->setObjectName(QStringLiteral("goal"));
    objective->setObjectName(QStringLiteral("objective"));
    limits->setObjectName(QStringLiteral("limits"));
    addLimit->setObjectName(QStringLiteral("addLimit"));
    removeLimit->setObjectName(QStringLiteral("removeLimit"));
    respectRatings->setObjectName(QStringLiteral("respectRatings"));
    budget->setObjectName(QStringLiteral("budget"));
    model->setObjectName(QStringLiteral("model"));
    start->setObjectName(QStringLiteral("start"));
    cancel->setObjectName(QStringLiteral("cancel"));
    status->setObjectName(QStringLiteral("status"));
    plot->setObjectName(QStringLiteral("plot"));
    designs->setObjectName(QStringLiteral("designs"));
    useDesign->setObjectName(QStringLiteral("useDesign"));
    showFocusFrames(*this);

    auto* aim = new QHBoxLayout;
    aim->addWidget(goal);
    aim->addWidget(objective, 1);
    auto* limitButtons = new QHBoxLayout;
    limitButtons->addWidget(addLimit);
    limitButtons->addWidget(removeLimit);
    limitButtons->addStretch(1);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("目标："), aim);
    form->addRow(QStringLiteral("限制："), limits);
    form->addRow(QString(), limitButtons);
    form->addRow(QString(), respectRatings);
    form->addRow(QStringLiteral("计算次数："), budget);
    form->addRow(QStringLiteral("模型："), model);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("变化的参数及其范围："), this));
    left->addWidget(parameters, 1);
    left->addLayout(form);
    left->addLayout(buttons);
    left->addWidget(status);
    auto* right = new QVBoxLayout;
    right->addWidget(plot, 1);
    right->addWidget(new QLabel(QStringLiteral("找到的最佳设计："), this));
    right->addWidget(designs, 1);
    right->addWidget(useDesign, 0, Qt::AlignLeft);
    // The two columns get equal stretch inside body().
    auto* layout = new QHBoxLayout(body());
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);
    parameters->setMinimumWidth(360);

    connect(start, &QPushButton::clicked, this, &DesignOptimizerWindow::startClicked);
    connect(cancel, &QPushButton::clicked, this, &DesignOptimizerWindow::cancelClicked);
    connect(addLimit, &QPushButton::clicked, this, &DesignOptimizerWindow::addLimitClicked);
    connect(removeLimit, &QPushButton::clicked, this, &DesignOptimizerWindow::removeLimitClicked);
    connect(useDesign, &QPushButton::clicked, this, &DesignOptimizerWindow::useDesignClicked);
    // Called last, because it writes into the parameters table built above.
    fillRanges();
}

DesignOptimizerWindow::~DesignOptimizerWindow()
{
    // Stops the run first, because its work and callbacks capture this.
    run_.stop();
}

namespace {

// An end of a default range as the window writes it, a text it reads back as
// a finite number: one and a half times a field near the largest double is
// beyond it, and is cut to the largest (written in full where the window's
// rounding to 15 digits would carry it past).
QString rangeEnd(double end)
{
    // An infinite or out-of-range end is first clamped to ±DBL_MAX.
    end = std::clamp(end, -DBL_MAX, DBL_MAX);
    const std::string rounded = formatNumber(end);
    // The 15-digit text is kept only if it reads back as a finite number; a throw or an infinite
    // read-back falls through to the shortest exact form.
    try {
        if (std::isfinite(parseNumber(rounded)))
            return text(rounded);
    } catch (const RuntimeError&) {
    }
    return text(formatShortest(end));
}

} // namespace

// Overwrites both range cells of each offered row with rangeAround's range for the design's
// current texts. The time-step row is skipped because its cells are fixed and empty.
void DesignOptimizerWindow::fillRanges()
{
    const ParamTexts texts = design_.texts();
    for (std::size_t i = 0; i < launcherParamTable.size(); ++i) {
        const LauncherParamInfo& info = launcherParamTable[i];
        if (info.field == &LauncherParams::timeStep)
            continue; // not offered
        const ValueRange range = rangeAround(texts, i);
        parameters->item(int(i), FromColumn)->setText(rangeEnd(range.low));
        parameters->item(int(i), ToColumn)->setText(rangeEnd(range.high));
    }
}

// Each limit row holds three cell widgets rather than items: a quantity box, a sense box whose
// index 0 means ≤, and a line edit for the value. readSettings and limitValue cast them back by
// column.
void DesignOptimizerWindow::appendLimit(const QString& quantity, bool atMost, const QString& value)
{
    const int row = limits->rowCount();
    limits->insertRow(row);
    limits->setCellWidget(row, QuantityColumn, quantityBox(limits, quantity));
    auto* sense = new QComboBox(limits);
    sense->addItems({QStringLiteral("≤"), QStringLiteral("≥")});
    sense->setCurrentIndex(atMost ? 0 : 1);
    limits->setCellWidget(row, SenseColumn, sense);
    limits->setCellWidget(row, ValueColumn, new QLineEdit(value, limits));
    // Renaming after each insert keeps the numbered object names matching the rows' positions.
    nameLimitRows();
}

void DesignOptimizerWindow::nameLimitRows()
{
    // By row, from 1, for the tools that address controls by name:
    // limitQuantity1, limitSense1, limitValue1, ...
    const QString names[] = {QStringLiteral("limitQuantity"), QStringLiteral("limitSense"),
                             QStringLiteral("limitValue")};
    // names is indexed by the column number, so the three columns must be numbered 0, 1 and 2 from
    // QuantityColumn.
    for (int row = 0; row < limits->rowCount(); ++row) {
        for (int column = QuantityColumn; column <= ValueColumn; ++column)
            limits->cellWidget(row, column)->setObjectName(names[column] + QString::number(row + 1));
    }
}

QLineEdit* DesignOptimizerWindow::limitValue(int row) const
{
    // The cast is unchecked: the value column holds the QLineEdit that appendLimit put there.
    return static_cast<QLineEdit*>(limits->cellWidget(row, ValueColumn));
}

void DesignOptimizerWindow::addLimitClicked()
{
    // A new limit starts as peak current ≤ with an empty value for the user to type.
    windows_.guard([this] { appendLimit(QStringLiteral("peakCurrent"), true, QString()); });
}

void DesignOptimizerWindow::removeLimitClicked()
{
    windows_.guard([this] {
        // Removes the current row, or the last row when none is current. With no rows, row is -1
        // and nothing is removed; names are redone either way.
        const int row = limits->currentRow() >= 0 ? limits->currentRow() : limits->rowCount() - 1;
        if (row >= 0)
            limits->removeRow(row);
        nameLimitRows();
    });
}

// Builds the settings from the controls and the design. A cell that is not a number, or a missing
// rating, throws here, before startClicked changes anything.
OptimizerSettings DesignOptimizerWindow::readSettings() const
{
    OptimizerSettings settings;
    // base holds every field's text, so parameters not varied are taken as the design has them.
    settings.base = design_.texts();
    for (std::size_t i = 0; i < launcherParamTable.size(); ++i) {
        const int row = int(i);
        // Unchecked rows are left out, including the time-step row, which cannot be checked. param
        // is the row index and so the table index.
        if (parameters->item(row, VaryColumn)->checkState() != Qt::Checked)
            continue;
        const std::string label = paramTitle(launcherParamTable[i]).toStdString();
        VariedParam varied;
        varied.param = i;
        // The error names the parameter's title and which end failed, for example the title
        // followed by 的起点.
        varied.from = cellNumber(*parameters, row, FromColumn, label + " 的起点");
        varied.to = cellNumber(*parameters, row, ToColumn, label + " 的终点");
        settings.varied.push_back(varied);
    }
    settings.objective = chosenQuantity(*objective);
    settings.goal = goal->currentIndex() == 0 ? Goal::Maximize : Goal::Minimize;
    for (int row = 0; row < limits->rowCount(); ++row) {
        Limit limit;
        limit.quantity = chosenQuantity(*static_cast<QComboBox*>(limits->cellWidget(row, QuantityColumn)));
        limit.sense = static_cast<QComboBox*>(limits->cellWidget(row, SenseColumn))->currentIndex() == 0
                          ? Limit::Sense::AtMost
                          : Limit::Sense::AtLeast;
        // The error numbers limits from 1, matching limitValue1 and the rows as the user sees
        // them.
        limit.value = readNumber(*limitValue(row), "第 " + std::to_string(row + 1) + " 个限制的值");
        settings.limits.push_back(limit);
    }
    // The design's ratings give the armature's and the rails' heating.
    settings.ratings = design_.ratings();
    // The objective and the user's limits are checked for the two heating quantities, which need
    // an area and a material from the ratings. Rating limits appended below are not part of this
    // check.
    std::vector<Quantity> asked{settings.objective};
    for (const Limit& limit : settings.limits)
        asked.push_back(limit.quantity);
    for (const Quantity& quantity : asked) {
        if (quantity.source != Quantity::Source::Check)
            continue;
        const std::string_view name = checkQuantityTable[quantity.index].name;
        const bool armature = name == "armatureHeating";
        const bool stated = armature ? settings.ratings.armatureArea && settings.ratings.armatureMaterial
                                     : settings.ratings.railArea && settings.ratings.railMaterial;
        // Other check quantities pass. For example, railHeating asked with no railArea throws,
        // naming 导轨截面积和导轨材料.
        if ((armature || name == "railHeating") && !stated)
            throw RuntimeError(ErrorKind::InvalidArgument,
                               "“" + quantityCaption(quantity).toStdString() + "”需要" +
                                   (armature ? "电枢载流面积和电枢材料" : "导轨截面积和导轨材料") +
                                   "：请先在 工具 › 设计校核… 中给出");
    }
    // Rating limits go after the user's limits, so indices into settings.limits count the user's
    // rows first.
    if (respectRatings->isChecked()) {
        const std::vector<Limit> rated = ratingLimits(settings.ratings);
        if (rated.empty())
            throw RuntimeError(ErrorKind::InvalidArgument,
                               "勾选了“遵守额定值”，但“设计校核”中没有给出额定值：请先在 工具 › 设计校核… 中填写，"
                               "或取消勾选。");
        settings.limits.insert(settings.limits.end(), rated.begin(), rated.end());
    }
    settings.budget = std::size_t(budget->value());
    settings.model = chosenModel(*model);
    settings.threads = defaultThreads();
    return settings;
}

void DesignOptimizerWindow::startClicked()
{
    windows_.guard([this] {
        // running_ changes only once the settings have been read without error. found_ is then
        // emptied, and showDesigns redraws the new run's headings with no rows.
        OptimizerSettings settings = readSettings();
        running_ = settings;
        found_.clear();
        showDesigns();
        plot->graph(0)->data()->clear();
        plot->yAxis->setLabel(quantityCaption(settings.objective));
        plot->replot();
        // The status starts at zero out of the budget, for example "0/400".
        status->setText(QStringLiteral("0/%1").arg(settings.budget));
        start->setEnabled(false);
        cancel->setEnabled(true);
        // The work callable gets the cancel flag. Its progress reaches the window only through
        // run_.post, and its result or error through the last callable.
        run_.start<OptimizerResult>(
            this,
            [this, settings](const std::atomic<bool>* cancelled) {
                OptimizerResult result = optimizeDesign(
                    settings,
                    [this](std::size_t evaluations, std::optional<double> best) {
                        // evaluations and best are captured by value for the posted call.
                        run_.post(this, [this, evaluations, best] { progressed(evaluations, best); });
                    },
                    cancelled);
                // The designs as a person would type them, each run again as
                // rounded: the table shows what 使用此设计 writes.
                RoundedDesigns rounded = roundFoundDesigns(settings, result.leaders, cancelled);
                result.leaders = std::move(rounded.designs);
                // The front rounded leader becomes best. If rounding left none, best keeps
                // whatever the search set.
                if (!result.leaders.empty())
                    result.best = result.leaders.front();
                // A cancel while rounding leaves the rest as found.
                result.cancelled = result.cancelled || rounded.cancelled;
                return result;
            },
            [this](std::shared_ptr<OptimizerResult> result, std::shared_ptr<RuntimeError> error) {
                searchFinished(std::move(result), std::move(error));
            });
    });
}

void DesignOptimizerWindow::cancelClicked()
{
    windows_.guard([this] {
        // Only asks the run to stop; start comes back when searchFinished arrives.
        run_.cancel();
        cancel->setEnabled(false);
    });
}

void DesignOptimizerWindow::progressed(std::size_t evaluations, std::optional<double> best)
{
    // Reads, for example, "37/400，最佳 512.3". With no best value yet, only the count shows and no
    // point is plotted.
    status->setText(QStringLiteral("%1/%2").arg(evaluations).arg(running_.budget) +
                    (best ? QStringLiteral("，最佳 ") + text(formatNumber(*best)) : QString()));
    if (!best)
        return;
    plot->graph(0)->addData(double(evaluations), *best);
    showWholePlot();
}

void DesignOptimizerWindow::showWholePlot()
{
    // Every point, none on the frame: a little room around them.
    plot->rescaleAxes();
    // x runs from 0 to 5% past the last count, and at least to 1.
    plot->xAxis->setRange(0.0, std::max(plot->xAxis->range().upper * 1.05, 1.0));
    const QCPRange values = plot->yAxis->range();
    // Equal values give a zero-height range. The room is then 1% of the value's size, at least 1:
    // a value of 250 gets 2.5 above and below. Otherwise the room is 8% of the span.
    const double room = values.size() > 0.0 ? values.size() * 0.08 : std::max(std::fabs(values.center()) * 0.01, 1.0);
    plot->yAxis->setRange(values.lower - room, values.upper + room);
    // A queued replot merges with any other replot pending before the next repaint.
    plot->replot(QCustomPlot::rpQueuedReplot);
}

void DesignOptimizerWindow::searchFinished(std::shared_ptr<OptimizerResult> result, std::shared_ptr<RuntimeError> error)
{
    // Both buttons are restored before the error check, so a failed search re-enables start too.
    start->setEnabled(true);
    cancel->setEnabled(false);
    if (error) {
        // On error, the designs table keeps the empty rows that startClicked left, and only the
        // status shows what went wrong.
        reportRunError(*error, *status);
        return;
    }
    found_ = result->leaders;
    showDesigns();
    QString summary = result->cancelled
                          ? QStringLiteral("已取消：计算 %1 次").arg(result->evaluations)
                          : QStringLiteral("完成：计算 %1 次（").arg(result->evaluations) +
                                text(searchStatusText(result->search, running_.budget)) + QStringLiteral("）");
    // Replaces the whole summary, because nothing was tried and so no limit went unmet.
    if (result->cancelled && result->evaluations == 0) {
        // Cancelled before any shot: nothing was tried, so nothing failed a limit.
        summary = QStringLiteral("已取消：还没有计算任何设计");
    } else if (result->best) {
        summary += QStringLiteral("，最佳 ") + text(formatNumber(result->best->objective));
        // A cancelled search leaves its designs as it found them.
        if (!result->cancelled)
            summary += QStringLiteral("（表中的设计已取到几位有效数字，并按取整后的值重新计算）");
    } else {
        summary += QStringLiteral("，没有满足全部限制的设计");
        QStringList unmet;
        // unmetLimits indexes running_.limits, which includes any rating limits appended after the
        // user's.
        for (const std::size_t i : result->unmetLimits)
            unmet << limitCaption(running_.limits[i]);
        if (!unmet.isEmpty())
            summary += QStringLiteral("；从未满足的限制：") + unmet.join(QStringLiteral("，"));
    }
    if (result->failedShots > 0)
        summary += QStringLiteral("；%1 次发射出错").arg(result->failedShots);
    // The model line appears only when at least one shot was computed.
    if (result->evaluations > 0)
        summary += QStringLiteral("；") + modelStatus(running_.model);
    if (result->best) {
        // The warning concerns the best design's varied parameters only.
        if (const auto warning = negativeParamsWarning(*result->best, running_.varied))
            summary += QStringLiteral("。注意：") + toQString(*warning);
    }
    status->setText(summary);
}

void DesignOptimizerWindow::showDesigns()
{
    // The columns are the objective, each varied parameter in running_'s order, then each limit.
    // Each design's limitValues must line up with running_.limits.
    QStringList headings{quantityCaption(running_.objective)};
    for (const VariedParam& varied : running_.varied)
        headings << paramTitle(launcherParamTable[varied.param]);
    for (const Limit& limit : running_.limits)
        headings << limitCaption(limit);
    // clear removes the items and the header labels before the new count and headings are set.
    designs->clear();
    designs->setColumnCount(int(headings.size()));
    designs->setHorizontalHeaderLabels(headings);
    designs->setRowCount(int(found_.size()));
    for (std::size_t row = 0; row < found_.size(); ++row) {
        const FoundDesign& design = found_[row];
        int column = 0;
        designs->setItem(int(row), column++, new QTableWidgetItem(text(formatNumber(design.objective))));
        for (const VariedParam& varied : running_.varied)
            designs->setItem(int(row), column++, new QTableWidgetItem(text(design.texts[varied.param])));
        for (const double value : design.limitValues)
            designs->setItem(int(row), column++, new QTableWidgetItem(text(formatNumber(value))));
    }
    if (!found_.empty())
        designs->selectRow(0);
    useDesign->setEnabled(!found_.empty());
}

void DesignOptimizerWindow::useDesignClicked()
{
    windows_.guard([this] {
        const int row = designs->currentRow();
        if (row < 0 || std::size_t(row) >= found_.size())
            throw RuntimeError(ErrorKind::InvalidArgument, "请先在表中选一个设计");
        // Starts from the design's texts as they are now, not the run's base. Fields changed since
        // the run keep their new values, except the varied ones.
        ParamTexts texts = design_.texts();
        for (const VariedParam& varied : running_.varied)
            texts[varied.param] = found_[std::size_t(row)].texts[varied.param];
        // The varied texts go in through DesignAccess::setTexts under the undo text 使用此设计.
        design_.setTexts(texts, QStringLiteral("使用此设计"));
    });
}

} // namespace quarvel::ui
