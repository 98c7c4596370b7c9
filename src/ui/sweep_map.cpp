/*
 * Draws one figure over a two-parameter grid as a colour map with a colour scale beside it.
 * setGrid fixes the two axes' values and empties every cell, setFigure names the figure and which
 * way it improves, and setValues fills the cells; each of them re-places the markers and replots.
 * The colour fitting, the marker search, the click lookup and the readout all share xs_, ys_ and
 * values_, and all index point (i, j) as i * ys_.size() + j. The map's cells always ascend, so
 * cellIndex mirrors the index of a descending sweep axis.
 */
#include "ui/sweep_map.h"

#include "ui/fonts.h"
#include "ui/plot_kit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarvel::ui {

namespace {

// The place in `values` nearest v.
std::size_t nearestIndex(const std::vector<double>& values, double v)
{
    // Of equally near values the first wins, since min_element keeps the earliest smallest: values
    // {10, 20} with v = 15 give 0.
    const auto nearest = std::min_element(values.begin(), values.end(), [v](double a, double b) {
        return std::fabs(a - v) < std::fabs(b - v);
    });
    return std::size_t(nearest - values.begin());
}

// The range of an axis' values for the map's data: the first and last cells'
// centres, ascending; a single value gets a range of its own around it.
QCPRange cellCentres(const std::vector<double>& values)
{
    QCPRange range(values.front(), values.back()); // normalised to ascending
    // A zero span, from a single value or from equal first and last values, is widened to one unit
    // around it: {5} becomes 4.5 to 5.5.
    if (range.size() == 0.0)
        range = QCPRange(range.lower - 0.5, range.upper + 0.5);
    return range;
}

// The range of an axis that shows its first and last cells whole: half a
// cell beyond their centres.
QCPRange wholeCells(const std::vector<double>& values)
{
    const QCPRange centres = cellCentres(values);
    // A cell is as wide as the span between centres divided by the number of gaps: xs {1,2,3,4,5}
    // span 4 over 4 gaps, so half a cell is 0.5 and the range is 0.5 to 5.5; a single value 5
    // gives 4 to 6.
    const double halfCell = values.size() > 1 ? centres.size() / double(values.size() - 1) / 2.0 : 0.5;
    return QCPRange(centres.lower - halfCell, centres.upper + halfCell);
}

// The map's cell of point i of an axis: the map's cells ascend, a sweep's
// points may descend.
int cellIndex(const std::vector<double>& values, std::size_t i)
{
    // Only the first and last values are compared: for xs {30, 20, 10}, point 0 (30) lands in cell
    // 2.
    const bool descending = values.front() > values.back();
    return int(descending ? values.size() - 1 - i : i);
}

} // namespace

SweepMap::SweepMap(QWidget* parent) : QCustomPlot(parent)
{
    setObjectName(QStringLiteral("SweepMap"));
    setMinimumSize(360, 260);
    setFont(songFont(9, false));
    plotkit::prepare(this);
    setupAxes();
    // Both markers start hidden; showBest decides which are shown, and setFigure sets the best
    // marker's label.
    best_ = cellMarker();
    lowest_ = cellMarker();
    lowest_.label->setText(QStringLiteral("最小"));
    readout_ = new plotkit::PointReadout(this, [this](double x, double y) { return readoutAt(x, y); });
    plotkit::enableZoom(this, {xAxis}, {yAxis}, [this] {
        showAll();
        replot();
    });
    plotkit::onClick(this, [this](QMouseEvent* event) {
        // Only a plain left click reports a point, and only once setOnPointClicked has given a
        // callback.
        if (event->modifiers() != Qt::NoModifier || event->button() != Qt::LeftButton || !clicked_)
            return;
        if (const std::optional<std::size_t> index = pointAt(event->position()))
            clicked_(*index);
    });
}

void SweepMap::setupAxes()
{
    for (QCPAxis* axis : {xAxis, yAxis}) {
        axis->setLabelFont(songFont(9, false));
        axis->setTickLabelFont(songFont(9, false));
    }
    map_ = new QCPColorMap(xAxis, yAxis);
    scale_ = new QCPColorScale(this);
    plotLayout()->addElement(0, 1, scale_);
    scale_->setType(QCPAxis::atRight);
    scale_->axis()->setLabelFont(songFont(9, false));
    scale_->axis()->setTickLabelFont(songFont(9, false));
    scale_->setBarWidth(14);
    // The scale as tall as the map.
    auto* margins = new QCPMarginGroup(this);
    axisRect()->setMarginGroup(QCP::msTop | QCP::msBottom, margins);
    scale_->setMarginGroup(QCP::msTop | QCP::msBottom, margins);
    plotkit::prepareColorMap(map_, scale_, QString());
}

SweepMap::Marker SweepMap::cellMarker()
{
    // A black ring around a white one: seen on the dark end of the scale and on the light end.
    Marker marker;
    marker.ring = new QCPItemTracer(this);
    marker.ring->setStyle(QCPItemTracer::tsCircle);
    marker.ring->setSize(18);
    marker.ring->setPen(QPen(Qt::black, 2));
    marker.ring->setBrush(Qt::NoBrush);
    marker.ring->setSelectable(false);
    marker.ring->setVisible(false);
    marker.ring->setClipToAxisRect(false); // whole at the grid's edge
    marker.halo = new QCPItemTracer(this);
    // Halo and label are anchored to the ring, so placing the ring moves all three.
    marker.halo->position->setParentAnchor(marker.ring->position);
    marker.halo->setStyle(QCPItemTracer::tsCircle);
    marker.halo->setSize(14);
    marker.halo->setPen(QPen(Qt::white, 2));
    marker.halo->setBrush(Qt::NoBrush);
    marker.halo->setSelectable(false);
    marker.halo->setVisible(false);
    marker.halo->setClipToAxisRect(false);
    // The label on a white ground beside the rings.
    marker.label = new QCPItemText(this);
    marker.label->position->setParentAnchor(marker.ring->position);
    marker.label->setFont(songFont(9, false));
    marker.label->setColor(Qt::black);
    marker.label->setBrush(QColor(255, 255, 255, 220));
    marker.label->setPadding(QMargins(2, 0, 2, 0));
    marker.label->setSelectable(false);
    marker.label->setVisible(false);
    return marker;
}

void SweepMap::setGrid(const QString& xLabel, std::vector<double> xs, const QString& yLabel, std::vector<double> ys)
{
    xLabel_ = xLabel;
    yLabel_ = yLabel;
    xs_ = std::move(xs);
    ys_ = std::move(ys);
    // Old values belong to another grid; until setValues every cell is NaN and left empty, and
    // showBest below hides the markers.
    values_.clear();
    plotkit::prepareAxis(xAxis, plotkit::labelTitle(xLabel));
    plotkit::prepareAxis(yAxis, plotkit::labelTitle(yLabel));
    if (xs_.empty() || ys_.empty()) {
        map_->data()->clear();
    } else {
        map_->data()->setSize(int(xs_.size()), int(ys_.size()));
        map_->data()->setRange(cellCentres(xs_), cellCentres(ys_));
        map_->data()->fill(std::numeric_limits<double>::quiet_NaN());
    }
    readout_->hide();
    showBest();
    showAll();
    replot();
}

void SweepMap::setFigure(const QString& figureLabel, FigureBetter better)
{
    // The readout stays when only the direction changes, since it still shows the same figure.
    if (figureLabel != figureLabel_)
        readout_->hide();
    figureLabel_ = figureLabel;
    better_ = better;
    // A figure with no better way marks its highest cell, so its label says the largest instead of
    // the best.
    best_.label->setText(better == FigureBetter::Neither ? QStringLiteral("最大") : QStringLiteral("最佳"));
    scale_->setLabel(plotkit::labelTitle(figureLabel));
    showBest();
    replot();
}

void SweepMap::setValues(const std::vector<double>& values)
{
    const std::size_t cells = xs_.size() * ys_.size();
    // At most one value per cell is kept and missing ones are NaN: on a 2 by 3 grid, 4 values
    // leave 2 cells empty, and 8 values lose their last 2.
    values_.assign(values.begin(), values.begin() + std::ptrdiff_t(std::min(values.size(), cells)));
    values_.resize(cells, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t i = 0; i < xs_.size(); ++i) {
        for (std::size_t j = 0; j < ys_.size(); ++j)
            setCell(i, j, values_[i * ys_.size() + j]);
    }
    fitColours();
    showBest();
    replot();
}

void SweepMap::setCell(std::size_t i, std::size_t j, double value)
{
    map_->data()->setCell(cellIndex(xs_, i), cellIndex(ys_, j), value);
}

void SweepMap::fitColours()
{
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (double value : values_) {
        if (std::isfinite(value)) {
            low = std::min(low, value);
            high = std::max(high, value);
        }
    }
    // With no finite value at all, a 0 to 1 range keeps the scale drawable.
    if (low > high)
        low = 0.0, high = 1.0;
    // If all finite values are equal, say 7, the range becomes 6.5 to 7.5.
    if (low == high)
        low -= 0.5, high += 0.5;
    map_->setDataRange(QCPRange(low, high));
}

std::optional<SweepMap::Cell> SweepMap::extreme(bool high) const
{
    std::optional<Cell> found;
    for (std::size_t k = 0; k < values_.size(); ++k) {
        const double value = values_[k];
        if (!std::isfinite(value))
            continue;
        // The comparison is strict, so of equal values the first in grid order stays. With 3
        // values of y, k = 7 is x index 2 and y index 1.
        if (!found || (high ? value > found->value : value < found->value))
            found = Cell{xs_[k / ys_.size()], ys_[k % ys_.size()], value};
    }
    return found;
}

std::optional<SweepMap::Cell> SweepMap::highest() const
{
    return extreme(true);
}

std::optional<SweepMap::Cell> SweepMap::lowest() const
{
    return extreme(false);
}

std::optional<SweepMap::Cell> SweepMap::best() const
{
    switch (better_) {
    case FigureBetter::Higher: return highest();
    case FigureBetter::Lower: return lowest();
    case FigureBetter::Neither: break;
    }
    return std::nullopt;
}

void SweepMap::showBest()
{
    const bool directed = better_ != FigureBetter::Neither;
    // With a direction, the best marker goes on the best cell and the lowest marker is hidden;
    // without one, the two mark the highest and the lowest cells.
    placeMarker(best_, directed ? best() : highest());
    placeMarker(lowest_, directed ? std::nullopt : lowest());
}

void SweepMap::placeMarker(const Marker& marker, const std::optional<Cell>& cell)
{
    for (QCPAbstractItem* item : {static_cast<QCPAbstractItem*>(marker.ring), static_cast<QCPAbstractItem*>(marker.halo),
                                  static_cast<QCPAbstractItem*>(marker.label)})
        item->setVisible(cell.has_value());
    if (!cell)
        return;
    marker.ring->position->setCoords(cell->x, cell->y);
    // Beside the rings, on the side of the middle of the grid.
    const bool rightHalf = cell->x > xAxis->range().center();
    marker.label->position->setCoords(rightHalf ? -12 : 12, 0);
    marker.label->setPositionAlignment((rightHalf ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

std::optional<std::size_t> SweepMap::pointAt(const QPointF& at) const
{
    if (xs_.empty() || ys_.empty() || !axisRect()->rect().contains(at.toPoint()))
        return std::nullopt;
    const double x = xAxis->pixelToCoord(at.x());
    const double y = yAxis->pixelToCoord(at.y());
    const QCPRange xCells = wholeCells(xs_);
    const QCPRange yCells = wholeCells(ys_);
    // The nearest value alone would always find a point, so a place beyond the outer cells' half
    // widths is rejected first.
    if (!xCells.contains(x) || !yCells.contains(y))
        return std::nullopt;
    return nearestIndex(xs_, x) * ys_.size() + nearestIndex(ys_, y);
}

void SweepMap::showAll()
{
    if (xs_.empty() || ys_.empty())
        return;
    xAxis->setRange(wholeCells(xs_));
    yAxis->setRange(wholeCells(ys_));
}

QString SweepMap::readoutAt(double x, double y) const
{
    if (xs_.empty() || ys_.empty())
        return QString();
    const std::size_t i = nearestIndex(xs_, x);
    const std::size_t j = nearestIndex(ys_, y);
    // The nearest point is taken at any distance, so a place past the grid's edge reads the edge
    // cell.
    const std::size_t k = i * ys_.size() + j;
    const double value = k < values_.size() ? values_[k] : std::numeric_limits<double>::quiet_NaN();
    const QString figure = std::isfinite(value) ? plotkit::readoutLine(figureLabel_, value)
                                                : plotkit::splitLabel(figureLabel_).quantity + QStringLiteral("：无结果");
    return plotkit::readoutLine(xLabel_, xs_[i]) + QLatin1Char('\n') + plotkit::readoutLine(yLabel_, ys_[j]) +
           QLatin1Char('\n') + figure;
}

} // namespace quarvel::ui
