#include "ui/sweep_plot.h"

#include "ui/fonts.h"
#include "ui/plot_kit.h"

#include <algorithm>
#include <cmath>

namespace quarvel::ui {

namespace {

// The marker of the best point: vermilion, apart from the blue of the points.
const QColor kBestColour(0xD5, 0x5E, 0x00);
const QColor kPointColour(0x00, 0x72, 0xB2);

// The points' keys and values, as the graph takes them.
void splitPoints(const std::vector<QPointF>& points, QVector<double>& keys, QVector<double>& values)
{
    keys.reserve(qsizetype(points.size()));
    values.reserve(qsizetype(points.size()));
    for (const QPointF& point : points) {
        keys.push_back(point.x());
        values.push_back(point.y());
    }
}

} // namespace

SweepPlot::SweepPlot(QWidget* parent) : QCustomPlot(parent)
{
    setObjectName(QStringLiteral("SweepPlot"));
    setMinimumSize(420, 300);
    setFont(songFont(9, false));
    plotkit::prepare(this);
    setupAxes();
    setupBestMarker();
    readout_ = new plotkit::Readout(this, [this](double x) { return readoutAt(x); });
    plotkit::enableZoom(this, {xAxis}, {yAxis}, [this] {
        showAll();
        replot();
    });
}

void SweepPlot::setupAxes()
{
    for (QCPAxis* axis : {xAxis, yAxis}) {
        axis->setLabelFont(songFont(9, false));
        axis->setTickLabelFont(songFont(9, false));
    }
    curve_ = addGraph();
    curve_->setPen(QPen(kPointColour, 1.5));
    curve_->setLineStyle(QCPGraph::lsLine);
    curve_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, kPointColour, kPointColour, 5));
}

void SweepPlot::setupBestMarker()
{
    bestMarker_ = new QCPItemTracer(this);
    bestMarker_->setStyle(QCPItemTracer::tsCircle);
    bestMarker_->setSize(14);
    bestMarker_->setPen(QPen(kBestColour, 2));
    bestMarker_->setBrush(Qt::NoBrush);
    bestMarker_->setSelectable(false);
    bestMarker_->setVisible(false);
    // The label beside the marker (see showBest).
    bestLabel_ = new QCPItemText(this);
    bestLabel_->position->setParentAnchor(bestMarker_->position);
    bestLabel_->setColor(kBestColour);
    bestLabel_->setFont(songFont(9, false));
    bestLabel_->setSelectable(false);
    bestLabel_->setVisible(false);
}

void SweepPlot::setAxes(const QString& parameterLabel, const QString& figureLabel, FigureBetter better)
{
    // A readout of other quantities would mislead.
    if (parameterLabel != parameterLabel_ || figureLabel != figureLabel_)
        readout_->hide();
    parameterLabel_ = parameterLabel;
    figureLabel_ = figureLabel;
    better_ = better;
    plotkit::prepareAxis(xAxis, plotkit::labelTitle(parameterLabel));
    plotkit::prepareAxis(yAxis, plotkit::labelTitle(figureLabel));
    bestLabel_->setText(better == FigureBetter::Higher ? QStringLiteral("最佳（最大）") : QStringLiteral("最佳（最小）"));
    replot();
}

void SweepPlot::setPoints(std::vector<QPointF> points)
{
    points_ = std::move(points);
    QVector<double> keys, values;
    splitPoints(points_, keys, values);
    // The graph keeps them in ascending order of the parameter, whichever way the sweep ran.
    curve_->setData(keys, values);
    showAll();
    showBest();
    replot();
}

std::optional<QPointF> SweepPlot::best() const
{
    if (points_.empty())
        return std::nullopt;
    return *std::max_element(points_.begin(), points_.end(), [this](const QPointF& a, const QPointF& b) {
        return better_ == FigureBetter::Higher ? a.y() < b.y() : a.y() > b.y();
    });
}

void SweepPlot::showBest()
{
    const std::optional<QPointF> point = best();
    bestMarker_->setVisible(point.has_value());
    bestLabel_->setVisible(point.has_value());
    if (!point)
        return;
    bestMarker_->position->setCoords(*point);
    // The label on the side of the middle of the range, so that it stays in
    // the plot; level with the point, where the curve through a highest or a
    // lowest point does not go.
    const bool rightHalf = point->x() > xAxis->range().center();
    bestLabel_->position->setCoords(rightHalf ? -12 : 12, 0);
    bestLabel_->setPositionAlignment((rightHalf ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

void SweepPlot::showAll()
{
    if (points_.empty())
        return;
    curve_->rescaleAxes();
    // Room for the markers at the edges.
    xAxis->scaleRange(1.06, xAxis->range().center());
    yAxis->scaleRange(1.12, yAxis->range().center());
}

QString SweepPlot::readoutAt(double x) const
{
    if (points_.empty())
        return QString();
    const auto nearest = std::min_element(points_.begin(), points_.end(), [x](const QPointF& a, const QPointF& b) {
        return std::fabs(a.x() - x) < std::fabs(b.x() - x);
    });
    return plotkit::readoutLine(parameterLabel_, nearest->x()) + QLatin1Char('\n') +
           plotkit::readoutLine(figureLabel_, nearest->y());
}

} // namespace quarvel::ui
