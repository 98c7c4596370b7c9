#pragma once

#include "core/shot_result.h"

#include <QPointF>
#include <QString>
#include <qcustomplot.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace quarvel::plotkit {
class Readout;
}

namespace quarvel::ui {

// A plot of one figure against one parameter: points joined by a line, axes
// titled with quantity and unit, the best point marked (the highest or the
// lowest, as the figure improves; of a figure that improves neither way, the
// highest and the lowest), a readout of the computed point nearest the mouse,
// zoom and pan, and a double click to see every point again. A click on a
// point tells which it is.
class SweepPlot : public QCustomPlot {
public:
    explicit SweepPlot(QWidget* parent);

    // The labels as the windows write them, unit in brackets ("电容（uF）").
    void setAxes(const QString& parameterLabel, const QString& figureLabel, FigureBetter better);
    // The computed points, in the parameter's order; the axes take them all in.
    void setPoints(std::vector<QPointF> points);

    // The best point so far, if any and if the figure has a better way.
    std::optional<QPointF> best() const;
    // The points of the highest and of the lowest figure, if any.
    std::optional<QPointF> highest() const;
    std::optional<QPointF> lowest() const;

    // The place in setPoints' list of the point drawn within a few pixels of
    // a place on the plot (widget coordinates), if any.
    std::optional<std::size_t> pointNear(const QPointF& at) const;
    // Called with that place when a point is clicked.
    void setOnPointClicked(std::function<void(std::size_t index)> clicked) { clicked_ = std::move(clicked); }
    // What the readout says at x: the parameter and the figure of the
    // computed point nearest x, with their units; nothing without points.
    QString readoutAt(double x) const;

    QCPGraph* curve() const { return curve_; }
    // The marker of the best point, or of the highest of a figure that has
    // no better way; the marker of the lowest of such a figure.
    QCPItemTracer* bestMarker() const { return bestMarker_; }
    QCPItemTracer* lowestMarker() const { return lowestMarker_; }
    plotkit::Readout* readout() const { return readout_; }

private:
    void setupAxes();
    void setupMarkers();
    void showBest();
    // Puts a marker on a point, its label on the side of the middle of the range.
    void placeMarker(QCPItemTracer* marker, QCPItemText* label, const std::optional<QPointF>& point);
    // Every point in view, with a little room around them.
    void showAll();

    QString parameterLabel_, figureLabel_;
    FigureBetter better_ = FigureBetter::Higher;
    std::vector<QPointF> points_;
    QCPGraph* curve_ = nullptr;
    QCPItemTracer* bestMarker_ = nullptr;
    QCPItemText* bestLabel_ = nullptr;
    QCPItemTracer* lowestMarker_ = nullptr;
    QCPItemText* lowestLabel_ = nullptr;
    std::function<void(std::size_t)> clicked_;
    plotkit::Readout* readout_ = nullptr;
};

} // namespace quarvel::ui
