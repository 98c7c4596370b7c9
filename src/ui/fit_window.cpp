#include "ui/fit_window.h"

#include "studies/batch.h"
#include "studies/fit_report.h"
#include "core/launcher_params.h"
#include "core/rounding.h"
#include "platform/file_io.h"
#include "platform/number_text.h"
#include "ui/design_access.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/fonts.h"
#include "ui/model_box.h"
#include "ui/plot_kit.h"
#include "ui/quantities.h"
#include "ui/text.h"
#include "ui/window_keys.h"
#include "ui/window_registry.h"

#include <qcustomplot.h>

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quarvel::ui {

namespace {

// The preview shows at most this many of the file's first lines, read from
// at most this many of its first bytes.
constexpr int kPreviewLines = 12;
constexpr std::size_t kPreviewBytes = 16 * 1024;
// The preview's height, in lines; it scrolls to the rest.
constexpr int kPreviewRows = 4;
// The left column's width, in the window font's ideographs.
constexpr int kLeftColumnIdeographs = 27;
// The report's height, in lines: a fit of three parameters with its
// correlations and warnings fills it.
constexpr int kReportRows = 9;
// The pause after the current's scale is typed before the trace is read again, ms.
constexpr int kScaleTypingPause = 300;
// How often the running fit's time and shots are told, ms.
constexpr int kFitTick = 250;

// Lines of the report that ask to be read first.
const QColor kWarningColour(0xA0, 0x30, 0x00);
const QColor kGreyColour(0x90, 0x90, 0x90);

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

// The first lines of a file's content, each cut short.
QString firstLines(const std::string& content)
{
    QStringList lines;
    std::size_t at = 0;
    while (at < content.size() && lines.size() < kPreviewLines) {
        const std::size_t end = std::min(content.find('\n', at), content.size());
        const std::size_t lineEnd = end > at && content[end - 1] == '\r' ? end - 1 : end; // CRLF as one line end
        lines << text(escapeControls(content.substr(at, std::min<std::size_t>(lineEnd - at, 160))));
        at = end + 1;
    }
    return lines.join('\n');
}

QCustomPlot* currentPlot(QWidget* parent, const QString& quantity)
{
    auto* plot = new QCustomPlot(parent);
    plotkit::prepare(plot);
    plotkit::prepareAxis(plot->xAxis, plotkit::axisTitle(QStringLiteral("时间"), QStringLiteral("ms")));
    plotkit::prepareAxis(plot->yAxis, plotkit::axisTitle(quantity, QStringLiteral("kA")));
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        axis->setTickLabelFont(songFont(9, false));
        axis->setLabelFont(songFont(10.5, false));
    }
    // Room for tick labels of five characters, so that the two plots'
    // time axes stand one above the other.
    const QFontMetrics ticks(plot->yAxis->tickLabelFont());
    const QFontMetrics title(plot->yAxis->labelFont());
    plot->axisRect()->setMinimumMargins(
        QMargins(ticks.horizontalAdvance(QStringLiteral("-000.0")) + title.height() + 16, 8, 16, 8));
    return plot;
}

// A parameter as the window names it: its label without the unit ("初始电阻").
std::string windowName(std::size_t param)
{
    return std::string(splitUnit(launcherParamTable[param].label).base);
}

// The place of the sample nearest to t (s), or none for an empty trace.
std::optional<std::size_t> nearestSample(const std::vector<double>& times, double t)
{
    if (times.empty())
        return std::nullopt;
    const auto after = std::lower_bound(times.begin(), times.end(), t);
    if (after == times.begin())
        return 0;
    if (after == times.end())
        return times.size() - 1;
    const auto before = after - 1;
    return std::size_t((t - *before <= *after - t ? before : after) - times.begin());
}

} // namespace

TraceFitWindow::TraceFitWindow(WindowRegistry& windows, QWidget& owner, DesignAccess& design)
    : ToolWindow(windows, owner, QStringLiteral("TraceFitWindow"), QStringLiteral("拟合实测波形"), QSize(1180, 640)), windows_(windows), design_(design)
{
    const QFontMetrics metrics(font());

    openTrace = new QPushButton(QStringLiteral("打开波形…"), this);
    traceName = new QLabel(QStringLiteral("（未打开波形）"), this);
    // A long name is cut at the column's edge (its path is the tool tip)
    // rather than widening the column.
    traceName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    traceInfo = new QLabel(this);
    traceInfo->setWordWrap(true);
    traceInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    traceInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    traceInfo->setMinimumHeight(2 * metrics.lineSpacing() + 4);
    preview = new QPlainTextEdit(this);
    preview->setReadOnly(true);
    preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    preview->setFixedHeight(kPreviewRows * metrics.lineSpacing() + 2 * preview->frameWidth() +
                            2 * int(preview->document()->documentMargin()) + 2);
    timeColumn = new QSpinBox(this);
    timeColumn->setRange(1, int(kMaxTraceColumn));
    timeColumn->setValue(1);
    currentColumn = new QSpinBox(this);
    currentColumn->setRange(1, int(kMaxTraceColumn));
    currentColumn->setValue(2);
    timeUnit = new QComboBox(this);
    timeUnit->addItem(QStringLiteral("按文件"), QString()); // the unit the file names, else s
    for (const char* unit : {"s", "ms", "us"})
        timeUnit->addItem(toQString(unitSymbol(unit)), QString::fromLatin1(unit));
    currentScale = new QLineEdit(QStringLiteral("1"), this);
    velocity = new QLineEdit(this);
    velocity->setPlaceholderText(QStringLiteral("未测（电感梯度无法确定）"));
    // The reading's baseline, fitted as an unknown; and a Rogowski coil's
    // integrator, whose droop the model's current is given before comparing.
    baseline = new QComboBox(this);
    baseline->addItem(QStringLiteral("常数（零点偏移）"), int(FitBaseline::Constant));
    baseline->addItem(QStringLiteral("常数加线性漂移"), int(FitBaseline::Linear));
    baseline->addItem(QStringLiteral("不拟合"), int(FitBaseline::None));
    droop = new QLineEdit(this);
    droop->setPlaceholderText(QStringLiteral("无（分流器或已补偿）"));
    parameters = new QListWidget(this);
    for (std::size_t i = 0; i < launcherParamTable.size(); ++i) {
        const LauncherParamInfo& info = launcherParamTable[i];
        if (info.field == &LauncherParams::timeStep)
            continue;
        auto* item = new QListWidgetItem(paramTitle(info), parameters);
        item->setToolTip(paramDescription(info));
        item->setData(Qt::UserRole, int(i));
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        const bool byDefault =
            info.field == &LauncherParams::initialResistance || info.field == &LauncherParams::capacitorEsr;
        item->setCheckState(byDefault ? Qt::Checked : Qt::Unchecked);
    }
    // A height of its own, so that nothing in the column moves when the
    // window's room changes (a result appearing beside it).
    parameters->setFixedHeight(9 * metrics.lineSpacing());
    // A fit runs hundreds of shots: the continuous model is faster at them,
    // and what it fits is the circuit, not the time step's error.
    model = modelBox(this, ModelKind::Continuous);
    start = new QPushButton(QStringLiteral("开始拟合"), this);
    cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setEnabled(false);
    busy = new QProgressBar(this);
    busy->setRange(0, 1);
    busy->setValue(0);
    busy->setTextVisible(false);
    busy->setFixedHeight(metrics.height());
    // Its place stays when it goes, so that nothing below it moves.
    QSizePolicy keepPlace = busy->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    busy->setSizePolicy(keepPlace);
    busy->hide();
    status = new QLabel(this);
    status->setWordWrap(true);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status->setMinimumHeight(3 * metrics.lineSpacing() + 4);

    plot = currentPlot(this, QStringLiteral("电流"));
    plot->addGraph();
    plot->graph(0)->setName(QStringLiteral("实测"));
    plot->graph(0)->setPen(QPen(plotkit::seriesColours()[0], 1.0));
    plot->addGraph();
    plot->graph(1)->setName(QStringLiteral("拟合模型"));
    plot->graph(1)->setPen(QPen(plotkit::seriesColours()[1], 2.0));
    // The samples over the scope's range, drawn but left out of the fit.
    plot->addGraph();
    plot->graph(2)->setName(QStringLiteral("削顶（不参与拟合）"));
    plot->graph(2)->setLineStyle(QCPGraph::lsNone);
    plot->graph(2)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, plotkit::seriesColours()[4], 6));
    plot->graph(2)->removeFromLegend();
    plot->legend->setVisible(true);
    plot->legend->setFont(songFont(9, false));
    plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    plot->setMinimumSize(420, 200);
    residual = currentPlot(this, QStringLiteral("残差"));
    residual->addGraph();
    residual->graph(0)->setPen(QPen(plotkit::seriesColours()[2], 1.0));
    residual->setMinimumSize(420, 120);

    report = new QListWidget(this);
    report->setWordWrap(true);
    report->setSelectionMode(QAbstractItemView::ExtendedSelection);
    report->setFixedHeight(kReportRows * metrics.lineSpacing() + 2 * report->frameWidth() + 4);
    report->setContextMenuPolicy(Qt::ActionsContextMenu);
    copyReportAction = new QAction(QStringLiteral("复制报告"), report);
    copyReportAction->setEnabled(false);
    report->addAction(copyReportAction);
    copyReport = new QPushButton(QStringLiteral("复制报告"), this);
    copyReport->setEnabled(false);
    useFit = new QPushButton(QStringLiteral("使用拟合值"), this);
    useFit->setEnabled(false);

    // Named as the members, for the tools that address controls by name.
    openTrace->setObjectName(QStringLiteral("openTrace"));
    traceName->setObjectName(QStringLiteral("traceName"));
    traceInfo->setObjectName(QStringLiteral("traceInfo"));
    preview->setObjectName(QStringLiteral("preview"));
    timeColumn->setObjectName(QStringLiteral("timeColumn"));
    currentColumn->setObjectName(QStringLiteral("currentColumn"));
    timeUnit->setObjectName(QStringLiteral("timeUnit"));
    currentScale->setObjectName(QStringLiteral("currentScale"));
    velocity->setObjectName(QStringLiteral("velocity"));
    baseline->setObjectName(QStringLiteral("baseline"));
    droop->setObjectName(QStringLiteral("droop"));
    model->setObjectName(QStringLiteral("model"));
    parameters->setObjectName(QStringLiteral("parameters"));
    start->setObjectName(QStringLiteral("start"));
    cancel->setObjectName(QStringLiteral("cancel"));
    busy->setObjectName(QStringLiteral("busy"));
    status->setObjectName(QStringLiteral("status"));
    plot->setObjectName(QStringLiteral("plot"));
    residual->setObjectName(QStringLiteral("residual"));
    report->setObjectName(QStringLiteral("report"));
    copyReport->setObjectName(QStringLiteral("copyReport"));
    copyReportAction->setObjectName(QStringLiteral("copyReportAction"));
    useFit->setObjectName(QStringLiteral("useFit"));
    showFocusFrames(*this);

    // The left column: the trace, how to read it, and what to fit. Its width
    // is fixed, and every text in it that changes has its lines reserved, so
    // that nothing moves when a trace is read or a fit runs and ends (only an
    // error too long for its lines takes more, from the parameters' list).
    auto* file = new QHBoxLayout;
    file->addWidget(openTrace);
    file->addWidget(traceName, 1);
    auto* columns = new QHBoxLayout;
    columns->addWidget(timeColumn, 1);
    columns->addWidget(new QLabel(QStringLiteral("电流列："), this));
    columns->addWidget(currentColumn, 1);
    // Rows for how the trace is read and how the fit runs; options join here.
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(QStringLiteral("时间列："), columns);
    form->addRow(QStringLiteral("时间单位："), timeUnit);
    form->addRow(QStringLiteral("电流系数 (A/单位)："), currentScale);
    form->addRow(QStringLiteral("实测出口速度 (m/s)："), velocity);
    form->addRow(QStringLiteral("基线："), baseline);
    form->addRow(QStringLiteral("罗氏线圈时间常数 (ms)："), droop);
    form->addRow(QStringLiteral("模型："), model);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start);
    buttons->addWidget(cancel);
    buttons->addWidget(busy, 1);
    auto* leftColumn = new QWidget(this);
    leftColumn->setFixedWidth(kLeftColumnIdeographs * metrics.horizontalAdvance(QChar(0x6CE2)));
    auto* left = new QVBoxLayout(leftColumn);
    left->setContentsMargins(0, 0, 0, 0);
    left->addLayout(file);
    left->addWidget(traceInfo);
    left->addWidget(new QLabel(QStringLiteral("文件的前几行："), this));
    left->addWidget(preview);
    left->addLayout(form);
    left->addWidget(new QLabel(QStringLiteral("拟合的参数（以主窗口的值为初值）："), this));
    left->addWidget(parameters);
    left->addLayout(buttons);
    left->addWidget(status);
    left->addStretch(1);

    // The right column: the plots, and the report under them.
    auto* reportButtons = new QVBoxLayout;
    reportButtons->addWidget(copyReport);
    reportButtons->addWidget(useFit);
    reportButtons->addStretch(1);
    auto* reportRow = new QHBoxLayout;
    reportRow->addWidget(report, 1);
    reportRow->addLayout(reportButtons);
    auto* right = new QVBoxLayout;
    right->addWidget(plot, 3);
    right->addWidget(residual, 2);
    right->addWidget(new QLabel(QStringLiteral("拟合报告："), this));
    right->addLayout(reportRow);
    auto* layout = new QHBoxLayout(body());
    layout->addWidget(leftColumn);
    layout->addLayout(right, 1);
    // The plots zoom and pan as the analysis view's, their time axes
    // together; a double click shows the whole trace again.
    plotkit::enableZoom(plot, {plot->xAxis}, {plot->yAxis}, [this] { rescalePlots(); });
    plotkit::enableZoom(residual, {residual->xAxis}, {residual->yAxis}, [this] { rescalePlots(); });
    const auto follow = [](QCustomPlot* from, QCustomPlot* to) {
        connect(from->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), to, [to](const QCPRange& range) {
            if (to->xAxis->range() != range) {
                to->xAxis->setRange(range);
                to->replot(QCustomPlot::rpQueuedReplot);
            }
        });
    };
    follow(plot, residual);
    follow(residual, plot);
    // Each plot's readout tells the values at the mouse's time; the other
    // plot's follows it there.
    plotReadout_ = new plotkit::Readout(plot, [this](double x) { return readoutAt(x, false); });
    residualReadout_ = new plotkit::Readout(residual, [this](double x) { return readoutAt(x, true); });
    for (QCustomPlot* each : {plot, residual}) {
        connect(each, &QCustomPlot::mouseMove, this, [this, each](QMouseEvent* event) {
            if (each->axisRect()->rect().contains(event->position().toPoint()))
                moveReadouts(each->xAxis->pixelToCoord(event->position().x()));
            else
                moveReadouts(qQNaN());
        });
        each->installEventFilter(this);
    }

    scaleEdited_ = new QTimer(this);
    scaleEdited_->setSingleShot(true);
    scaleEdited_->setInterval(kScaleTypingPause);
    fitTicker_ = new QTimer(this);
    fitTicker_->setInterval(kFitTick);
    fitShots_ = std::make_shared<std::atomic<std::size_t>>(0);

    connect(openTrace, &QPushButton::clicked, this, &TraceFitWindow::openTraceClicked);
    connect(start, &QPushButton::clicked, this, &TraceFitWindow::startClicked);
    connect(cancel, &QPushButton::clicked, this, &TraceFitWindow::cancelClicked);
    connect(useFit, &QPushButton::clicked, this, &TraceFitWindow::useFitClicked);
    connect(copyReport, &QPushButton::clicked, this, &TraceFitWindow::copyReportClicked);
    connect(copyReportAction, &QAction::triggered, this, &TraceFitWindow::copyReportClicked);
    // A change to how the trace is read reads it again, and draws it.
    connect(timeColumn, &QSpinBox::valueChanged, this, &TraceFitWindow::readTrace);
    connect(currentColumn, &QSpinBox::valueChanged, this, &TraceFitWindow::readTrace);
    connect(timeUnit, &QComboBox::currentIndexChanged, this, &TraceFitWindow::readTrace);
    connect(currentScale, &QLineEdit::textChanged, scaleEdited_, qOverload<>(&QTimer::start));
    connect(currentScale, &QLineEdit::editingFinished, this, [this] {
        if (scaleEdited_->isActive()) {
            scaleEdited_->stop();
            readTrace();
        }
    });
    connect(scaleEdited_, &QTimer::timeout, this, &TraceFitWindow::readTrace);
    connect(fitTicker_, &QTimer::timeout, this, &TraceFitWindow::showFitProgress);
}

TraceFitWindow::~TraceFitWindow()
{
    run_.stop();
    read_.stop();
}

bool TraceFitWindow::reading() const
{
    return read_.running() || readAgain_ || scaleEdited_->isActive();
}

void TraceFitWindow::openTraceClicked()
{
    windows_.guard([this] {
        const QString path = windows_.dialogs().openFile(
            this, QStringLiteral("打开实测波形"), QStringLiteral("波形 (*.csv *.txt *.dat);;所有文件 (*)"));
        if (!path.isEmpty())
            loadTrace(path);
    });
}

void TraceFitWindow::loadTrace(const QString& path)
{
    tracePath_ = path.toStdString();
    traceName->setText(QFileInfo(path).fileName());
    traceName->setToolTip(path);
    preview->clear();
    readTrace();
}

TraceColumns TraceFitWindow::readColumns() const
{
    TraceColumns columns;
    columns.timeColumn = std::size_t(timeColumn->value());
    columns.currentColumn = std::size_t(currentColumn->value());
    if (const auto problem = traceColumnsProblem(columns))
        throw RuntimeError(ErrorKind::InvalidArgument, *problem);
    columns.secondsPerTimeUnit = secondsPerTimeUnit(timeUnit->currentData().toString().toStdString());
    columns.amperesPerUnit = readNumber(*currentScale, "电流系数");
    if (!(columns.amperesPerUnit != 0.0))
        throw RuntimeError(ErrorKind::InvalidArgument, "电流系数不能为 0");
    return columns;
}

void TraceFitWindow::readTrace()
{
    if (tracePath_.empty())
        return;
    scaleEdited_->stop();
    // The trace read now is no longer the one a running fit was given, nor
    // the one the last result belongs to.
    ++traceGeneration_;
    if (run_.running()) {
        run_.cancel();
        fitTicker_->stop();
        busy->hide();
    }
    clearFit();
    if (read_.running()) {
        // The older read cannot stop halfway; its trace is dropped when it
        // comes, and this one is read then.
        readAgain_ = true;
        read_.cancel();
        return;
    }
    readAgain_ = false;
    TraceColumns columns;
    try {
        columns = readColumns();
    } catch (const RuntimeError& error) {
        traceUnreadable(error);
        if (std::exchange(startAfterRead_, false)) {
            cancel->setEnabled(false);
            windows_.guard([&error] { throw error; });
        }
        return;
    }
    status->setText(QStringLiteral("读取波形中…"));
    status->setStyleSheet(QString());
    read_.start<LoadedTrace>(
        this,
        [path = tracePath_, columns](const std::atomic<bool>* cancelled) {
            LoadedTrace loaded;
            loaded.path = path;
            loaded.columns = columns;
            // The file's own failures (missing, a folder, unreadable) end the read here.
            loaded.preview = firstLines(traceText(readRegularFile(path, kPreviewBytes, "波形文件")));
            if (*cancelled) {
                loaded.cancelled = true;
                return loaded;
            }
            try {
                loaded.trace = readTraceFile(path, columns);
            } catch (const RuntimeError& error) {
                loaded.traceError = std::make_shared<RuntimeError>(error);
            }
            loaded.cancelled = *cancelled;
            return loaded;
        },
        [this](std::shared_ptr<LoadedTrace> loaded, std::shared_ptr<RuntimeError> error) {
            traceRead(std::move(loaded), std::move(error));
        });
}

void TraceFitWindow::traceRead(std::shared_ptr<LoadedTrace> loaded, std::shared_ptr<RuntimeError> error)
{
    if (readAgain_ || (loaded && loaded->path != tracePath_)) {
        // Superseded: the controls or the file changed while it was read.
        readAgain_ = false;
        readTrace();
        return;
    }
    const bool startNow = std::exchange(startAfterRead_, false);
    if (startNow)
        cancel->setEnabled(false); // until the fit starts
    if (error) {
        preview->clear();
        traceUnreadable(*error);
        windows_.guard([&error] { throw *error; });
        return;
    }
    preview->setPlainText(loaded->preview);
    if (!loaded->trace) {
        traceUnreadable(*loaded->traceError);
        // The fit asked for cannot start: why, as a start now would tell.
        if (startNow)
            windows_.guard([&loaded] { throw *loaded->traceError; });
        return;
    }
    trace_ = std::move(*loaded->trace);
    traceError_.reset();
    status->setText(QString());
    status->setStyleSheet(QString());
    drawTrace();
    if (startNow)
        startClicked();
}

void TraceFitWindow::traceUnreadable(const RuntimeError& error)
{
    trace_ = Trace{};
    traceError_ = std::make_shared<RuntimeError>(error);
    status->setText(QStringLiteral("无法读取波形：") + text(error.message()));
    status->setStyleSheet(QStringLiteral("color: #a03000"));
    drawTrace();
}

void TraceFitWindow::drawTrace()
{
    QVector<double> t, measured, clippedT, clippedI;
    t.reserve(qsizetype(trace_.t.size()));
    measured.reserve(qsizetype(trace_.t.size()));
    for (std::size_t i = 0; i < trace_.t.size(); ++i) {
        t << trace_.t[i] * 1e3;
        measured << trace_.I[i] * 1e-3;
        if (i < trace_.clipped.size() && trace_.clipped[i]) {
            clippedT << t.back();
            clippedI << measured.back();
        }
    }
    plot->graph(0)->setData(t, measured, true);
    plot->graph(2)->setData(clippedT, clippedI, true);
    if (clippedT.isEmpty())
        plot->graph(2)->removeFromLegend();
    else
        plot->graph(2)->addToLegend();
    if (trace_.t.empty()) {
        traceInfo->clear();
    } else {
        const auto [low, high] = std::minmax_element(trace_.I.begin(), trace_.I.end());
        // What the reader found (samples, layout, unit, clipped samples),
        // then the ranges, each range and its unit on one line (no-break spaces).
        QStringList info;
        for (const std::string& line : traceSummary(trace_))
            info << text(line);
        info << QStringLiteral("时间 %1\u00A0–\u00A0%2\u00A0ms，电流 %3\u00A0–\u00A0%4\u00A0kA")
                    .arg(plotkit::readoutNumber(t.front()), plotkit::readoutNumber(t.back()),
                         plotkit::readoutNumber(*low * 1e-3), plotkit::readoutNumber(*high * 1e-3));
        traceInfo->setText(info.join('\n'));
    }
    rescalePlots();
}

void TraceFitWindow::rescalePlots()
{
    plot->rescaleAxes();
    residual->rescaleAxes();
    residual->xAxis->setRange(plot->xAxis->range());
    plot->replot();
    residual->replot();
}

void TraceFitWindow::clearFit()
{
    result_.reset();
    report->clear();
    copyReport->setEnabled(false);
    copyReportAction->setEnabled(false);
    useFit->setEnabled(false);
    plot->graph(1)->data()->clear();
    residual->graph(0)->data()->clear();
    greyFit(false);
    plot->replot();
    residual->replot();
}

void TraceFitWindow::greyFit(bool grey)
{
    for (int row = 0; row < report->count(); ++row) {
        QListWidgetItem* item = report->item(row);
        item->setForeground(grey ? QBrush(kGreyColour) : item->data(Qt::UserRole).value<QBrush>());
    }
    plot->graph(1)->setPen(QPen(grey ? kGreyColour : plotkit::seriesColours()[1], 2.0));
    residual->graph(0)->setPen(QPen(grey ? kGreyColour : plotkit::seriesColours()[2], 1.0));
    plot->replot();
    residual->replot();
}

FitSettings TraceFitWindow::readSettings() const
{
    FitSettings settings;
    settings.start = design_.texts();
    for (int row = 0; row < parameters->count(); ++row) {
        const QListWidgetItem* item = parameters->item(row);
        if (item->checkState() == Qt::Checked)
            settings.fitted.push_back(std::size_t(item->data(Qt::UserRole).toInt()));
    }
    if (settings.fitted.empty())
        throw RuntimeError(ErrorKind::InvalidArgument, "请至少选一个要拟合的参数");
    if (!velocity->text().trimmed().isEmpty())
        settings.velocity = readNumber(*velocity, "实测出口速度");
    settings.baseline = FitBaseline(baseline->currentData().toInt());
    if (!droop->text().trimmed().isEmpty())
        settings.rogowskiDroop = readNumber(*droop, "罗氏线圈时间常数") * 1e-3;
    settings.model = chosenModel(*model);
    settings.threads = defaultThreads();
    return settings;
}

void TraceFitWindow::startClicked()
{
    windows_.guard([this] {
        if (tracePath_.empty())
            throw RuntimeError(ErrorKind::InvalidArgument, "请先打开实测波形");
        readColumns(); // the same column twice, a scale of 0, are told first
        if (reading()) {
            // Started the moment the trace as the controls say is read.
            startAfterRead_ = true;
            status->setText(QStringLiteral("读取波形中…，读完即开始拟合"));
            cancel->setEnabled(true);
            return;
        }
        if (traceError_)
            throw *traceError_;
        const FitSettings settings = readSettings();
        // The last result stands greyed until this one comes.
        result_.reset();
        useFit->setEnabled(false);
        greyFit(true);
        fitSettings_ = settings;
        fitShots_->store(0);
        fitClock_.start();
        busy->setRange(0, 0);
        busy->show();
        fitTicker_->start();
        showFitProgress();
        start->setEnabled(false);
        cancel->setEnabled(true);
        const std::uint64_t fitOf = traceGeneration_;
        // Where the fit's progress goes once fitTrace tells it: the shots run
        // so far, stored into *fitShots_ from the fit's threads; the ticker
        // shows them on the bar. Until then the bar is busy and the time told.
        run_.start<FitResult>(
            this,
            [settings, trace = trace_](const std::atomic<bool>* cancelled) { return fitTrace(trace, settings, cancelled); },
            [this, fitOf](std::shared_ptr<FitResult> result, std::shared_ptr<RuntimeError> error) {
                fitFinished(fitOf, std::move(result), std::move(error));
            });
    });
}

void TraceFitWindow::showFitProgress()
{
    const QString elapsed = elapsedSecondsText(fitClock_.elapsed());
    const std::size_t shots = fitShots_->load();
    QString line = QStringLiteral("拟合中…（%1 个数据点），已用 %2 秒").arg(trace_.t.size()).arg(elapsed);
    if (shots > 0) {
        const int budget = int(FitSettings::kDefaultFitBudget);
        busy->setRange(0, budget);
        busy->setValue(int(std::min<std::size_t>(shots, std::size_t(budget))));
        line += QStringLiteral("，已发射 %1 次").arg(shots);
    }
    status->setText(line);
    status->setStyleSheet(QString());
}

void TraceFitWindow::cancelClicked()
{
    windows_.guard([this] {
        if (startAfterRead_) {
            startAfterRead_ = false;
            status->setText(QStringLiteral("已取消"));
        }
        run_.cancel();
        cancel->setEnabled(false);
    });
}

void TraceFitWindow::fitFinished(std::uint64_t fitOf, std::shared_ptr<FitResult> result,
                                 std::shared_ptr<RuntimeError> error)
{
    fitTicker_->stop();
    busy->hide();
    busy->setRange(0, 1);
    start->setEnabled(true);
    cancel->setEnabled(false);
    const bool superseded = fitOf != traceGeneration_;
    if (error) {
        greyFit(false);
        if (!superseded)
            reportRunError(*error, *status);
        return;
    }
    if (superseded)
        return; // a trace read since has its own status
    if (result->cancelled) {
        status->setText(QStringLiteral("已取消"));
        return;
    }
    result_ = *result;
    status->setText(QStringLiteral("拟合完成，用时 %1 秒，").arg(elapsedSecondsText(fitClock_.elapsed())) +
                    text(searchStatusText(result->search, fitSettings_->budget)) + QStringLiteral("；") +
                    modelStatus(fitSettings_->model));
    showFit();
}

void TraceFitWindow::showFit()
{
    const FitResult& fit = *result_;
    const FitReportWording wording{windowName, "请在“实测出口速度”中填写测速器测得的出口速度",
                                   "使用拟合值时保留初值"};
    report->clear();
    bool anyAdopted = false;
    for (const FittedParam& fitted : fit.params)
        anyAdopted = anyAdopted || fitted.adopted;
    for (const FitReportLine& line : fitReport(fit, *fitSettings_, wording)) {
        auto* item = new QListWidgetItem(text(line.text), report);
        const bool notable =
            line.kind != FitReportLine::Kind::Value;
        const QBrush colour = notable ? QBrush(kWarningColour) : report->palette().text();
        // Its own colour, to come back to after a greyed run.
        item->setData(Qt::UserRole, colour);
        item->setForeground(colour);
    }
    copyReport->setEnabled(true);
    copyReportAction->setEnabled(true);
    greyFit(false);

    QVector<double> t, model, misfit;
    for (std::size_t i = 0; i < trace_.t.size(); ++i) {
        t << trace_.t[i] * 1e3;
        model << fit.modelCurrents[i] * 1e-3;
        misfit << (fit.modelCurrents[i] - trace_.I[i]) * 1e-3;
    }
    plot->graph(1)->setData(t, model, true);
    residual->graph(0)->setData(t, misfit, true);
    rescalePlots();
    useFit->setEnabled(anyAdopted);
}

QString TraceFitWindow::reportText() const
{
    QString all;
    for (int row = 0; row < report->count(); ++row)
        all += report->item(row)->text() + QLatin1Char('\n');
    return all;
}

void TraceFitWindow::copyReportClicked()
{
    windows_.guard([this] {
        if (report->count() == 0)
            throw RuntimeError(ErrorKind::InvalidArgument, "还没有拟合结果");
        windows_.dialogs().setClipboardText(reportText());
    });
}

QString TraceFitWindow::readoutAt(double tMs, bool ofResidual) const
{
    QString text = QStringLiteral("t = ") + plotkit::readoutNumber(tMs) + QStringLiteral(" ms");
    const std::optional<std::size_t> at = nearestSample(trace_.t, tMs * 1e-3);
    const auto value = [](double amperes) { return plotkit::readoutNumber(amperes * 1e-3) + QStringLiteral(" kA"); };
    const bool fitted = result_ && result_->modelCurrents.size() == trace_.t.size();
    if (!ofResidual) {
        text += QStringLiteral("\n实测：") + (at ? value(trace_.I[*at]) : QStringLiteral("—"));
        if (fitted)
            text += QStringLiteral("\n拟合模型：") + value(result_->modelCurrents[*at]);
    } else {
        text += QStringLiteral("\n残差：") +
                (at && fitted ? value(result_->modelCurrents[*at] - trace_.I[*at]) : QStringLiteral("—"));
    }
    return text;
}

void TraceFitWindow::moveReadouts(double tMs)
{
    plotReadout_->moveTo(tMs);
    residualReadout_->moveTo(tMs);
}

QString TraceFitWindow::readoutText() const
{
    return plotReadout_->text();
}

QString TraceFitWindow::residualReadoutText() const
{
    return residualReadout_->text();
}

bool TraceFitWindow::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == plot || watched == residual) && event->type() == QEvent::Leave) {
        plotReadout_->hide();
        residualReadout_->hide();
    }
    return QWidget::eventFilter(watched, event);
}

void TraceFitWindow::useFitClicked()
{
    windows_.guard([this] {
        if (!result_)
            throw RuntimeError(ErrorKind::InvalidArgument, "还没有拟合结果");
        // Each value to its uncertainty: the digits beyond it say nothing.
        ParamTexts texts = design_.texts();
        for (const FittedParam& fitted : result_->params) {
            if (fitted.adopted)
                texts[fitted.param] = textWithinUncertainty(fitted.value, fitted.sigma);
        }
        design_.setTexts(texts, QStringLiteral("使用拟合值"));
    });
}

} // namespace quarvel::ui
