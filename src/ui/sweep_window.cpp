#include "ui/sweep_window.h"

#include "ui/window_keys.h"

#include "platform/number_text.h"
#include "ui/fields.h"
#include "ui/fonts.h"
#include "ui/main_window.h"
#include "ui/sweep_plot.h"
#include "ui/text.h"
#include "ui/window_registry.h"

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

namespace quarvel::ui {

ParameterSweepWindow::ParameterSweepWindow(WindowRegistry& windows, QWidget& owner)
    : QWidget(&owner, Qt::Window), windows_(windows)
{
    setObjectName(QStringLiteral("ParameterSweepWindow"));
    setWindowTitle(QStringLiteral("参数扫描"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(songFont(10.5, false));

    parameter = new QComboBox(this);
    for (const LauncherParamInfo& info : launcherParamTable)
        parameter->addItem(toQString(info.label));
    from = new QLineEdit(this);
    to = new QLineEdit(this);
    count = new QSpinBox(this);
    count->setRange(2, 1000);
    count->setValue(16);
    figure = new QComboBox(this);
    for (const ShotFigureInfo& info : shotFigureTable)
        figure->addItem(toQString(info.label));
    start = new QPushButton(QStringLiteral("开始"), this);
    cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setEnabled(false);
    status = new QLabel(this);
    table = new QTableWidget(0, 3, this);
    table->setHorizontalHeaderLabels({QStringLiteral("参数"), QStringLiteral("结果"), QStringLiteral("错误")});
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setMinimumWidth(380);
    plot = new SweepPlot(this);
    // Named as the members, for the tools that address controls by name.
    parameter->setObjectName(QStringLiteral("parameter"));
    from->setObjectName(QStringLiteral("from"));
    to->setObjectName(QStringLiteral("to"));
    count->setObjectName(QStringLiteral("count"));
    figure->setObjectName(QStringLiteral("figure"));
    start->setObjectName(QStringLiteral("start"));
    cancel->setObjectName(QStringLiteral("cancel"));
    status->setObjectName(QStringLiteral("status"));
    table->setObjectName(QStringLiteral("table"));
    plot->setObjectName(QStringLiteral("plot"));
    showFocusFrames(*this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("参数："), parameter);
    form->addRow(QStringLiteral("起点："), from);
    form->addRow(QStringLiteral("终点："), to);
    form->addRow(QStringLiteral("点数："), count);
    form->addRow(QStringLiteral("结果："), figure);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start);
    buttons->addWidget(cancel);
    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addLayout(buttons);
    left->addWidget(status);
    left->addWidget(table, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(plot, 1);

    connect(start, &QPushButton::clicked, this, &ParameterSweepWindow::startClicked);
    connect(cancel, &QPushButton::clicked, this, &ParameterSweepWindow::cancelClicked);
    connect(parameter, &QComboBox::currentIndexChanged, this, &ParameterSweepWindow::parameterChanged);
    connect(figure, &QComboBox::currentIndexChanged, this, &ParameterSweepWindow::figureChanged);
    parameter->setCurrentIndex(int(launcherParamIndex(launcherParamInfo(&LauncherParams::capacitance))));
    figure->setCurrentIndex(int(&shotFigure("exitVelocity") - shotFigureTable.data()));
    parameterChanged();
    figureChanged();
}

ParameterSweepWindow::~ParameterSweepWindow()
{
    stopWorker();
}

void ParameterSweepWindow::stopWorker()
{
    cancelled_ = true;
    if (worker_.joinable())
        worker_.join();
}

void ParameterSweepWindow::parameterChanged()
{
    // A range around the value the main window holds: half to one and a half times it.
    const LauncherParamInfo& info = launcherParamTable[std::size_t(parameter->currentIndex())];
    double value = 0.0;
    try {
        value = windows_.get<MainWindow>().readTyped(info.field);
    } catch (const RuntimeError&) {
        value = parseNumber(info.defaultText);
    }
    from->setText(QString::fromStdString(formatNumber(value == 0.0 ? 0.0 : value * 0.5)));
    to->setText(QString::fromStdString(formatNumber(value == 0.0 ? 1.0 : value * 1.5)));
}

void ParameterSweepWindow::figureChanged()
{
    const ShotFigureInfo& info = shotFigureTable[std::size_t(figure->currentIndex())];
    plot->setAxes(parameter->currentText(), toQString(info.label), info.better);
    // Show the chosen figure of the points already done.
    std::vector<QPointF> points;
    for (std::size_t row = 0; row < points_.size(); ++row) {
        const SweepPoint& point = points_[row];
        const std::size_t f = std::size_t(figure->currentIndex());
        QString text = f < point.figures.size() ? QString::fromStdString(point.figures[f]) : QString();
        if (auto* item = table->item(int(row), 1))
            item->setText(text);
        bool numeric = false;
        const double y = text.toDouble(&numeric);
        const double x = QString::fromStdString(point.variedTexts.front()).toDouble();
        if (numeric)
            points.emplace_back(x, y);
    }
    plot->setPoints(std::move(points));
}

void ParameterSweepWindow::startClicked()
{
    windows_.guard([this] {
        stopWorker();
        const std::size_t param = std::size_t(parameter->currentIndex());
        const double low = readNumber(*from, "起点");
        const double high = readNumber(*to, "终点");
        const std::vector<SweepAxis> axes{sweepAxis(param, low, high, std::size_t(count->value()))};

        // The main window's texts as they stand now.
        const MainWindow& main = windows_.get<MainWindow>();
        ParamTexts base;
        for (std::size_t i = 0; i < base.size(); ++i)
            base[i] = main.paramText(launcherParamTable[i]);

        points_.clear();
        table->setRowCount(0);
        plot->setAxes(parameter->currentText(), figure->currentText(),
                      shotFigureTable[std::size_t(figure->currentIndex())].better);
        plot->setPoints({});
        total_ = axes.front().size();
        status->setText(QStringLiteral("0/%1").arg(total_));
        start->setEnabled(false);
        cancel->setEnabled(true);
        cancelled_ = false;
        finished_ = false;

        const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
        worker_ = std::jthread([this, base, axes, threads] {
            runSweep(
                base, axes, threads,
                [this](std::size_t index, const SweepPoint& point) {
                    QMetaObject::invokeMethod(this, [this, index, point] { pointDone(index, point); }, Qt::QueuedConnection);
                },
                {}, &cancelled_);
            QMetaObject::invokeMethod(this, [this] { sweepFinished(); }, Qt::QueuedConnection);
        });
    });
}

void ParameterSweepWindow::cancelClicked()
{
    cancelled_ = true;
    cancel->setEnabled(false);
}

void ParameterSweepWindow::pointDone(std::size_t index, const SweepPoint& point)
{
    points_.push_back(point);
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(point.variedTexts.front())));
    table->setItem(row, 1, new QTableWidgetItem());
    table->setItem(row, 2, new QTableWidgetItem(point.error ? toQString(errorKindText(point.error->kind())) : QString()));
    if (point.error)
        table->item(row, 2)->setToolTip(QString::fromStdString(point.error->message()));
    status->setText(QStringLiteral("%1/%2").arg(index + 1).arg(total_));
    figureChanged();
}

void ParameterSweepWindow::sweepFinished()
{
    if (worker_.joinable())
        worker_.join();
    finished_ = true;
    start->setEnabled(true);
    cancel->setEnabled(false);
    const std::size_t done = points_.size();
    status->setText(done == total_ ? QStringLiteral("完成：%1 点").arg(done)
                                   : QStringLiteral("已取消：完成 %1/%2 点").arg(done).arg(total_));
    if (const auto best = plot->best()) {
        status->setText(status->text() + QStringLiteral("；最佳点 %1 → %2")
                                             .arg(QString::fromStdString(formatNumber(best->x())),
                                                  QString::fromStdString(formatNumber(best->y()))));
    }
}

void ParameterSweepWindow::keyPressEvent(QKeyEvent* event)
{
    if (!handleClosingWindowKey(*this, *event))
        QWidget::keyPressEvent(event);
}

} // namespace quarvel::ui
