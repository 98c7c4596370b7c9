#pragma once

#include "core/shot_result.h"

#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace quarvel::ui {

// A plot of one figure against one parameter, with labelled axes and the
// best point marked: the highest or the lowest, as the figure improves.
class SweepPlot : public QWidget {
public:
    explicit SweepPlot(QWidget* parent);

    void setAxes(const QString& xLabel, const QString& yLabel, FigureBetter better);
    void setPoints(std::vector<QPointF> points);

    // The best point so far, if any.
    std::optional<QPointF> best() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString xLabel_, yLabel_;
    FigureBetter better_ = FigureBetter::Higher;
    std::vector<QPointF> points_;
};

} // namespace quarvel::ui
