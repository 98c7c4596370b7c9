#include "ui/plot_kit.h"

#include "platform/number_text.h"

#include <qcustomplot.h>

#include <cmath>

namespace quarvel::plotkit {

const std::vector<QColor>& seriesColours()
{
    static const std::vector<QColor> colours{
        QColor(0x00, 0x00, 0x00), QColor(0xE6, 0x9F, 0x00), QColor(0x56, 0xB4, 0xE9), QColor(0x00, 0x9E, 0x73),
        QColor(0xD5, 0x5E, 0x00), QColor(0x00, 0x72, 0xB2), QColor(0xCC, 0x79, 0xA7), QColor(0xF0, 0xE4, 0x42),
    };
    return colours;
}

QString readoutNumber(double value)
{
    return QString::fromStdString(formatSignificant(value, 4));
}

QString axisTitle(const QString& quantity, const QString& unit)
{
    return unit.isEmpty() ? quantity : quantity + QStringLiteral(" (") + unit + QLatin1Char(')');
}

void prepare(QCustomPlot* plot)
{
    plot->setBackground(Qt::white);
    // The readout moves on the overlay layer alone.
    plot->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmBuffered);
    plot->setNoAntialiasingOnDrag(true);
}

void prepareAxis(QCPAxis* axis, const QString& title)
{
    axis->setLabel(title);
    axis->ticker()->setTickStepStrategy(QCPAxisTicker::tssReadability);
    axis->ticker()->setTickCount(6);
    axis->grid()->setVisible(true);
}

void enableZoom(QCustomPlot* plot, const QList<QCPAxis*>& horizontal, const QList<QCPAxis*>& vertical,
                std::function<void()> reset)
{
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    Qt::Orientations along;
    if (!horizontal.isEmpty())
        along |= Qt::Horizontal;
    if (!vertical.isEmpty())
        along |= Qt::Vertical;
    for (QCPAxisRect* rect : plot->axisRects()) {
        rect->setRangeDrag(along);
        rect->setRangeZoom(along);
        rect->setRangeDragAxes(horizontal, vertical);
        rect->setRangeZoomAxes(horizontal, vertical);
    }
    // The library reads the mode when the button goes down, after this signal.
    QObject::connect(plot, &QCustomPlot::mousePress, plot, [plot](QMouseEvent* event) {
        plot->setSelectionRectMode((event->modifiers() & Qt::ShiftModifier) ? QCP::srmZoom : QCP::srmNone);
    });
    QObject::connect(plot, &QCustomPlot::mouseDoubleClick, plot, [reset = std::move(reset)](QMouseEvent*) {
        if (reset)
            reset();
    });
}

Readout::Readout(QCustomPlot* plot, TextAt textAt) : QObject(plot), plot_(plot), textAt_(std::move(textAt))
{
    const QString overlay = QStringLiteral("overlay");
    for (QCPAxisRect* rect : plot->axisRects()) {
        auto* line = new QCPItemStraightLine(plot);
        line->setLayer(overlay);
        line->setClipAxisRect(rect);
        line->setClipToAxisRect(true);
        line->setPen(QPen(QColor(0x60, 0x60, 0x60), 1, Qt::DashLine));
        line->setSelectable(false);
        for (QCPItemPosition* end : {line->point1, line->point2}) {
            end->setAxisRect(rect);
            end->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
            end->setTypeX(QCPItemPosition::ptPlotCoords);
            end->setTypeY(QCPItemPosition::ptAxisRectRatio);
        }
        line->point1->setCoords(0, 0);
        line->point2->setCoords(0, 1);
        line->setVisible(false);
        lines_.push_back(line);
    }
    if (!plot->axisRects().isEmpty()) {
        QCPAxisRect* top = plot->axisRects().front();
        label_ = new QCPItemText(plot);
        label_->setLayer(overlay);
        label_->setClipToAxisRect(false);
        label_->position->setAxisRect(top);
        label_->position->setType(QCPItemPosition::ptAxisRectRatio);
        label_->position->setCoords(0.01, 0.02);
        label_->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        label_->setTextAlignment(Qt::AlignLeft);
        label_->setPadding(QMargins(4, 2, 4, 2));
        label_->setBrush(QColor(255, 255, 255, 230));
        label_->setPen(QPen(QColor(0x90, 0x90, 0x90)));
        label_->setSelectable(false);
        label_->setVisible(false);
    }
    plot->setMouseTracking(true);
    connect(plot, &QCustomPlot::mouseMove, this, &Readout::follow);
    connect(plot, &QCustomPlot::mouseRelease, this, &Readout::follow);
    plot->installEventFilter(this);
}

bool Readout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == plot_ && event->type() == QEvent::Leave)
        hide();
    return QObject::eventFilter(watched, event);
}

void Readout::follow(QMouseEvent* event)
{
    const QPointF at = event->position();
    for (QCPAxisRect* rect : plot_->axisRects()) {
        if (rect->rect().contains(at.toPoint())) {
            place(rect->axis(QCPAxis::atBottom)->pixelToCoord(at.x()));
            plot_->layer(QStringLiteral("overlay"))->replot();
            return;
        }
    }
    hide();
}

void Readout::moveTo(double x)
{
    place(x);
    plot_->layer(QStringLiteral("overlay"))->replot();
}

void Readout::place(double x)
{
    if (std::isnan(x) || !label_) {
        hide();
        return;
    }
    for (QCPItemStraightLine* line : lines_) {
        line->point1->setCoords(x, 0);
        line->point2->setCoords(x, 1);
        line->setVisible(true);
    }
    label_->setText(textAt_(x));
    label_->setVisible(true);
}

void Readout::hide()
{
    bool wasShown = isShown();
    for (QCPItemStraightLine* line : lines_)
        line->setVisible(false);
    if (label_)
        label_->setVisible(false);
    if (wasShown)
        plot_->layer(QStringLiteral("overlay"))->replot();
}

QString Readout::text() const
{
    return label_ && label_->visible() ? label_->text() : QString();
}

bool Readout::isShown() const
{
    return label_ && label_->visible();
}

} // namespace quarvel::plotkit
