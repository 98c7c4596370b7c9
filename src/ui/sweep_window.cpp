#include "ui/sweep_window.h"

#include "platform/number_text.h"
#include "ui/fields.h"
#include "ui/fonts.h"
#include "ui/main_window.h"
#include "ui/text.h"
#include "ui/window_registry.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quarvel::ui {

namespace {


// A plot of one figure against one parameter, with labelled axes and the
// best point marked.
} // namespace

class SweepPlot : public QWidget {
public:
    explicit SweepPlot(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("SweepPlot"));
        setMinimumSize(420, 300);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }

    void setAxes(const QString& xLabel, const QString& yLabel, bool higherBetter)
    {
        xLabel_ = xLabel;
        yLabel_ = yLabel;
        higherBetter_ = higherBetter;
        update();
    }
    void setPoints(std::vector<QPointF> points)
    {
        points_ = std::move(points);
        update();
    }

    // The best point so far, if any.
    std::optional<QPointF> best() const
    {
        if (points_.empty())
            return std::nullopt;
        return *std::max_element(points_.begin(), points_.end(), [this](const QPointF& a, const QPointF& b) {
            return higherBetter_ ? a.y() < b.y() : a.y() > b.y();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(songFont(9, false));
        const QRectF area(78, 34, width() - 100, height() - 84);
        p.setPen(Qt::black);
        p.drawLine(area.bottomLeft(), area.bottomRight());
        p.drawLine(area.bottomLeft(), area.topLeft());
        p.drawText(QRectF(area.left(), area.bottom() + 24, area.width(), 20), Qt::AlignHCenter, xLabel_);
        p.drawText(QRectF(4, 4, width() - 8, 22), Qt::AlignLeft | Qt::AlignVCenter, yLabel_);
        if (points_.empty())
            return;

        double x0 = points_.front().x(), x1 = x0, y0 = points_.front().y(), y1 = y0;
        for (const QPointF& q : points_) {
            x0 = std::min(x0, q.x()), x1 = std::max(x1, q.x());
            y0 = std::min(y0, q.y()), y1 = std::max(y1, q.y());
        }
        if (x1 == x0)
            x0 -= 1, x1 += 1;
        if (y1 == y0)
            y0 -= std::max(1.0, std::fabs(y0) * 0.1), y1 += std::max(1.0, std::fabs(y1) * 0.1);
        const auto at = [&](const QPointF& q) {
            return QPointF(area.left() + (q.x() - x0) / (x1 - x0) * area.width(),
                           area.bottom() - (q.y() - y0) / (y1 - y0) * area.height());
        };
        for (int i = 0; i <= 4; ++i) {
            const double fx = x0 + (x1 - x0) * i / 4;
            const double fy = y0 + (y1 - y0) * i / 4;
            const QPointF tx(area.left() + area.width() * i / 4, area.bottom());
            const QPointF ty(area.left(), area.bottom() - area.height() * i / 4);
            p.setPen(QColor(225, 225, 225));
            p.drawLine(QPointF(tx.x(), area.top()), tx);
            p.drawLine(ty, QPointF(area.right(), ty.y()));
            p.setPen(Qt::black);
            // Six significant digits are plenty for a scale.
            p.drawText(QRectF(tx.x() - 45, tx.y() + 4, 90, 16), Qt::AlignHCenter, QString::number(fx, 'g', 6));
            p.drawText(QRectF(2, ty.y() - 8, area.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(fy, 'g', 6));
        }
        QPainterPath path(at(points_.front()));
        for (const QPointF& q : points_)
            path.lineTo(at(q));
        p.setPen(QPen(QColor(0, 0, 255), 1.5));
        p.drawPath(path);
        p.setBrush(QColor(0, 0, 255));
        for (const QPointF& q : points_)
            p.drawEllipse(at(q), 2.5, 2.5);
        if (const auto b = best()) {
            p.setPen(QPen(QColor(220, 0, 0), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(at(*b), 7, 7);
            // The label above the point, kept inside the plot.
            const double labelX = std::clamp(at(*b).x() - 60, 2.0, width() - 122.0);
            const double labelY = std::max(at(*b).y() - 26, 2.0);
            p.drawText(QRectF(labelX, labelY, 120, 16), Qt::AlignHCenter,
                       higherBetter_ ? QStringLiteral("最佳（最大）") : QStringLiteral("最佳（最小）"));
        }
    }

private:
    QString xLabel_, yLabel_;
    bool higherBetter_ = true;
    std::vector<QPointF> points_;
};

ParameterSweepWindow::ParameterSweepWindow(WindowRegistry& forms, QWidget& owner)
    : QWidget(&owner, Qt::Window), forms_(forms)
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
        value = forms_.get<MainWindow>().readTyped(info.field);
    } catch (const RuntimeError&) {
        value = parseNumber(info.defaultText);
    }
    from->setText(QString::fromStdString(formatNumber(value == 0.0 ? 0.0 : value * 0.5)));
    to->setText(QString::fromStdString(formatNumber(value == 0.0 ? 1.0 : value * 1.5)));
}

void ParameterSweepWindow::figureChanged()
{
    const ShotFigureInfo& info = shotFigureTable[std::size_t(figure->currentIndex())];
    plot->setAxes(parameter->currentText(), toQString(info.label), info.better == FigureBetter::Higher);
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
    forms_.guard([this] {
        stopWorker();
        const std::size_t param = std::size_t(parameter->currentIndex());
        const double low = readNumber(*from, "起点");
        const double high = readNumber(*to, "终点");
        const std::vector<SweepAxis> axes{sweepAxis(param, low, high, std::size_t(count->value()))};

        // The main window's texts as they stand now.
        const MainWindow& main = forms_.get<MainWindow>();
        ParamTexts base;
        for (std::size_t i = 0; i < base.size(); ++i)
            base[i] = main.paramText(launcherParamTable[i]).text;

        points_.clear();
        table->setRowCount(0);
        plot->setAxes(parameter->currentText(), figure->currentText(),
                      shotFigureTable[std::size_t(figure->currentIndex())].better == FigureBetter::Higher);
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

} // namespace quarvel::ui
