#pragma once

#include "core/shot_result.h"

#include <QString>
#include <qcustomplot.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace quarvel::plotkit {
class PointReadout;
}

namespace quarvel::ui {

// A map of one figure over two parameters: a cell per point of the grid,
// coloured on a colour scale titled with the figure and its unit, empty where
// the point failed or is not done yet; the best cell marked (of a figure that
// improves neither way, the highest and the lowest), a readout of the cell
// under the mouse, zoom and pan, and a double click to see the whole grid
// again. A click on a cell tells which point it is.
class SweepMap : public QCustomPlot {
public:
    explicit SweepMap(QWidget* parent);

    // The grid: the values of the first parameter (across) and of the second
    // (up), with their labels as the windows write them ("电容（uF）"), and the
    // figure's label and which way it improves. Every cell is empty.
    void setGrid(const QString& xLabel, std::vector<double> xs, const QString& yLabel, std::vector<double> ys);
    void setFigure(const QString& figureLabel, FigureBetter better);
    // The figure of every point in grid order (the second parameter varying
    // fastest), NaN where there is none; fewer values leave the rest empty.
    void setValues(const std::vector<double>& values);

    struct Cell {
        double x = 0.0;
        double y = 0.0;
        double value = 0.0;
    };
    // The best cell so far, if any and if the figure has a better way.
    std::optional<Cell> best() const;
    // The cells of the highest and of the lowest figure, if any.
    std::optional<Cell> highest() const;
    std::optional<Cell> lowest() const;

    // The place in grid order of the point whose cell is at a place on the
    // map (widget coordinates), if the grid has one there.
    std::optional<std::size_t> pointAt(const QPointF& at) const;
    // Called with that place when a cell is clicked.
    void setOnPointClicked(std::function<void(std::size_t index)> clicked) { clicked_ = std::move(clicked); }
    // What the readout says at (x, y): both parameters and the figure of the
    // cell there, with their units; nothing without a grid.
    QString readoutAt(double x, double y) const;

    QCPColorMap* colorMap() const { return map_; }
    QCPColorScale* colorScale() const { return scale_; }
    // The marker of the best cell, or of the highest of a figure that has no
    // better way; the marker of the lowest of such a figure.
    QCPItemTracer* bestMarker() const { return best_.ring; }
    QCPItemTracer* lowestMarker() const { return lowest_.ring; }
    plotkit::PointReadout* readout() const { return readout_; }

private:
    void setupAxes();
    // A marker of a cell: a black ring around a white one, and its label.
    struct Marker {
        QCPItemTracer* ring = nullptr;
        QCPItemTracer* halo = nullptr;
        QCPItemText* label = nullptr;
    };
    Marker cellMarker();
    void showBest();
    void placeMarker(const Marker& marker, const std::optional<Cell>& cell);
    // The cell of the highest or the lowest figure.
    std::optional<Cell> extreme(bool high) const;
    void showAll();
    // The grid's cell of the point at index (i, j) of the two axes.
    void setCell(std::size_t i, std::size_t j, double value);
    // The colours span the values there are.
    void fitColours();

    QString xLabel_, yLabel_, figureLabel_;
    FigureBetter better_ = FigureBetter::Higher;
    std::vector<double> xs_, ys_;
    std::vector<double> values_;
    QCPColorMap* map_ = nullptr;
    QCPColorScale* scale_ = nullptr;
    Marker best_;
    Marker lowest_;
    std::function<void(std::size_t)> clicked_;
    plotkit::PointReadout* readout_ = nullptr;
};

} // namespace quarvel::ui
