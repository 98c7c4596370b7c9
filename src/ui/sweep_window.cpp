/*
 * Runs a sweep of one parameter over a range, or of two over a grid, on the main window's current
 * texts, and shows one chosen figure of the results. startClicked reads the axes from the fields
 * and starts the sweep in the background. Each finished point is posted back to the window's
 * thread as pointDone, which adds a table row and redraws the line plot (one axis) or the map (two
 * axes). sweepFinished turns the buttons back and writes the final status, which then names the
 * best or extreme point. The table's columns follow shownParams, and copy, export and 使用此值 work
 * from points_ and axes_, which last until the next start.
 */
#include "ui/sweep_window.h"

#include "ui/window_keys.h"

#include "platform/csv_text.h"
#include "platform/number_text.h"
#include "studies/batch.h"
#include "ui/design_access.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/file_device.h"
#include "ui/fonts.h"
#include "ui/plot_kit.h"
#include "ui/model_box.h"
#include "ui/quantities.h"
#include "ui/sweep_map.h"
#include "ui/sweep_plot.h"
#include "ui/text.h"
#include "ui/window_registry.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIODevice>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarvel::ui {

namespace {

// Looks a parameter up by its place in launcherParamTable; the callers pass places taken from the
// parameter boxes or from a sweep's axes.
const LauncherParamInfo& paramAt(std::size_t index)
{
    return launcherParamTable[index];
}

const ShotFigureInfo& figureAt(const QComboBox& figure)
{
    // createControls fills the figure box in shotFigureTable's order, so the box's current index
    // is the figure's place in that table.
    return shotFigureTable[std::size_t(figure.currentIndex())];
}

// A cell of a CSV file, quoted as every CSV the program writes.
QString csvCell(const QString& text)
{
    return QString::fromStdString(csvField(text.toStdString()));
}

// A point's figure as a number, NaN where the point has none.
double figureValue(const SweepPoint& point, std::size_t figure)
{
    // A point with fewer figures, or a figure text that does not parse, gives NaN.
    // showFigureInPlot leaves such points out of the line plot, and the map gets them as they are.
    if (figure >= point.figures.size())
        return std::numeric_limits<double>::quiet_NaN();
    return tryParseNumber(point.figures[figure]).value_or(std::numeric_limits<double>::quiet_NaN());
}

// The values of an axis' points.
std::vector<double> axisValues(const SweepAxis& axis)
{
    std::vector<double> values;
    values.reserve(axis.size());
    // The grid values are read back from the axis' texts, so the map's coordinates are the numbers
    // the table rows show.
    for (std::size_t i = 0; i < axis.size(); ++i)
        values.push_back(parseNumber(axis.textAt(i)));
    return values;
}

} // namespace

ParameterSweepWindow::ParameterSweepWindow(WindowRegistry& windows, QWidget& owner, DesignAccess& design)
    : ToolWindow(windows, owner, QStringLiteral("ParameterSweepWindow"), QStringLiteral("参数扫描"), QSize(920, 580)), windows_(windows), design_(design)
{
    // The controls must exist before they are laid out and connected. The handlers are then called
    // by hand, because setCurrentIndex emits nothing when the index is already the one asked for,
    // and the ranges, the second list and the headers still have to be filled.
    createControls();
    layOut();
    connectControls();
    parameter->setCurrentIndex(int(launcherParamIndex(&LauncherParams::capacitance)));
    // The figure's place is its entry's distance from the start of shotFigureTable.
    figure->setCurrentIndex(int(&shotFigure("exitVelocity") - shotFigureTable.data()));
    parameterChanged();
    parameter2Changed();
    figureChanged();
}

void ParameterSweepWindow::createControls()
{
    // Each entry's tooltip tells what it is.
    const auto addParams = [](QComboBox* box) {
        for (const LauncherParamInfo& info : launcherParamTable) {
            box->addItem(paramTitle(info));
            box->setItemData(box->count() - 1, paramDescription(info), Qt::ToolTipRole);
        }
    };
    parameter = new QComboBox(this);
    addParams(parameter);
    from = new QLineEdit(this);
    to = new QLineEdit(this);
    count = new QSpinBox(this);
    // A sweep needs at least two points; one axis may use the whole kMaxPoints.
    count->setRange(2, int(kMaxPoints));
    count->setValue(16);
    parameter2 = new QComboBox(this);
    // The data -1 marks none. parameterChanged rebuilds this list from scratch, leaving out the
    // first parameter.
    parameter2->addItem(QStringLiteral("（无）"), -1);
    from2 = new QLineEdit(this);
    to2 = new QLineEdit(this);
    count2 = new QSpinBox(this);
    // Only each axis is capped here; readAxes also checks the first axis and the grid's total.
    count2->setRange(2, kMaxMapCount);
    count2->setValue(16);
    figure = new QComboBox(this);
    for (std::size_t f = 0; f < shotFigureTable.size(); ++f) {
        figure->addItem(figureTitle(f));
        figure->setItemData(figure->count() - 1, figureDescription(f), Qt::ToolTipRole);
    }
    // The figures as the solve button computes them, with the design's step.
    model = modelBox(this, ModelKind::Scheme);
    start = new QPushButton(QStringLiteral("开始"), this);
    cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setEnabled(false);
    status = new QLabel(this);
    status->setWordWrap(true);
    // The table starts with three columns (parameter, figure, error); updateHeaders resets the
    // count once a second parameter is chosen.
    table = new QTableWidget(0, 3, this);
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setMinimumWidth(380);
    copy = new QPushButton(QStringLiteral("复制"), this);
    exportCsv = new QPushButton(QStringLiteral("导出 CSV…"), this);
    useValue = new QPushButton(QStringLiteral("使用此值"), this);
    useValue->setEnabled(false);
    // showFigureInPlot switches this stack between the line plot and the map, depending on how
    // many parameters are shown.
    plots_ = new QStackedWidget(this);
    plot = new SweepPlot(plots_);
    map = new SweepMap(plots_);
    plots_->addWidget(plot);
    plots_->addWidget(map);
    // Named as the members, for the tools that address controls by name.
    const std::pair<QWidget*, const char*> names[] = {
        {parameter, "parameter"}, {from, "from"},         {to, "to"},           {count, "count"},
        {parameter2, "parameter2"}, {from2, "from2"},     {to2, "to2"},         {count2, "count2"},
        {figure, "figure"},       {model, "model"},       {start, "start"},       {cancel, "cancel"},   {status, "status"},
        {table, "table"},         {copy, "copy"},         {exportCsv, "exportCsv"}, {useValue, "useValue"},
        {plot, "plot"},           {map, "map"},
    };
    for (const auto& [widget, name] : names)
        widget->setObjectName(QLatin1String(name));
    showFocusFrames(*this);
}

void ParameterSweepWindow::layOut()
{
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("参数："), parameter);
    form->addRow(QStringLiteral("起点："), from);
    form->addRow(QStringLiteral("终点："), to);
    form->addRow(QStringLiteral("点数："), count);
    form->addRow(QStringLiteral("第二参数："), parameter2);
    form->addRow(QStringLiteral("第二参数起点："), from2);
    form->addRow(QStringLiteral("第二参数终点："), to2);
    form->addRow(QStringLiteral("第二参数点数："), count2);
    form->addRow(QStringLiteral("结果："), figure);
    form->addRow(QStringLiteral("模型："), model);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start);
    buttons->addWidget(cancel);
    auto* tableButtons = new QHBoxLayout;
    tableButtons->addWidget(copy);
    tableButtons->addWidget(exportCsv);
    tableButtons->addWidget(useValue);
    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addLayout(buttons);
    left->addWidget(status);
    left->addWidget(table, 1);
    left->addLayout(tableButtons);
    // Everything sits in the ToolWindow's body: the fields, the buttons and the table on the left,
    // and the plot or map taking the spare width.
    auto* layout = new QHBoxLayout(body());
    layout->addLayout(left);
    layout->addWidget(plots_, 1);
}

void ParameterSweepWindow::connectControls()
{
    connect(start, &QPushButton::clicked, this, &ParameterSweepWindow::startClicked);
    connect(cancel, &QPushButton::clicked, this, &ParameterSweepWindow::cancelClicked);
    // The table actions can throw RuntimeError (useSelectedValue does with no row selected), so
    // they run inside windows_.guard, as the same actions in the context menu do.
    connect(copy, &QPushButton::clicked, this, [this] { windows_.guard([this] { copyTable(); }); });
    connect(exportCsv, &QPushButton::clicked, this, [this] { windows_.guard([this] { exportTable(); }); });
    connect(useValue, &QPushButton::clicked, this, [this] { windows_.guard([this] { useSelectedValue(); }); });
    connect(table, &QTableWidget::customContextMenuRequested, this, &ParameterSweepWindow::showTableMenu);
    connect(table, &QTableWidget::itemSelectionChanged, this,
            [this] { useValue->setEnabled(!table->selectedItems().isEmpty()); });
    connect(parameter, &QComboBox::currentIndexChanged, this, &ParameterSweepWindow::parameterChanged);
    connect(parameter2, &QComboBox::currentIndexChanged, this, &ParameterSweepWindow::parameter2Changed);
    connect(figure, &QComboBox::currentIndexChanged, this, &ParameterSweepWindow::figureChanged);
    // The plot's index is a place in the list given to setPoints, which leaves out points without
    // the figure; plotRows_ maps it back to a table row.
    plot->setOnPointClicked([this](std::size_t index) {
        if (index < plotRows_.size())
            selectRow(plotRows_[index]);
    });
    // The points arrive in grid order: a cell's place in it is its row.
    map->setOnPointClicked([this](std::size_t index) {
        if (index < points_.size())
            selectRow(index);
    });
}

ParameterSweepWindow::~ParameterSweepWindow()
{
    // The background run's callbacks capture this window, so the run is stopped before the
    // window's members go away.
    run_.stop();
}

void ParameterSweepWindow::selectRow(std::size_t row)
{
    table->selectRow(int(row));
    // item is null when the row does not exist, and then nothing is scrolled.
    if (QTableWidgetItem* item = table->item(int(row), 0))
        table->scrollToItem(item);
}

namespace {

// A range around the value the design holds (see rangeAround).
void setRangeAround(const DesignAccess& design, std::size_t param, QLineEdit& from, QLineEdit& to)
{
    const ValueRange range = rangeAround(design.texts(), param);
    from.setText(QString::fromStdString(formatNumber(range.low)));
    to.setText(QString::fromStdString(formatNumber(range.high)));
}

} // namespace

void ParameterSweepWindow::parameterChanged()
{
    const int first = parameter->currentIndex();
    setRangeAround(design_, std::size_t(first), *from, *to);
    // The second list offers every parameter but the first; a second that
    // has just become the first is none again.
    const int second = parameter2->currentData().toInt();
    {
        // Without the blocker, clear and each addItem would fire parameter2Changed again and again
        // while the list is half built.
        const QSignalBlocker quiet(parameter2);
        parameter2->clear();
        parameter2->addItem(QStringLiteral("（无）"), -1);
        for (std::size_t i = 0; i < launcherParamTable.size(); ++i) {
            if (int(i) != first) {
                parameter2->addItem(paramTitle(launcherParamTable[i]), int(i));
                parameter2->setItemData(parameter2->count() - 1, paramDescription(launcherParamTable[i]), Qt::ToolTipRole);
            }
        }
        // findData gives -1 when the old second parameter is the new first, which is left out of
        // the list; max turns that into 0, none. For example, with capacitance second, choosing
        // capacitance first leaves the second at none.
        parameter2->setCurrentIndex(std::max(0, parameter2->findData(second)));
    }
    // The signals were blocked, so the second's fields are disabled by hand only when the second
    // fell back to none; otherwise the same entry is chosen again and nothing changes.
    if (second == first)
        parameter2Changed();
    updateHeaders();
}

void ParameterSweepWindow::parameter2Changed()
{
    const int second = parameter2->currentData().toInt();
    const bool chosen = second >= 0;
    for (QWidget* field : {static_cast<QWidget*>(from2), static_cast<QWidget*>(to2), static_cast<QWidget*>(count2)})
        field->setEnabled(chosen);
    if (chosen)
        setRangeAround(design_, std::size_t(second), *from2, *to2);
    updateHeaders();
}

std::vector<std::size_t> ParameterSweepWindow::shownParams() const
{
    std::vector<std::size_t> params;
    // Once a sweep has run, the columns keep its parameters, so changing the boxes does not
    // relabel rows that were computed for other parameters.
    if (!axes_.empty()) {
        for (const SweepAxis& axis : axes_)
            params.push_back(axis.param);
        return params;
    }
    params.push_back(std::size_t(parameter->currentIndex()));
    if (const int second = parameter2->currentData().toInt(); second >= 0)
        params.push_back(std::size_t(second));
    return params;
}

void ParameterSweepWindow::updateHeaders()
{
    QStringList headers;
    for (std::size_t param : shownParams())
        headers << paramTitle(paramAt(param));
    // The last two columns are always the figure and the error; showFigureInRow writes into
    // columnCount() - 2 on that basis.
    headers << figureTitle(std::size_t(figure->currentIndex())) << QStringLiteral("错误");
    table->setColumnCount(int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
}

void ParameterSweepWindow::figureChanged()
{
    updateHeaders();
    showFigure();
    showStatus();
}

void ParameterSweepWindow::showFigure()
{
    for (std::size_t row = 0; row < points_.size(); ++row)
        showFigureInRow(row);
    showFigureInPlot();
}

void ParameterSweepWindow::showFigureInRow(std::size_t row)
{
    const std::size_t f = std::size_t(figure->currentIndex());
    const SweepPoint& point = points_[row];
    // pointDone creates every cell of a row, so the figure cell is there once the row exists.
    if (auto* item = table->item(int(row), table->columnCount() - 2))
        item->setText(f < point.figures.size() ? QString::fromStdString(point.figures[f]) : QString());
}

void ParameterSweepWindow::showFigureInPlot()
{
    const ShotFigureInfo& info = figureAt(*figure);
    const std::size_t f = std::size_t(figure->currentIndex());
    const std::vector<std::size_t> params = shownParams();
    // For two parameters the map gets one value per point, in points_ order, which is the grid
    // order. While the sweep runs, it has only the values done so far.
    if (params.size() == 2) {
        map->setFigure(figureTitle(f), info.better);
        std::vector<double> values;
        values.reserve(points_.size());
        for (const SweepPoint& point : points_)
            values.push_back(figureValue(point, f));
        map->setValues(values);
        plots_->setCurrentWidget(map);
        return;
    }
    plot->setAxes(paramTitle(paramAt(params.front())), figureTitle(f), info.better);
    std::vector<QPointF> points;
    plotRows_.clear();
    for (std::size_t row = 0; row < points_.size(); ++row) {
        const SweepPoint& point = points_[row];
        const double y = figureValue(point, f);
        // variedTexts.front() is the first axis' text. A point is drawn only when that text parses
        // and the figure is a number.
        const std::optional<double> x = tryParseNumber(point.variedTexts.front());
        if (x && !std::isnan(y)) {
            points.emplace_back(*x, y);
            plotRows_.push_back(row);
        }
    }
    plot->setPoints(std::move(points));
    plots_->setCurrentWidget(plot);
}

std::vector<SweepAxis> ParameterSweepWindow::readAxes() const
{
    std::vector<SweepAxis> axes;
    const double low = readNumber(*from, "起点");
    const double high = readNumber(*to, "终点");
    axes.push_back(sweepAxis(std::size_t(parameter->currentIndex()), low, high, std::size_t(count->value())));
    // The points as a person would type them, so that 使用此值 writes such texts.
    axes.back().shortTexts = true;
    // No second parameter means a single axis and no grid check.
    if (parameter2->currentData().toInt() < 0)
        return axes;
    const std::size_t second = std::size_t(parameter2->currentData().toInt());
    const double low2 = readNumber(*from2, "第二参数起点");
    const double high2 = readNumber(*to2, "第二参数终点");
    axes.push_back(sweepAxis(second, low2, high2, std::size_t(count2->value())));
    axes.back().shortTexts = true;
    const std::size_t total = axes[0].size() * axes[1].size();
    // The spin box allows the first axis up to kMaxPoints, so the grid is limited here instead.
    // For example, 30 × 40 = 1200 throws, while 25 × 40 = 1000 passes.
    if (axes[0].size() > std::size_t(kMaxMapCount) || total > kMaxPoints) {
        throw RuntimeError(ErrorKind::InvalidArgument,
                           "两个参数的扫描点数过多：每个参数最多 " + std::to_string(kMaxMapCount) + " 点，共最多 " +
                               std::to_string(kMaxPoints) + " 点（现为 " + std::to_string(total) + " 点）");
    }
    return axes;
}

void ParameterSweepWindow::startClicked()
{
    windows_.guard([this] {
        // readAxes runs first, so bad fields throw before the last sweep's table and points are
        // cleared.
        const std::vector<SweepAxis> axes = readAxes();

        // The main window's texts as they stand now.
        const ParamTexts base = design_.texts();
        const ModelChoice chosen = chosenModel(*model);

        // The axes and the model are kept with the results, so the headers, the status and 使用此值
        // refer to this sweep even if the boxes change later.
        axes_ = axes;
        sweptModel_ = chosen;
        points_.clear();
        table->setRowCount(0);
        updateHeaders();
        // The map's grid is set before any point arrives, so each value can take its cell as it
        // comes.
        if (axes.size() == 2) {
            map->setGrid(paramTitle(paramAt(axes[0].param)), axisValues(axes[0]), paramTitle(paramAt(axes[1].param)),
                         axisValues(axes[1]));
        }
        // With points_ empty, this clears the plot or the map of the last sweep.
        showFigure();
        total_ = sweepPointCount(axes);
        // total_ is the denominator of every progress text, for example "0/16" at the start.
        progress_ = QStringLiteral("0/%1").arg(total_);
        start->setEnabled(false);
        cancel->setEnabled(true);
        showStatus();

        const unsigned threads = defaultThreads();
        struct Swept {
            bool cancelled = false;
        };
        run_.start<Swept>(
            this,
            [this, base, axes, threads, chosen](const std::atomic<bool>* cancelled) {
                const SweepResult swept = runSweep(
                    base, axes, threads,
                    [this](std::size_t index, const SweepPoint& point) {
                        // Each point is posted back to the window's thread, where pointDone can
                        // touch the table and the plot.
                        run_.post(this, [this, index, point] { pointDone(index, point); });
                    },
                    {}, cancelled, chosen);
                // Only the cancel flag is carried back; the points themselves have already gone
                // through pointDone.
                return Swept{swept.cancelled};
            },
            [this](const std::shared_ptr<Swept>& swept, const std::shared_ptr<RuntimeError>& error) {
                // swept can be null (for example when an error came instead), and it then counts
                // as not cancelled.
                sweepFinished(swept && swept->cancelled, error);
            });
    });
}

void ParameterSweepWindow::cancelClicked()
{
    // Start stays disabled until sweepFinished, so a second sweep cannot begin while this one
    // winds down.
    run_.cancel();
    cancel->setEnabled(false);
}

void ParameterSweepWindow::pointDone(std::size_t index, const SweepPoint& point)
{
    // Rows are added in the order points arrive, so a row's place equals the point's place in
    // points_. The sweep's index only feeds the progress text.
    points_.push_back(point);
    const int row = table->rowCount();
    table->insertRow(row);
    int column = 0;
    for (const std::string& text : point.variedTexts)
        table->setItem(row, column++, new QTableWidgetItem(QString::fromStdString(text)));
    // The figure cell is left empty here and filled by showFigureInRow below, which is also what a
    // change of figure calls.
    table->setItem(row, column++, new QTableWidgetItem());
    auto* error = new QTableWidgetItem(point.error ? toQString(errorKindText(point.error->kind())) : QString());
    if (point.error)
        error->setToolTip(QString::fromStdString(point.error->message()));
    table->setItem(row, column, error);
    // For example, index 4 of a 16-point sweep reads "5/16".
    progress_ = QStringLiteral("%1/%2").arg(index + 1).arg(total_);
    showStatus();
    showFigureInRow(points_.size() - 1);
    // The whole plot is redrawn from points_ for each new point.
    showFigureInPlot();
}

void ParameterSweepWindow::sweepFinished(bool cancelled, const std::shared_ptr<RuntimeError>& error)
{
    start->setEnabled(true);
    cancel->setEnabled(false);
    // Every point done is a whole sweep, however a cancel came late; short
    // of that, a cancel is told as one, and an error as a stop.
    const std::size_t done = points_.size();
    // For example, 16 of 16 points reads "完成：16 点"; 7 of 16 after a cancel reads "已取消：完成 7/16 点".
    if (done == total_)
        progress_ = QStringLiteral("完成：%1 点").arg(done);
    else if (cancelled || !error)
        progress_ = QStringLiteral("已取消：完成 %1/%2 点").arg(done).arg(total_);
    else
        progress_ = QStringLiteral("已停止：完成 %1/%2 点").arg(done).arg(total_);
    showStatus();
    if (error)
        reportRunError(*error, *status);
}

void ParameterSweepWindow::showStatus()
{
    QString text = progress_;
    // The best point once the sweep has ended, of the figure chosen now.
    if (!running() && !points_.empty()) {
        const auto number = [](double value) { return QString::fromStdString(formatNumber(value)); };
        const auto add = [&text](const QString& name, const QString& where) { text += QStringLiteral("；") + name + where; };
        const auto point = [&](const QString& name, const std::optional<QPointF>& at) {
            if (at)
                add(name, QStringLiteral(" %1 → %2").arg(number(at->x()), number(at->y())));
        };
        const auto cell = [&](const QString& name, const std::optional<SweepMap::Cell>& at) {
            if (at)
                add(name, QStringLiteral(" %1, %2 → %3").arg(number(at->x), number(at->y), number(at->value)));
        };
        // A figure that improves neither way has no best point, so its highest and lowest are
        // given instead.
        const bool directed = figureAt(*figure).better != FigureBetter::Neither;
        // The branch follows axes_, the sweep whose points are shown, not the parameters chosen in
        // the boxes now.
        if (axes_.size() == 2 && directed) {
            cell(QStringLiteral("最佳点"), map->best());
        } else if (axes_.size() == 2) {
            cell(QStringLiteral("最大点"), map->highest());
            cell(QStringLiteral("最小点"), map->lowest());
        } else if (directed) {
            point(QStringLiteral("最佳点"), plot->best());
        } else {
            point(QStringLiteral("最大点"), plot->highest());
            point(QStringLiteral("最小点"), plot->lowest());
        }
        // The model named is the one the sweep ran with, kept in sweptModel_, not the one in the
        // box now.
        text += QStringLiteral("；") + modelStatus(sweptModel_);
    }
    status->setText(text);
}

QString ParameterSweepWindow::tableText(QChar separator) const
{
    // A comma separator means CSV and quotes each cell; any other separator (tab for copy) leaves
    // cells as they are.
    const bool csv = separator == QLatin1Char(',');
    const auto cell = [csv](const QString& text) { return csv ? csvCell(text) : text; };
    QString text;
    QStringList cells;
    for (int column = 0; column < table->columnCount(); ++column)
        cells << cell(table->horizontalHeaderItem(column)->text());
    text += cells.join(separator) + QLatin1Char('\n');
    for (int row = 0; row < table->rowCount(); ++row) {
        cells.clear();
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem* item = table->item(row, column);
            // A cell with no item becomes an empty field, so every line has as many fields as the
            // header.
            cells << cell(item ? item->text() : QString());
        }
        text += cells.join(separator) + QLatin1Char('\n');
    }
    return text;
}

void ParameterSweepWindow::copyTable()
{
    windows_.dialogs().setClipboardText(tableText(QLatin1Char('\t')));
}

void ParameterSweepWindow::exportTable()
{
    const QString path = windows_.dialogs().saveFile(this, QStringLiteral("导出扫描结果"), QStringLiteral("CSV 文件 (*.csv)"),
                                                     QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    // Before any sweep, the columns of the parameters chosen.
    std::vector<SweepAxis> axes = axes_;
    if (axes.empty()) {
        for (const std::size_t param : shownParams())
            axes.push_back(SweepAxis{param});
    }
    // The file is built from points_ with every figure, not from the table, which shows only the
    // chosen one.
    std::string text = sweepCsvHeader(axes);
    for (const SweepPoint& point : points_)
        text += sweepCsvRow(point);
    writeFileWhole(path, [&text](QIODevice& file) {
        // Writing counts as done only when every byte was written.
        return file.write(text.data(), qint64(text.size())) == qint64(text.size());
    });
}

void ParameterSweepWindow::useSelectedValue()
{
    const QList<QTableWidgetItem*> selected = table->selectedItems();
    // Selection is single and by rows, so the first selected item's row is the row chosen.
    const int row = selected.isEmpty() ? -1 : selected.front()->row();
    if (row < 0 || std::size_t(row) >= points_.size())
        throw RuntimeError(ErrorKind::InvalidArgument, "请先在表中选一行");
    const SweepPoint& point = points_[std::size_t(row)];
    ParamTexts texts = design_.texts();
    // Each swept axis' value goes into its own parameter, taken from axes_ of the last sweep, and
    // the other texts stay as the main window holds them.
    for (std::size_t k = 0; k < axes_.size() && k < point.variedTexts.size(); ++k)
        texts[axes_[k].param] = point.variedTexts[k];
    design_.setTexts(texts, QStringLiteral("使用此值"));
}

void ParameterSweepWindow::showTableMenu(const QPoint& at)
{
    QMenu menu(this);
    // The menu repeats the three table buttons with the same guarded actions.
    menu.addAction(copy->text(), this, [this] { windows_.guard([this] { copyTable(); }); });
    menu.addAction(exportCsv->text(), this, [this] { windows_.guard([this] { exportTable(); }); });
    QAction* use = menu.addAction(useValue->text(), this, [this] { windows_.guard([this] { useSelectedValue(); }); });
    // 使用此值 is enabled in the menu only when its button is, that is, when a row is selected.
    use->setEnabled(useValue->isEnabled());
    // The request's position is in the viewport's coordinates and is mapped to the screen for
    // exec.
    menu.exec(table->viewport()->mapToGlobal(at));
}

} // namespace quarvel::ui
