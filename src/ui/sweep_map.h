#pragma once

#include "core/shot_result.h"

#include <QString>
#include <qcustomplot.h>

#include <optional>
#include <vector>

namespace quarvel::plotkit {
class PointReadout;
}

namespace quarvel::ui {

// A map of one figure over two parameters: a cell per point of the grid,
// coloured on a colour scale titled with the figure and its unit, empty where
// the point failed or is not done yet; the best cell marked, a readout of
// the cell under the mouse, zoom and pan, and a double click to see the
// whole grid again.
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
    // The best cell so far, if any.
    std::optional<Cell> best() const;
    // What the readout says at (x, y): both parameters and the figure of the
    // cell there, with their units; nothing without a grid.
    QString readoutAt(double x, double y) const;

    QCPColorMap* colorMap() const { return map_; }
    QCPColorScale* colorScale() const { return scale_; }
    QCPItemTracer* bestMarker() const { return bestMarker_; }
    plotkit::PointReadout* readout() const { return readout_; }

private:
    void setupAxes();
    void setupBestMarker();
    void showBest();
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
    QCPItemTracer* bestMarker_ = nullptr;
    QCPItemTracer* bestHalo_ = nullptr;
    plotkit::PointReadout* readout_ = nullptr;
};

} // namespace quarvel::ui
