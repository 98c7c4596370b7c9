#pragma once

// The curves of one or more shots in five stacked panels sharing the time
// axis: current, capacitor voltage, velocity, position and force. The
// analysis window shows it; a renderer without windows can build it alone
// and export pictures of it.
//
//     AnalysisView view;
//     view.setCurveSets({{"本次", curves}});
//     QByteArray picture = view.svg(1200, 900);

#include "core/shot_curves.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <array>
#include <cstddef>
#include <vector>

class QCustomPlot;
class QCPAxisRect;
class QCPGraph;
class QCPPainter;
class QCPItemStraightLine;
class QCPItemText;

namespace quarvel::plotkit {
class Readout;
} // namespace quarvel::plotkit

namespace quarvel::ui {

class AnalysisView : public QWidget {
    Q_OBJECT

public:
    // The panels from top to bottom.
    enum class Panel { Current, Voltage, Velocity, Position, Force };
    static constexpr std::size_t kPanels = 5;

    explicit AnalysisView(QWidget* parent = nullptr);

    // The sets to draw, each in the next series colour and named in the
    // legend by its label: first the reference(s), then the shot. The axes
    // cover all of them. An empty list leaves empty panels.
    void setCurveSets(std::vector<LabelledCurves> sets);
    const std::vector<LabelledCurves>& curveSets() const { return sets_; }

    // The picture at a size in pixels: SVG with its texts as text, and PNG.
    QByteArray svg(int width, int height);
    QByteArray png(int width, int height);

    // Back to the whole time of every set, as a double click does.
    void showAll();

    // What the readout says at a time in ms: the time, then each curve's
    // value there, one per set, joined by " / " in the legend's order.
    QString readoutAt(double tMs) const;
    // Places the readout at a time in ms, as the mouse does (for tests and
    // benchmarks).
    void moveReadout(double tMs);
    QString readoutText() const;

    // The plot, its panels and the graph of a set in a panel, for tests.
    QCustomPlot* plot() const { return plot_; }
    QCPAxisRect* panel(Panel which) const;
    QCPGraph* graph(Panel which, std::size_t set) const;
    // The dashed lines where the diode phase starts (in every panel, for each
    // set that reached it) and the lines of the rail's end (in the position
    // panel, one per set), with their labels "续流" and "轨道末端", written once.
    const std::vector<QCPItemStraightLine*>& phaseMarks() const { return phaseMarks_; }
    const std::vector<QCPItemStraightLine*>& railEndMarks() const { return railEndMarks_; }
    QCPItemText* phaseLabel() const { return phaseLabel_; }
    QCPItemText* railEndLabel() const { return railEndLabel_; }

private:
    void setupPanels();
    void drawSet(std::size_t index);
    void markDiodePhase(std::size_t index);
    void markRailEnd(std::size_t index);
    void removeMarks();
    void fitValueAxes();
    // Draws the picture into painter at a size, readout hidden, then lays
    // the plot out again for the screen.
    void render(QCPPainter& painter, int width, int height);

    QCustomPlot* plot_;
    plotkit::Readout* readout_ = nullptr;
    std::array<QCPAxisRect*, kPanels> panels_{};
    std::vector<LabelledCurves> sets_;
    std::vector<std::array<QCPGraph*, kPanels>> graphs_;
    std::vector<QCPItemStraightLine*> phaseMarks_;
    std::vector<QCPItemStraightLine*> railEndMarks_;
    QCPItemText* phaseLabel_ = nullptr;
    QCPItemText* railEndLabel_ = nullptr;
};

} // namespace quarvel::ui
