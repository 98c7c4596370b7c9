/*
 * Plots one figure against one swept parameter as a line with a dot per point, with a marker on
 * the best point (or, for a figure that improves neither way, the highest and the lowest), a
 * readout of the point nearest the mouse's x, zoom and pan, and a click that reports a point.
 * setAxes names the axes and the direction, and setPoints replaces the points; both re-place the
 * markers and replot. points_ keeps the sweep's order, and the index passed to the click callback
 * is a place in that order, while the graph holds a sorted copy.
 */
#include "ui/sweep_plot.h"

#include "ui/fonts.h"
#include "ui/plot_kit.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace quarvel::ui {

namespace {

// The marker of the best point: vermilion, apart from the blue of the points.
const QColor kBestColour(0xD5, 0x5E, 0x00);
// The curve and its dots, apart from the markers' vermilion.
const QColor kPointColour(0x00, 0x72, 0xB2);

// The points' keys and values, as the graph takes them.
void splitPoints(const std::vector<QPointF>& points, QVector<double>& keys, QVector<double>& values)
{
    // Keys and values are appended, so the caller passes empty vectors.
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
    setMinimumSize(360, 260);
    setFont(songFont(9, false));
    plotkit::prepare(this);
    setupAxes();
    setupMarkers();
    // The readout takes only x: readoutAt picks the point nearest in the parameter, whatever its
    // value.
    readout_ = new plotkit::Readout(this, [this](double x) { return readoutAt(x); });
    plotkit::enableZoom(this, {xAxis}, {yAxis}, [this] {
        showAll();
        replot();
    });
    plotkit::onClick(this, [this](QMouseEvent* event) {
        // Only an unmodified left click reports, and only when a callback is set; a click that
        // hits no point does nothing.
        if (event->modifiers() != Qt::NoModifier || event->button() != Qt::LeftButton || !clicked_)
            return;
        if (const std::optional<std::size_t> index = pointNear(event->position()))
            clicked_(*index);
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
    // The 5-pixel dots are smaller than the 8-pixel reach of pointNear, so a click just off a dot
    // still finds it.
    curve_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, kPointColour, kPointColour, 5));
}

namespace {

// A marker of a point: a ring in the best point's colour, with its label beside it.
std::pair<QCPItemTracer*, QCPItemText*> pointMarker(QCustomPlot* plot)
{
    auto* marker = new QCPItemTracer(plot);
    marker->setStyle(QCPItemTracer::tsCircle);
    marker->setSize(14);
    // Both markers use the best colour; only their labels tell them apart.
    marker->setPen(QPen(kBestColour, 2));
    marker->setBrush(Qt::NoBrush);
    marker->setSelectable(false);
    marker->setVisible(false);
    auto* label = new QCPItemText(plot);
    label->position->setParentAnchor(marker->position);
    label->setColor(kBestColour);
    label->setFont(songFont(9, false));
    label->setSelectable(false);
    label->setVisible(false);
    return {marker, label};
}

} // namespace

void SweepPlot::setupMarkers()
{
    std::tie(bestMarker_, bestLabel_) = pointMarker(this);
    std::tie(lowestMarker_, lowestLabel_) = pointMarker(this);
    // The lowest label never changes; setAxes sets the best label from the direction.
    lowestLabel_->setText(QStringLiteral("最小"));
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
    // For a figure that improves neither way the best marker sits on the highest point, so its
    // label says the largest.
    switch (better) {
    case FigureBetter::Higher: bestLabel_->setText(QStringLiteral("最佳（最大）")); break;
    case FigureBetter::Lower: bestLabel_->setText(QStringLiteral("最佳（最小）")); break;
    case FigureBetter::Neither: bestLabel_->setText(QStringLiteral("最大")); break;
    }
    showBest();
    replot();
}

void SweepPlot::setPoints(std::vector<QPointF> points)
{
    points_ = std::move(points);
    QVector<double> keys, values;
    splitPoints(points_, keys, values);
    // The graph keeps them in ascending order of the parameter, whichever way the sweep ran.
    curve_->setData(keys, values);
    // The range is fitted before the markers are placed, since each label's side is judged from
    // the new x range.
    showAll();
    showBest();
    replot();
}

std::optional<QPointF> SweepPlot::highest() const
{
    if (points_.empty())
        return std::nullopt;
    // Of equal values the first in sweep order is returned, here and in lowest.
    return *std::max_element(points_.begin(), points_.end(),
                             [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
}

std::optional<QPointF> SweepPlot::lowest() const
{
    if (points_.empty())
        return std::nullopt;
    return *std::min_element(points_.begin(), points_.end(),
                             [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
}

std::optional<QPointF> SweepPlot::best() const
{
    switch (better_) {
    case FigureBetter::Higher: return highest();
    case FigureBetter::Lower: return lowest();
    case FigureBetter::Neither: break;
    }
    return std::nullopt;
}

void SweepPlot::showBest()
{
    const bool directed = better_ != FigureBetter::Neither;
    placeMarker(bestMarker_, bestLabel_, directed ? best() : highest());
    placeMarker(lowestMarker_, lowestLabel_, directed ? std::nullopt : lowest());
}

void SweepPlot::placeMarker(QCPItemTracer* marker, QCPItemText* label, const std::optional<QPointF>& point)
{
    marker->setVisible(point.has_value());
    label->setVisible(point.has_value());
    if (!point)
        return;
    marker->position->setCoords(*point);
    // The label on the side of the middle of the range, so that it stays in
    // the plot; level with the point, where the curve through a highest or a
    // lowest point does not go.
    const bool rightHalf = point->x() > xAxis->range().center();
    label->position->setCoords(rightHalf ? -12 : 12, 0);
    label->setPositionAlignment((rightHalf ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

std::optional<std::size_t> SweepPlot::pointNear(const QPointF& at) const
{
    // Within the ring of a marker of a point.
    constexpr double kReach = 8.0;
    std::optional<std::size_t> nearest;
    // Distances are in pixels; starting at kReach means no point farther than 8 pixels is ever
    // taken.
    double nearestDistance = kReach;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const QPointF drawn(xAxis->coordToPixel(points_[i].x()), yAxis->coordToPixel(points_[i].y()));
        const double distance = std::hypot(drawn.x() - at.x(), drawn.y() - at.y());
        // With <=, of two points equally near the later one in sweep order wins.
        if (distance <= nearestDistance) {
            nearest = i;
            nearestDistance = distance;
        }
    }
    return nearest;
}

void SweepPlot::showAll()
{
    if (points_.empty())
        return;
    // Each axis fits the data, then widens about its centre, x by 6 % and y by 12 %: x from 0 to
    // 100 becomes -3 to 103.
    curve_->rescaleAxes();
    // Room for the markers at the edges.
    xAxis->scaleRange(1.06, xAxis->range().center());
    yAxis->scaleRange(1.12, yAxis->range().center());
}

QString SweepPlot::readoutAt(double x) const
{
    if (points_.empty())
        return QString();
    // Only the parameter decides, so the point nearest in x is read however far its value is from
    // the mouse; of equal distances the first wins.
    const auto nearest = std::min_element(points_.begin(), points_.end(), [x](const QPointF& a, const QPointF& b) {
        return std::fabs(a.x() - x) < std::fabs(b.x() - x);
    });
    return plotkit::readoutLine(parameterLabel_, nearest->x()) + QLatin1Char('\n') +
           plotkit::readoutLine(figureLabel_, nearest->y());
}

} // namespace quarvel::ui
