#include "ui/fit_window.h"

#include "core/launcher_params.h"
#include "platform/file_io.h"
#include "platform/number_text.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/fonts.h"
#include "ui/main_window.h"
#include "ui/plot_kit.h"
#include "ui/text.h"
#include "ui/window_keys.h"
#include "ui/window_registry.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace quarvel::ui {

namespace {

// The preview shows at most this many of the file's first lines.
constexpr int kPreviewLines = 12;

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
        lines << text(escapeControls(content.substr(at, std::min<std::size_t>(end - at, 160))));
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
    return plot;
}

} // namespace

TraceFitWindow::TraceFitWindow(WindowRegistry& windows, QWidget& owner)
    : QWidget(&owner, Qt::Window), windows_(windows)
{
    setObjectName(QStringLiteral("TraceFitWindow"));
    setWindowTitle(QStringLiteral("拟合实测波形"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(songFont(10.5, false));

    openTrace = new QPushButton(QStringLiteral("打开波形…"), this);
    traceName = new QLabel(QStringLiteral("（未打开波形）"), this);
    traceName->setWordWrap(true);
    preview = new QPlainTextEdit(this);
    preview->setReadOnly(true);
    preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    preview->setMaximumHeight(150);
    timeColumn = new QSpinBox(this);
    timeColumn->setRange(1, 1000);
    timeColumn->setValue(1);
    currentColumn = new QSpinBox(this);
    currentColumn->setRange(1, 1000);
    currentColumn->setValue(2);
    timeUnit = new QComboBox(this);
    for (const char* unit : {"s", "ms", "us"})
        timeUnit->addItem(QString::fromLatin1(unit), QString::fromLatin1(unit));
    currentScale = new QLineEdit(QStringLiteral("1"), this);
    velocity = new QLineEdit(this);
    velocity->setPlaceholderText(QStringLiteral("未测（电感梯度无法确定）"));
    parameters = new QListWidget(this);
    for (std::size_t i = 0; i < launcherParamTable.size(); ++i) {
        const LauncherParamInfo& info = launcherParamTable[i];
        if (info.field == &LauncherParams::timeStep)
            continue;
        auto* item = new QListWidgetItem(toQString(info.label), parameters);
        item->setData(Qt::UserRole, int(i));
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        const bool byDefault =
            info.field == &LauncherParams::initialResistance || info.field == &LauncherParams::capacitorEsr;
        item->setCheckState(byDefault ? Qt::Checked : Qt::Unchecked);
    }
    start = new QPushButton(QStringLiteral("开始拟合"), this);
    cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setEnabled(false);
    status = new QLabel(this);
    status->setWordWrap(true);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    plot = currentPlot(this, QStringLiteral("电流"));
    plot->addGraph();
    plot->graph(0)->setName(QStringLiteral("实测"));
    plot->graph(0)->setPen(QPen(plotkit::seriesColours()[0], 1.0));
    plot->addGraph();
    plot->graph(1)->setName(QStringLiteral("拟合模型"));
    plot->graph(1)->setPen(QPen(plotkit::seriesColours()[1], 2.0));
    plot->legend->setVisible(true);
    plot->setMinimumSize(480, 300);
    residual = currentPlot(this, QStringLiteral("残差"));
    residual->addGraph();
    residual->graph(0)->setPen(QPen(plotkit::seriesColours()[2], 1.0));
    residual->setMinimumSize(480, 160);
    useFit = new QPushButton(QStringLiteral("使用拟合值"), this);
    useFit->setEnabled(false);

    // Named as the members, for the tools that address controls by name.
    openTrace->setObjectName(QStringLiteral("openTrace"));
    traceName->setObjectName(QStringLiteral("traceName"));
    preview->setObjectName(QStringLiteral("preview"));
    timeColumn->setObjectName(QStringLiteral("timeColumn"));
    currentColumn->setObjectName(QStringLiteral("currentColumn"));
    timeUnit->setObjectName(QStringLiteral("timeUnit"));
    currentScale->setObjectName(QStringLiteral("currentScale"));
    velocity->setObjectName(QStringLiteral("velocity"));
    parameters->setObjectName(QStringLiteral("parameters"));
    start->setObjectName(QStringLiteral("start"));
    cancel->setObjectName(QStringLiteral("cancel"));
    status->setObjectName(QStringLiteral("status"));
    plot->setObjectName(QStringLiteral("plot"));
    residual->setObjectName(QStringLiteral("residual"));
    useFit->setObjectName(QStringLiteral("useFit"));
    showFocusFrames(*this);

    auto* file = new QHBoxLayout;
    file->addWidget(openTrace);
    file->addWidget(traceName, 1);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("时间列："), timeColumn);
    form->addRow(QStringLiteral("电流列："), currentColumn);
    form->addRow(QStringLiteral("时间单位："), timeUnit);
    form->addRow(QStringLiteral("电流系数（A/单位）："), currentScale);
    form->addRow(QStringLiteral("实测出口速度（m/s）："), velocity);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addLayout(file);
    left->addWidget(new QLabel(QStringLiteral("文件的前几行："), this));
    left->addWidget(preview);
    left->addLayout(form);
    left->addWidget(new QLabel(QStringLiteral("拟合的参数（以主窗口的值为初值）："), this));
    left->addWidget(parameters, 1);
    left->addLayout(buttons);
    left->addWidget(status);
    auto* right = new QVBoxLayout;
    right->addWidget(plot, 2);
    right->addWidget(residual, 1);
    right->addWidget(useFit, 0, Qt::AlignLeft);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 2);
    layout->addLayout(right, 3);

    connect(openTrace, &QPushButton::clicked, this, &TraceFitWindow::openTraceClicked);
    connect(start, &QPushButton::clicked, this, &TraceFitWindow::startClicked);
    connect(cancel, &QPushButton::clicked, this, &TraceFitWindow::cancelClicked);
    connect(useFit, &QPushButton::clicked, this, &TraceFitWindow::useFitClicked);
}

TraceFitWindow::~TraceFitWindow()
{
    run_.stop();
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
    const std::string file = path.toStdString();
    const std::string content = readRegularFile(file, kMaxTraceBytes + 1, "波形文件");
    tracePath_ = file;
    traceName->setText(path);
    preview->setPlainText(firstLines(content));
}

TraceColumns TraceFitWindow::readColumns() const
{
    TraceColumns columns;
    columns.timeColumn = std::size_t(timeColumn->value());
    columns.currentColumn = std::size_t(currentColumn->value());
    if (columns.timeColumn == columns.currentColumn)
        throw RuntimeError(ErrorKind::InvalidArgument, "时间列和电流列不能是同一列");
    columns.secondsPerTimeUnit = secondsPerTimeUnit(timeUnit->currentData().toString().toStdString());
    columns.amperesPerUnit = readNumber(*currentScale, "电流系数");
    if (!(columns.amperesPerUnit != 0.0))
        throw RuntimeError(ErrorKind::InvalidArgument, "电流系数不能为 0");
    return columns;
}

FitSettings TraceFitWindow::readSettings() const
{
    FitSettings settings;
    const MainWindow& main = windows_.get<MainWindow>();
    for (std::size_t i = 0; i < settings.start.size(); ++i)
        settings.start[i] = main.paramText(launcherParamTable[i]);
    for (int row = 0; row < parameters->count(); ++row) {
        const QListWidgetItem* item = parameters->item(row);
        if (item->checkState() == Qt::Checked)
            settings.fitted.push_back(std::size_t(item->data(Qt::UserRole).toInt()));
    }
    if (settings.fitted.empty())
        throw RuntimeError(ErrorKind::InvalidArgument, "请至少选一个要拟合的参数");
    if (!velocity->text().trimmed().isEmpty())
        settings.velocity = readNumber(*velocity, "实测出口速度");
    settings.threads = std::max(1u, std::thread::hardware_concurrency());
    return settings;
}

void TraceFitWindow::startClicked()
{
    windows_.guard([this] {
        if (tracePath_.empty())
            throw RuntimeError(ErrorKind::InvalidArgument, "请先打开实测波形");
        const FitSettings settings = readSettings();
        trace_ = readTraceFile(tracePath_, readColumns());
        result_.reset();
        useFit->setEnabled(false);
        status->setText(QStringLiteral("拟合中…（%1 个数据点）").arg(trace_.t.size()));
        start->setEnabled(false);
        cancel->setEnabled(true);
        run_.start<FitResult>(
            this,
            [settings, trace = trace_](const std::atomic<bool>* cancelled) { return fitTrace(trace, settings, cancelled); },
            [this](std::shared_ptr<FitResult> result, std::shared_ptr<RuntimeError> error) {
                fitFinished(std::move(result), std::move(error));
            });
    });
}

void TraceFitWindow::cancelClicked()
{
    windows_.guard([this] {
        run_.cancel();
        cancel->setEnabled(false);
    });
}

void TraceFitWindow::fitFinished(std::shared_ptr<FitResult> result, std::shared_ptr<RuntimeError> error)
{
    start->setEnabled(true);
    cancel->setEnabled(false);
    if (error) {
        status->setText(QString());
        windows_.guard([&error] { throw *error; });
        return;
    }
    if (result->cancelled) {
        status->setText(QStringLiteral("已取消"));
        return;
    }
    result_ = *result;
    showFit();
}

void TraceFitWindow::showFit()
{
    const FitResult& fit = *result_;
    QStringList lines;
    bool anyAdopted = false;
    for (const FittedParam& fitted : fit.params) {
        const LauncherParamInfo& info = launcherParamTable[fitted.param];
        QString line = toQString(info.label) + QStringLiteral("：") + text(formatSignificant(fitted.value, 6)) +
                       QStringLiteral(" ± ") + text(formatSignificant(fitted.sigma, 2));
        if (!fitted.determined)
            line += QStringLiteral("（未由数据确定，不采用）");
        else if (!fitted.adopted)
            line += QStringLiteral("（不采用）");
        anyAdopted = anyAdopted || fitted.adopted;
        lines << line;
    }
    lines << QStringLiteral("时间偏移：") + text(formatSignificant(fit.offset * 1e6, 5)) + QStringLiteral(" ± ") +
                 text(formatSignificant(fit.offsetSigma * 1e6, 2)) + QStringLiteral(" us");
    lines << QStringLiteral("残差均方根：") + text(formatSignificant(fit.residualRms, 4)) + QStringLiteral(" A（峰值的 ") +
                 text(formatSignificant(100.0 * fit.residualRms / fit.measuredPeak, 3)) + QStringLiteral(" %）");
    lines << QStringLiteral("模型出口速度：") + text(formatSignificant(fit.modelVelocity, 5)) +
                 QStringLiteral(" m/s；发射 %1 次").arg(fit.shots);
    lines << QStringLiteral("（± 之后为一倍标准差）");
    status->setText(lines.join('\n'));

    QVector<double> t, measured, model, misfit;
    for (std::size_t i = 0; i < trace_.t.size(); ++i) {
        t << trace_.t[i] * 1e3;
        measured << trace_.I[i] * 1e-3;
        model << fit.modelCurrents[i] * 1e-3;
        misfit << (fit.modelCurrents[i] - trace_.I[i]) * 1e-3;
    }
    plot->graph(0)->setData(t, measured, true);
    plot->graph(1)->setData(t, model, true);
    plot->rescaleAxes();
    plot->replot();
    residual->graph(0)->setData(t, misfit, true);
    residual->rescaleAxes();
    residual->xAxis->setRange(plot->xAxis->range());
    residual->replot();
    useFit->setEnabled(anyAdopted);
}

void TraceFitWindow::useFitClicked()
{
    windows_.guard([this] {
        if (!result_)
            throw RuntimeError(ErrorKind::InvalidArgument, "还没有拟合结果");
        MainWindow& main = MainWindow::forWriting(windows_);
        for (const FittedParam& fitted : result_->params) {
            if (fitted.adopted)
                main.writeTyped(launcherParamTable[fitted.param].field, result_->texts[fitted.param]);
        }
    });
}

void TraceFitWindow::keyPressEvent(QKeyEvent* event)
{
    if (!handleClosingWindowKey(*this, *event))
        QWidget::keyPressEvent(event);
}

} // namespace quarvel::ui
