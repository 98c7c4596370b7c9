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
    if (range.size() == 0.0)
        range = QCPRange(range.lower - 0.5, range.upper + 0.5);
    return range;
}

// The range of an axis that shows its first and last cells whole: half a
// cell beyond their centres.
QCPRange wholeCells(const std::vector<double>& values)
{
    const QCPRange centres = cellCentres(values);
    const double halfCell = values.size() > 1 ? centres.size() / double(values.size() - 1) / 2.0 : 0.5;
    return QCPRange(centres.lower - halfCell, centres.upper + halfCell);
}

// The map's cell of point i of an axis: the map's cells ascend, a sweep's
// points may descend.
int cellIndex(const std::vector<double>& values, std::size_t i)
{
    const bool descending = values.front() > values.back();
    return int(descending ? values.size() - 1 - i : i);
}

} // namespace

SweepMap::SweepMap(QWidget* parent) : QCustomPlot(parent)
{
    setObjectName(QStringLiteral("SweepMap"));
    setMinimumSize(420, 300);
    setFont(songFont(9, false));
    plotkit::prepare(this);
    setupAxes();
    setupBestMarker();
    readout_ = new plotkit::PointReadout(this, [this](double x, double y) { return readoutAt(x, y); });
    plotkit::enableZoom(this, {xAxis}, {yAxis}, [this] {
        showAll();
        replot();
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

void SweepMap::setupBestMarker()
{
    // A black ring around a white one: seen on the dark end of the scale and on the light end.
    bestMarker_ = new QCPItemTracer(this);
    bestMarker_->setStyle(QCPItemTracer::tsCircle);
    bestMarker_->setSize(18);
    bestMarker_->setPen(QPen(Qt::black, 2));
    bestMarker_->setBrush(Qt::NoBrush);
    bestMarker_->setSelectable(false);
    bestMarker_->setVisible(false);
    bestMarker_->setClipToAxisRect(false); // whole at the grid's edge
    bestHalo_ = new QCPItemTracer(this);
    bestHalo_->position->setParentAnchor(bestMarker_->position);
    bestHalo_->setStyle(QCPItemTracer::tsCircle);
    bestHalo_->setSize(14);
    bestHalo_->setPen(QPen(Qt::white, 2));
    bestHalo_->setBrush(Qt::NoBrush);
    bestHalo_->setSelectable(false);
    bestHalo_->setVisible(false);
    bestHalo_->setClipToAxisRect(false);
}

void SweepMap::setGrid(const QString& xLabel, std::vector<double> xs, const QString& yLabel, std::vector<double> ys)
{
    xLabel_ = xLabel;
    yLabel_ = yLabel;
    xs_ = std::move(xs);
    ys_ = std::move(ys);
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
    if (figureLabel != figureLabel_)
        readout_->hide();
    figureLabel_ = figureLabel;
    better_ = better;
    scale_->setLabel(plotkit::labelTitle(figureLabel));
    showBest();
    replot();
}

void SweepMap::setValues(const std::vector<double>& values)
{
    const std::size_t cells = xs_.size() * ys_.size();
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
    if (low > high)
        low = 0.0, high = 1.0;
    if (low == high)
        low -= 0.5, high += 0.5;
    map_->setDataRange(QCPRange(low, high));
}

std::optional<SweepMap::Cell> SweepMap::best() const
{
    std::optional<Cell> found;
    for (std::size_t k = 0; k < values_.size(); ++k) {
        const double value = values_[k];
        if (!std::isfinite(value))
            continue;
        const bool better = !found || (better_ == FigureBetter::Higher ? value > found->value : value < found->value);
        if (better)
            found = Cell{xs_[k / ys_.size()], ys_[k % ys_.size()], value};
    }
    return found;
}

void SweepMap::showBest()
{
    const std::optional<Cell> cell = best();
    bestMarker_->setVisible(cell.has_value());
    bestHalo_->setVisible(cell.has_value());
    if (cell)
        bestMarker_->position->setCoords(cell->x, cell->y);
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
    const std::size_t k = i * ys_.size() + j;
    const double value = k < values_.size() ? values_[k] : std::numeric_limits<double>::quiet_NaN();
    const QString figure = std::isfinite(value) ? plotkit::readoutLine(figureLabel_, value)
                                                : plotkit::splitLabel(figureLabel_).quantity + QStringLiteral("：无结果");
    return plotkit::readoutLine(xLabel_, xs_[i]) + QLatin1Char('\n') + plotkit::readoutLine(yLabel_, ys_[j]) +
           QLatin1Char('\n') + figure;
}

} // namespace quarvel::ui
