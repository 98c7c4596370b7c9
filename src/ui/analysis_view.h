#pragma once

// The curves of one or more shots in five stacked panels sharing the time
// axis: current, capacitor voltage, velocity, position and force. The
// analysis window shows it; a renderer without windows can build it alone
// and export pictures of it.
//
//     AnalysisView view;
//     view.setCurveSets({{"本次", curves}});
//     QByteArray picture = view.svg(1200, 900);

#include "core/checks/design_checks.h"
#include "core/shot_curves.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class QCustomPlot;
class QCPAxis;
class QCPAxisRect;
class QCPGraph;
class QCPPainter;
class QCPItemStraightLine;
class QCPItemText;
class QCPItemTracer;
class QCPMarginGroup;
class QLabel;

namespace quarvel::plotkit {
class Readout;
} // namespace quarvel::plotkit

namespace quarvel::ui {

// A conductor whose heating the view draws: the armature or a rail, its
// material and its current-carrying section, m².
struct HeatedConductor {
    std::string label; // "电枢", "导轨"
    const ConductorMaterial* material = nullptr;
    double area = 0.0;
};

// The conductors of the ratings whose area and material are both stated: the
// armature, then the rail.
std::vector<HeatedConductor> heatedConductors(const DesignRatings& ratings);

// A conductor's temperature rise, K, at each of a shot's samples: the running
// action integral ∫I²dt by the trapezoid rule between the samples, heating
// the conductor adiabatically from 20 °C (adiabaticTemperatureRise). Where
// the rise is no longer finite (far past melting) the curve ends.
std::vector<double> temperatureRiseCurve(const std::vector<CurveSample>& samples, const ConductorMaterial& material,
                                         double area);

class AnalysisView : public QWidget {
    Q_OBJECT

public:
    // The panels from top to bottom.
    enum class Panel { Current, Voltage, Velocity, Position, Force };
    static constexpr std::size_t kPanels = 5;

    explicit AnalysisView(QWidget* parent = nullptr);

    // The sets to draw, each in its colour (by default the next series
    // colour) and named in the legend and the readout by its label. The axes
    // cover all of them. An empty list leaves empty panels.
    void setCurveSets(std::vector<LabelledCurves> sets, std::vector<QColor> colours = {});
    const std::vector<LabelledCurves>& curveSets() const { return sets_; }
    QColor colourOf(std::size_t set) const;

    // The conductors whose temperature rise a sixth panel draws below the
    // five, for every set: the armature solid, the rail dashed, with each
    // material's melting as a dotted line. None: the five panels alone.
    void setHeatedConductors(std::vector<HeatedConductor> conductors);
    const std::vector<HeatedConductor>& heatedConductors() const { return conductors_; }
    // The heating panel, while there is one, and a set's graph of a conductor there.
    QCPAxisRect* heatingPanel() const { return heatingPanel_; }
    QCPGraph* heatingGraph(std::size_t set, std::size_t conductor) const;

    // The picture at a size in pixels: SVG with its texts as text, and PNG.
    QByteArray svg(int width, int height);
    QByteArray png(int width, int height);

    // Back to the whole time of every set, as a double click does.
    void showAll();

    // The readout: a line through every panel at the mouse, a dot on each
    // curve there, and in a strip above the panels a row per set, named and
    // in its colour, of the five values there. With a marker set (Shift+click)
    // the strip also tells how far the mouse is from it, in time and in each
    // value; without the mouse on the panels it tells the values at the marker.
    //
    // The strip's text as plain text at a time in ms: the time (and the
    // marker's, and Δt), then a line per set in the legend's order:
    // "【本次】电流 1.000 kA，…" ("—" where a set has ended by then; with a
    // marker each value followed by its difference, "（Δ +0.2000）").
    QString readoutAt(double tMs) const;
    // Places the readout at a time in ms, as the mouse does (for tests and
    // benchmarks); nan takes it away.
    void moveReadout(double tMs);
    // The strip's plain text while the readout is on the panels; empty otherwise.
    QString readoutText() const;
    QLabel* readoutStrip() const { return strip_; }
    // The dots of the readout, a row per set of one per panel.
    const std::vector<std::array<QCPItemTracer*, kPanels>>& readoutDots() const { return dots_; }

    // The values at a time in ms as a table to paste (tab-separated, a row per
    // set, a heading first): what 复制数值 copies.
    QString valuesAt(double tMs) const;

    // The marker, at a time in ms, or none: a dash-dotted line through every panel.
    void setMarker(std::optional<double> tMs);
    std::optional<double> marker() const { return marker_; }
    const std::vector<QCPItemStraightLine*>& markerLines() const { return markerLines_; }

    // The time under a place on the plot (its widget coordinates), if that is on a panel.
    std::optional<double> timeAt(const QPoint& at) const;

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

signals:
    // A right click on a panel, at a time in ms: the window offers its menu there.
    void panelMenuRequested(double tMs, const QPoint& globalPos);

private:
    void setupPanels();
    // Makes or removes the heating panel as the conductors ask, and draws its curves.
    void layOutHeatingPanel();
    void drawHeating();
    // Whether a panel carries the time's ticks and title, as the bottom one does.
    void setBottom(QCPAxisRect* rect, bool bottom);
    void drawSet(std::size_t index);
    void markDiodePhase(std::size_t index);
    void markRailEnd(std::size_t index);
    void removeMarks();
    void fitValueAxes();
    // The readout at a time, or the values at the marker, or none: the strip and the dots.
    void showReading(std::optional<double> tMs);
    QString stripHtml(std::optional<double> tMs) const;
    // Draws the picture into painter at a size, readout hidden, then lays
    // the plot out again for the screen.
    void render(QCPPainter& painter, int width, int height);

    QCustomPlot* plot_;
    QLabel* strip_;
    plotkit::Readout* readout_ = nullptr;
    std::array<QCPAxisRect*, kPanels> panels_{};
    std::vector<LabelledCurves> sets_;
    std::vector<QColor> colours_;
    std::vector<std::array<QCPItemTracer*, kPanels>> dots_;
    std::optional<double> marker_;
    std::vector<QCPItemStraightLine*> markerLines_;
    std::vector<std::array<QCPGraph*, kPanels>> graphs_;
    std::vector<QCPItemStraightLine*> phaseMarks_;
    std::vector<QCPItemStraightLine*> railEndMarks_;
    QCPItemText* phaseLabel_ = nullptr;
    QCPItemText* railEndLabel_ = nullptr;
    QCPMarginGroup* margins_ = nullptr;
    QList<QCPAxis*> timeAxes_;
    std::vector<HeatedConductor> conductors_;
    QCPAxisRect* heatingPanel_ = nullptr;
    std::vector<std::vector<QCPGraph*>> heatingGraphs_; // by set, then conductor
    std::vector<QCPItemStraightLine*> meltingMarks_;
    QCPItemText* heatingKey_ = nullptr;
};

} // namespace quarvel::ui
