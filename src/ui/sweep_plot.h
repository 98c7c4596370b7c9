#pragma once

#include "core/shot_result.h"

#include <QPointF>
#include <QString>
#include <qcustomplot.h>

#include <optional>
#include <vector>

namespace quarvel::plotkit {
class Readout;
}

namespace quarvel::ui {

// A plot of one figure against one parameter: points joined by a line, axes
// titled with quantity and unit, the best point marked (the highest or the
// lowest, as the figure improves), a readout of the computed point nearest
// the mouse, zoom and pan, and a double click to see every point again.
class SweepPlot : public QCustomPlot {
public:
    explicit SweepPlot(QWidget* parent);

    // The labels as the windows write them, unit in brackets ("电容（uF）").
    void setAxes(const QString& parameterLabel, const QString& figureLabel, FigureBetter better);
    // The computed points, in the parameter's order; the axes take them all in.
    void setPoints(std::vector<QPointF> points);

    // The best point so far, if any.
    std::optional<QPointF> best() const;
    // What the readout says at x: the parameter and the figure of the
    // computed point nearest x, with their units; nothing without points.
    QString readoutAt(double x) const;

    QCPGraph* curve() const { return curve_; }
    QCPItemTracer* bestMarker() const { return bestMarker_; }
    plotkit::Readout* readout() const { return readout_; }

private:
    void setupAxes();
    void setupBestMarker();
    void showBest();
    // Every point in view, with a little room around them.
    void showAll();

    QString parameterLabel_, figureLabel_;
    FigureBetter better_ = FigureBetter::Higher;
    std::vector<QPointF> points_;
    QCPGraph* curve_ = nullptr;
    QCPItemTracer* bestMarker_ = nullptr;
    QCPItemText* bestLabel_ = nullptr;
    plotkit::Readout* readout_ = nullptr;
};

} // namespace quarvel::ui
