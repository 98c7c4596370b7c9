/*
 * Checks the five-panel curve view and the curve analysis window that hosts it. Most view checks
 * feed four hand-made samples through setCurveSets and read back graphs, marks, axis ranges,
 * readout text and pictures. Some drive the view with synthetic mouse events after show,
 * settleEvents and replot have laid it out. The window checks go through the fixture: solve runs a
 * shot from MainWindow and analysis finds the one CurveAnalysisWindow under it. Errors land in a
 * RecordingReporter, and ScriptedDialogs supplies file names and receives clipboard text, so every
 * outcome is read back without real dialogs.
 */
#include "driver.h"
#include "gtest_qt.h"

#include "core/shot_result.h"
#include "ui/analysis_view.h"
#include "ui/analysis_window.h"
#include "ui/plot_kit.h"
#include "ui/main_window.h"
#include "ui/results_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

namespace quarvel::ui::testing {
namespace {

using driver::RecordingReporter;
using driver::settleEvents;
using Panel = AnalysisView::Panel;

// Four samples that are easy to follow: the capacitor phase until 2 ms, the
// diode phase after it, on rails of 40 mm.
ShotCurves handMadeCurves()
{
    ShotCurves curves;
    // Each row is time in s, then current in A, capacitor voltage in V, velocity in m/s, position
    // in m and force in N, as the panel expectations read them: 2000 A shows as 2.0 kA and 0.005 m
    // as 5 mm.
    curves.samples = {
        {0.0, 0.0, 300.0, 0.0, 0.0, 0.0},
        {1e-3, 2000.0, 100.0, 10.0, 0.005, 1.2},
        {2e-3, 1000.0, 50.0, 20.0, 0.02, 0.3},
        {3e-3, 500.0, 50.0, 25.0, 0.04, 0.075},
    };
    // In seconds, so the phase mark lands at 2.0 on the millisecond time axis.
    curves.diodePhaseStart = 2e-3;
    // In metres; the position panel draws it as a horizontal line at 40 mm.
    curves.railLength = 0.04;
    return curves;
}

// Copies the keys in the order of the graph's data container, which QCustomPlot keeps sorted by
// key, so index i is the i-th sample in time.
std::vector<double> keysOf(const QCPGraph& graph)
{
    std::vector<double> keys;
    for (auto it = graph.data()->constBegin(); it != graph.data()->constEnd(); ++it)
        keys.push_back(it->key);
    return keys;
}

// Same walk as keysOf, but collects the plotted values, already scaled to the panel's unit.
std::vector<double> valuesOf(const QCPGraph& graph)
{
    std::vector<double> values;
    for (auto it = graph.data()->constBegin(); it != graph.data()->constEnd(); ++it)
        values.push_back(it->value);
    return values;
}

// A tick step of 1, 2, 2.5 or 5 × 10^k.
bool isRoundStep(double step)
{
    // Splits the step into decade and mantissa, e.g. 0.25 gives decade 0.1 and mantissa 2.5, which
    // matches; a step of zero or below makes log10 non-finite and nothing matches.
    const double decade = std::pow(10.0, std::floor(std::log10(step)));
    const double mantissa = step / decade;
    // 10 is listed because log10 of an exact power of ten can land just below the integer, leaving
    // the decade one too small and the mantissa close to 10.
    constexpr double kRound[] = {1.0, 2.0, 2.5, 5.0, 10.0};
    return std::any_of(std::begin(kRound), std::end(kRound),
                       [mantissa](double round) { return std::abs(mantissa - round) < 1e-9; });
}

// One row of the panel table: which panel, the left-axis title it must carry and its four expected
// values in that panel's unit.
struct PanelCase {
    Panel panel;
    const char* title;
    std::vector<double> values;
};

TEST(AnalysisView, EachPanelPlotsItsQuantityInItsUnitAgainstTimeInMs)
{
    AnalysisView view;
    view.resize(800, 900);
    // A single set, so graph index 0 in every panel belongs to it.
    view.setCurveSets({{"本次", handMadeCurves()}});
    const std::vector<PanelCase> cases{
        {Panel::Current, "电流 (kA)", {0.0, 2.0, 1.0, 0.5}},
        {Panel::Voltage, "电容电压 (V)", {300.0, 100.0, 50.0, 50.0}},
        {Panel::Velocity, "速度 (m/s)", {0.0, 10.0, 20.0, 25.0}},
        {Panel::Position, "位移 (mm)", {0.0, 5.0, 20.0, 40.0}},
        {Panel::Force, "受力 (N)", {0.0, 1.2, 0.3, 0.075}},
    };
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.title);
        const QCPGraph* graph = view.graph(c.panel, 0);
        ASSERT_NE(graph, nullptr);
        // The graph must sit in its own panel's axis rect, not just somewhere in the plot.
        EXPECT_EQ(graph->keyAxis()->axisRect(), view.panel(c.panel));
        const std::vector<double> keys = keysOf(*graph);
        const std::vector<double> values = valuesOf(*graph);
        ASSERT_EQ(keys.size(), 4u);
        ASSERT_EQ(values.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            // Sample times 0, 1e-3, 2e-3 and 3e-3 s become keys 0, 1, 2 and 3 ms.
            EXPECT_DOUBLE_EQ(keys[i], double(i));
            EXPECT_DOUBLE_EQ(values[i], c.values[i]);
        }
        EXPECT_EQ(view.panel(c.panel)->axis(QCPAxis::atLeft)->label(), c.title);
        // Only the bottom panel tells the time.
        const QCPAxis* time = view.panel(c.panel)->axis(QCPAxis::atBottom);
        // Force is the lowest panel, so only it shows tick labels and the time title.
        const bool bottom = c.panel == Panel::Force;
        EXPECT_EQ(time->tickLabels(), bottom);
        EXPECT_EQ(time->label(), bottom ? "时间 (ms)" : "");
        // The axes cover the whole shot.
        EXPECT_DOUBLE_EQ(time->range().lower, 0.0);
        EXPECT_DOUBLE_EQ(time->range().upper, 3.0);
        const QCPRange value = view.panel(c.panel)->axis(QCPAxis::atLeft)->range();
        // Strict inequalities require padding on the value axis: a series whose minimum is 0 must
        // still show a little below 0.
        EXPECT_LT(value.lower, *std::min_element(c.values.begin(), c.values.end()));
        EXPECT_GT(value.upper, *std::max_element(c.values.begin(), c.values.end()));
    }
    // The legend names the set once.
    ASSERT_EQ(view.plot()->legend->itemCount(), 1);
    // One legend item for five graphs means only one graph per set enters the legend, and it
    // carries the set's label.
    EXPECT_EQ(view.plot()->legend->itemWithPlottable(view.graph(Panel::Current, 0))->plottable()->name(), "本次");
}

TEST(AnalysisView, MarksTheDiodePhaseInEveryPanelAndTheRailsEndInThePositionPanel)
{
    AnalysisView view;
    view.setCurveSets({{"本次", handMadeCurves()}});
    // One vertical phase mark per panel, indexed like Panel.
    ASSERT_EQ(view.phaseMarks().size(), AnalysisView::kPanels);
    for (std::size_t i = 0; i < AnalysisView::kPanels; ++i) {
        const QCPItemStraightLine* mark = view.phaseMarks()[i];
        EXPECT_EQ(mark->clipAxisRect(), view.panel(Panel(i)));
        EXPECT_EQ(mark->pen().style(), Qt::DashLine);
        // Both ends of the straight line sit at x = 2 ms, making it vertical at the phase start.
        EXPECT_DOUBLE_EQ(mark->point1->coords().x(), 2.0);
        EXPECT_DOUBLE_EQ(mark->point2->coords().x(), 2.0);
    }
    ASSERT_NE(view.phaseLabel(), nullptr);
    EXPECT_EQ(view.phaseLabel()->text(), "续流");
    EXPECT_DOUBLE_EQ(view.phaseLabel()->position->coords().x(), 2.0);

    // Only the position panel gets a rail-end line; the other panels have no length axis.
    ASSERT_EQ(view.railEndMarks().size(), 1u);
    const QCPItemStraightLine* railEnd = view.railEndMarks()[0];
    EXPECT_EQ(railEnd->clipAxisRect(), view.panel(Panel::Position));
    EXPECT_DOUBLE_EQ(railEnd->point1->coords().y(), 40.0);
    EXPECT_DOUBLE_EQ(railEnd->point2->coords().y(), 40.0);
    ASSERT_NE(view.railEndLabel(), nullptr);
    EXPECT_EQ(view.railEndLabel()->text(), "轨道末端");

    // A shot that ended in the capacitor phase has no phase mark; the marks
    // of the sets before are gone.
    ShotCurves capacitorOnly = handMadeCurves();
    // Clearing the optional phase start models a shot that never reached the diode phase.
    capacitorOnly.diodePhaseStart.reset();
    view.setCurveSets({{"本次", capacitorOnly}});
    // setCurveSets rebuilds the marks, so the old phase marks and label are dropped and none are
    // made; the rail end stays because railLength is still set.
    EXPECT_TRUE(view.phaseMarks().empty());
    EXPECT_EQ(view.phaseLabel(), nullptr);
    EXPECT_EQ(view.railEndMarks().size(), 1u);
}

TEST(AnalysisView, TicksStepByRoundValuesAfterAReplot)
{
    AnalysisView view;
    view.resize(900, 1000);
    ShotCurves curves = handMadeCurves();
    // Scaling puts the peak at 2.74 kA, so a well-chosen tick step has to be picked rather than
    // falling out of the data.
    for (CurveSample& sample : curves.samples)
        sample.I *= 1.37; // a peak that is no round number
    view.setCurveSets({{"本次", curves}});
    // The tick vector is filled during a replot, so it would still be empty without this call.
    view.plot()->replot();
    for (std::size_t i = 0; i < AnalysisView::kPanels; ++i) {
        for (const QCPAxis::AxisType type : {QCPAxis::atBottom, QCPAxis::atLeft}) {
            const QVector<double> ticks = view.panel(Panel(i))->axis(type)->tickVector();
            ASSERT_GE(ticks.size(), 2) << "panel " << i;
            // The step is taken from the first two ticks only; the ticker is expected to space the
            // rest evenly.
            const double step = ticks[1] - ticks[0];
            EXPECT_TRUE(isRoundStep(step)) << "panel " << i << " step " << step;
        }
    }
}

TEST(AnalysisView, ReadoutTellsEachCurvesValueInterpolatedWithItsUnit)
{
    AnalysisView view;
    view.setCurveSets({{"本次", handMadeCurves()}});
    // Linear interpolation between 0 and 1 ms, halfway: current 0 + 0.5 × 2000 A = 1.000 kA,
    // voltage 300 + 0.5 × (100 − 300) = 200.0 V, velocity 5, position 2.5 mm, force 0.6. Each
    // value is printed with four significant digits.
    view.moveReadout(0.5);
    EXPECT_EQ(view.readoutText(), "t = 0.5000 ms\n"
                                  "【本次】电流 1.000 kA，电容电压 200.0 V，速度 5.000 m/s，位移 2.500 mm，受力 0.6000 N");

    // With two sets, a line per set in the legend's order; a set that has
    // ended by then has no values.
    ShotCurves longer = handMadeCurves();
    // A fifth sample at 4 ms makes this set outlast the plain one by 1 ms.
    longer.samples.push_back({4e-3, 250.0, 50.0, 27.0, 0.05, 0.02});
    view.setCurveSets({{"对照 1：电容器电压 310 V", handMadeCurves()}, {"本次", longer}});
    // Halfway between 3 and 4 ms: (500 + 250) / 2 = 375 A shows as 0.3750 kA, and (0.075 + 0.02) /
    // 2 = 0.0475 N. The reference ended at 3 ms, so its row shows dashes.
    view.moveReadout(3.5);
    EXPECT_EQ(view.readoutText(), "t = 3.500 ms\n"
                                  "【对照 1：电容器电压 310 V】电流 —，电容电压 —，速度 —，位移 —，受力 —\n"
                                  "【本次】电流 0.3750 kA，电容电压 50.00 V，速度 26.00 m/s，位移 45.00 mm，受力 0.04750 N");
    view.moveReadout(1.0);
    // An exact sample time returns that sample: 2000 A at 1 ms.
    EXPECT_TRUE(view.readoutText().contains("【本次】电流 2.000 kA"));
    // NaN means the pointer is off the panels, and the readout becomes empty.
    view.moveReadout(std::nan(""));
    EXPECT_EQ(view.readoutText(), "");
}

TEST(AnalysisView, ReadoutStandsAboveThePanelsInEachCurvesColourWithADotOnEachCurve)
{
    AnalysisView view;
    view.resize(800, 900);
    ShotCurves longer = handMadeCurves();
    longer.samples.push_back({4e-3, 250.0, 50.0, 27.0, 0.05, 0.02});
    // Index 1 of the shared palette, passed per set alongside the labels.
    const QColor gold = plotkit::seriesColours()[1];
    view.setCurveSets({{"对照 2：电容 30000 uF", longer}, {"本次", handMadeCurves()}}, {gold, Qt::black});
    // Showing, settling and replotting gives the strip and the plot real geometry, which the
    // layout check below needs.
    view.show();
    settleEvents();
    view.plot()->replot();

    // The strip lies above the panels, never over a curve.
    const QLabel* strip = view.readoutStrip();
    ASSERT_TRUE(strip->isVisible());
    // Qt's bottom() is inclusive, so the strip may end on the row just above the plot but never
    // inside it.
    EXPECT_LE(strip->geometry().bottom(), view.plot()->geometry().top());

    view.moveReadout(1.0);
    // Each set's row by its name, in its colour.
    const QString html = strip->text();
    EXPECT_TRUE(html.contains("对照 2：电容 30000 uF"));
    EXPECT_TRUE(html.contains(gold.name()));
    EXPECT_TRUE(html.contains(QColor(Qt::black).name()));
    EXPECT_TRUE(html.contains("t = 1.000 ms"));

    // A dot on every curve at the readout's time, in the set's colour, on the curve.
    ASSERT_EQ(view.readoutDots().size(), 2u);
    for (std::size_t set = 0; set < 2; ++set) {
        for (std::size_t p = 0; p < AnalysisView::kPanels; ++p) {
            // Dots are indexed first by set, then by panel.
            QCPItemTracer* dot = view.readoutDots()[set][p];
            EXPECT_TRUE(dot->visible()) << set << ", " << p;
            EXPECT_EQ(dot->brush().color(), view.colourOf(set));
            EXPECT_EQ(dot->clipAxisRect(), view.panel(Panel(p)));
            // A tracer moves onto its graph only when it is updated, normally at replot; calling
            // it here lets the position be read directly.
            dot->updatePosition();
            EXPECT_DOUBLE_EQ(dot->position->key(), 1.0);
        }
    }
    // Set 0 is the longer set; at 1 ms its current is 2000 A, which the current panel plots as
    // 2.0.
    EXPECT_DOUBLE_EQ(view.readoutDots()[0][0]->position->value(), 2.0); // 2000 A
    EXPECT_DOUBLE_EQ(view.readoutDots()[1][2]->position->value(), 10.0); // 10 m/s

    // Past the end of the shorter set, its dots go; the strip tells "—".
    view.moveReadout(3.5);
    EXPECT_TRUE(view.readoutDots()[0][0]->visible());
    EXPECT_FALSE(view.readoutDots()[1][0]->visible());
    EXPECT_TRUE(strip->text().contains("—"));
    // An off-panel readout hides every dot.
    view.moveReadout(std::nan(""));
    EXPECT_FALSE(view.readoutDots()[0][0]->visible());
}

TEST(AnalysisView, ShiftClickSetsAMarkerAndTheReadoutTellsTheDifferences)
{
    AnalysisView view;
    view.resize(800, 900);
    view.setCurveSets({{"本次", handMadeCurves()}});
    view.show();
    settleEvents();
    view.plot()->replot();

    // Shift+click on a panel at 1 ms.
    QCPAxisRect* velocity = view.panel(Panel::Velocity);
    // Converts 1 ms to a pixel on the velocity panel's time axis and clicks at the panel's
    // vertical centre.
    const QPoint at(int(std::lround(velocity->axis(QCPAxis::atBottom)->coordToPixel(1.0))), velocity->rect().center().y());
    QTest::mouseClick(view.plot(), Qt::LeftButton, Qt::ShiftModifier, at);
    ASSERT_TRUE(view.marker());
    // Rounding to a whole pixel moves the time a little, hence the tolerance.
    EXPECT_NEAR(*view.marker(), 1.0, 0.01);
    ASSERT_EQ(view.markerLines().size(), AnalysisView::kPanels);
    // No zoom came of the click.
    EXPECT_DOUBLE_EQ(velocity->axis(QCPAxis::atBottom)->range().lower, 0.0);
    EXPECT_DOUBLE_EQ(velocity->axis(QCPAxis::atBottom)->range().upper, 3.0);

    // Setting the marker exactly removes the pixel error before comparing differences.
    view.setMarker(1.0);
    view.moveReadout(2.0);
    // Differences are the readout minus the marker, signed: current 1 − 2 = −1.000 kA, voltage 50
    // − 100 = −50, velocity 20 − 10 = +10, position 20 − 5 = +15 mm, force 0.3 − 1.2 = −0.9.
    EXPECT_EQ(view.readoutText(), "t = 2.000 ms，标记 1.000 ms，Δt = +1.000 ms\n"
                                  "【本次】电流 1.000 kA（Δ -1.000），电容电压 50.00 V（Δ -50.00），"
                                  "速度 20.00 m/s（Δ +10.00），位移 20.00 mm（Δ +15.00），受力 0.3000 N（Δ -0.9000）");
    EXPECT_TRUE(view.readoutStrip()->text().contains("Δt = +1.000 ms"));
    // Without the mouse on the panels, the strip tells the values at the marker.
    view.moveReadout(std::nan(""));
    EXPECT_TRUE(view.readoutStrip()->text().contains("标记 1.000 ms"));
    EXPECT_TRUE(view.readoutStrip()->text().contains("2.000")); // 2 kA at 1 ms
    // The pictures leave the marker out; it is still there after.
    view.png(300, 200);
    EXPECT_TRUE(view.markerLines().front()->visible());
    // An empty optional removes the marker and all of its lines.
    view.setMarker(std::nullopt);
    EXPECT_TRUE(view.markerLines().empty());
}

// A drag with Shift held, as the mouse makes it.
void shiftDrag(QWidget* on, const QPoint& from, const QPoint& to)
{
    // Events go through sendEvent, so they are handled at once in the order sent; every event
    // carries Shift so the view treats the gesture as a box drag.
    const auto send = [on](QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, on->mapToGlobal(at), Qt::LeftButton, buttons, Qt::ShiftModifier);
        QCoreApplication::sendEvent(on, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // A move halfway gives the drag a step in between, as a real pointer would produce, before it
    // reaches the end point.
    send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    // After the release no button is still held, so the buttons state is empty while the event's
    // button stays left.
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

TEST(AnalysisView, BoxZoomNarrowsTheTimeAndThePanelsValues)
{
    AnalysisView view;
    view.resize(800, 900);
    view.setCurveSets({{"本次", handMadeCurves()}});
    view.show();
    settleEvents();
    view.plot()->replot();

    QCPAxisRect* voltage = view.panel(Panel::Voltage);
    QCPAxis* time = voltage->axis(QCPAxis::atBottom);
    QCPAxis* volts = voltage->axis(QCPAxis::atLeft);
    // Saved to show that the drag on the voltage panel leaves the current panel's values alone.
    const QCPRange currentBefore = view.panel(Panel::Current)->axis(QCPAxis::atLeft)->range();
    const auto pixel = [&](double t, double v) {
        return QPoint(int(std::lround(time->coordToPixel(t))), int(std::lround(volts->coordToPixel(v))));
    };
    // The box runs from (0.5 ms, 250 V) to (1.5 ms, 100 V); the drag goes downward, so the view
    // must order the corners itself.
    shiftDrag(view.plot(), pixel(0.5, 250.0), pixel(1.5, 100.0));
    // Time is shared, so every panel takes the box's time span.
    for (std::size_t i = 0; i < AnalysisView::kPanels; ++i) {
        const QCPRange t = view.panel(Panel(i))->axis(QCPAxis::atBottom)->range();
        EXPECT_NEAR(t.lower, 0.5, 0.02) << i;
        EXPECT_NEAR(t.upper, 1.5, 0.02) << i;
    }
    // Three volts of slack cover pixel rounding on the voltage axis.
    EXPECT_NEAR(volts->range().lower, 100.0, 3.0);
    EXPECT_NEAR(volts->range().upper, 250.0, 3.0);
    // The other panels keep their values.
    EXPECT_EQ(view.panel(Panel::Current)->axis(QCPAxis::atLeft)->range(), currentBefore);

    // A double click brings back the whole of both.
    QTest::mouseDClick(view.plot(), Qt::LeftButton, {}, voltage->rect().center());
    EXPECT_DOUBLE_EQ(time->range().upper, 3.0);
    EXPECT_LT(volts->range().lower, 50.0);
    EXPECT_GT(volts->range().upper, 300.0);
}

TEST(AnalysisView, ZoomMovesTheTimeOfEveryPanelAndADoubleClickShowsAllSetsAgain)
{
    AnalysisView view;
    view.resize(800, 900);
    ShotCurves longer = handMadeCurves();
    longer.samples.push_back({4e-3, 250.0, 50.0, 27.0, 0.05, 0.02});
    view.setCurveSets({{"对照 1", handMadeCurves()}, {"本次", longer}});
    view.show();
    for (std::size_t i = 0; i < AnalysisView::kPanels; ++i) {
        // Zooming any panel moves the time axes of all panels together, and never a value axis;
        // dragging uses the same axes.
        const QList<QCPAxis*> zoomed = view.panel(Panel(i))->rangeZoomAxes(Qt::Horizontal);
        EXPECT_EQ(zoomed.size(), int(AnalysisView::kPanels));
        EXPECT_TRUE(view.panel(Panel(i))->rangeZoomAxes(Qt::Vertical).isEmpty());
        EXPECT_EQ(view.panel(Panel(i))->rangeDragAxes(Qt::Horizontal), zoomed);
    }
    for (std::size_t i = 0; i < AnalysisView::kPanels; ++i)
        view.panel(Panel(i))->axis(QCPAxis::atBottom)->setRange(1.0, 1.5);
    view.plot()->replot();
    QTest::mouseDClick(view.plot(), Qt::LeftButton, {}, view.panel(Panel::Velocity)->rect().center());
    for (std::size_t i = 0; i < AnalysisView::kPanels; ++i) {
        const QCPRange time = view.panel(Panel(i))->axis(QCPAxis::atBottom)->range();
        EXPECT_DOUBLE_EQ(time.lower, 0.0);
        // The full range runs to 4 ms, the end of the longer set, not of the first one.
        EXPECT_DOUBLE_EQ(time.upper, 4.0);
    }
}

TEST(AnalysisView, PicturesComeAtTheSizeAskedWithTheirTextsAsText)
{
    AnalysisView view;
    view.setCurveSets({{"本次", handMadeCurves()}});
    // The SVG keeps its labels as text elements and carries the requested width; the rail-end
    // label appears in it as written.
    const QByteArray svg = view.svg(900, 700);
    EXPECT_TRUE(svg.contains("<svg"));
    EXPECT_TRUE(svg.contains("<text"));
    EXPECT_TRUE(svg.contains("width=\"900\""));
    EXPECT_TRUE(QString::fromUtf8(svg).contains("轨道末端"));

    // The PNG decodes at exactly the pixel size requested.
    const QImage png = QImage::fromData(view.png(640, 480), "PNG");
    EXPECT_EQ(png.size(), QSize(640, 480));
}

class CurveAnalysisWindowTest : public ::testing::Test {
protected:
    // Writes the given text into Text7 and clicks Command1; with the default, the later reference
    // names read 310 V.
    MainWindow& solve(const char* chargeVoltage = "310")
    {
        MainWindow& main = windows.show<MainWindow>();
        main.Text7->setText(chargeVoltage);
        main.Command1->click();
        return main;
    }
    // Looked up by object name under MainWindow; null until the window has first been opened.
    CurveAnalysisWindow* analysis()
    {
        return windows.get<MainWindow>().findChild<CurveAnalysisWindow*>("CurveAnalysisWindow");
    }
    // Reads names in legend order; the cast assumes every legend item belongs to a plottable, as
    // the view adds no other kind.
    std::vector<QString> legend()
    {
        std::vector<QString> names;
        QCPLegend* legend = analysis()->view->plot()->legend;
        for (int i = 0; i < legend->itemCount(); ++i)
            names.push_back(static_cast<QCPPlottableLegendItem*>(legend->item(i))->plottable()->name());
        return names;
    }

    // Members are built in declaration order, so the reporter and dialogs already exist when
    // windows takes them in its initializer.
    RecordingReporter reporter;
    ScriptedDialogs dialogs;
    WindowRegistry windows{reporter, &dialogs};
};

TEST_F(CurveAnalysisWindowTest, OpensOnceFromTheToolsMenuTheResultsMenuAndCtrlG)
{
    MainWindow& main = windows.show<MainWindow>();
    // Before any shot, the window says so.
    ASSERT_TRUE(main.runContextAction("曲线分析…"));
    ASSERT_NE(analysis(), nullptr);
    EXPECT_TRUE(analysis()->isVisible());
    EXPECT_EQ(analysis()->pages->currentWidget(), analysis()->message);
    EXPECT_TRUE(analysis()->message->text().contains("还没有求解过"));
    // With no shot there is nothing to pin.
    EXPECT_FALSE(analysis()->pin->isEnabled());
    // Closed, it is only hidden, and the next shot still reaches it.
    CurveAnalysisWindow* first = analysis();
    // Closing only hides it: the same object is found afterwards and still receives the next shot.
    analysis()->close();
    settleEvents();
    ASSERT_EQ(analysis(), first);
    EXPECT_FALSE(first->isVisible());

    solve();
    // The first shot switches the window to its plot page.
    EXPECT_EQ(first->pages->currentWidget(), first->view);
    ASSERT_TRUE(windows.get<ResultsWindow>().runContextAction("曲线分析…"));
    ASSERT_EQ(analysis(), first);
    EXPECT_TRUE(first->isVisible());
    analysis()->close();
    settleEvents();

    // Ctrl+G must work from both the main window and the results window.
    for (QWidget* from : {static_cast<QWidget*>(&main), static_cast<QWidget*>(&windows.get<ResultsWindow>())}) {
        // The key goes to the window the platform has made active (the one
        // just closed may still count as active until it has).
        from->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([from] { return QApplication::activeWindow() == from; }));
        QTest::keyClick(from, Qt::Key_G, Qt::ControlModifier);
        ASSERT_NE(analysis(), nullptr) << from->objectName().toStdString();
        EXPECT_TRUE(analysis()->isVisible()) << from->objectName().toStdString();
        analysis()->close();
    }
    // However it was opened, MainWindow holds exactly one analysis window.
    EXPECT_EQ(main.findChildren<CurveAnalysisWindow*>().size(), 1);
    EXPECT_TRUE(reporter.errors.empty());
}

TEST_F(CurveAnalysisWindowTest, ShowsTheLastShotWhosePeakCurrentIsTheFigure)
{
    solve();
    CurveAnalysisWindow& window = windows.get<MainWindow>().showTool<CurveAnalysisWindow>();
    const QCPGraph* current = window.view->graph(Panel::Current, 0);
    const std::vector<double> values = valuesOf(*current);
    // A real shot has many samples, unlike the hand-made four.
    ASSERT_GT(values.size(), 100u);
    const double peak = *std::max_element(values.begin(), values.end());
    // The results figure is in A; dividing by 1000 matches the kA panel, with a relative tolerance
    // of 1e-13.
    const double figure = windows.get<ResultsWindow>().readFigure(shotFigure("peakCurrent")) / 1000;
    EXPECT_NEAR(peak, figure, figure * 1e-13);
    EXPECT_EQ(legend(), std::vector<QString>{"本次"});

    // A new shot while the window is open replaces the curves.
    solve("400");
    const std::vector<double> higher = valuesOf(*window.view->graph(Panel::Current, 0));
    EXPECT_GT(*std::max_element(higher.begin(), higher.end()), peak);
    // The new shot takes the old one's place instead of adding a second set.
    EXPECT_EQ(window.view->curveSets().size(), 1u);
    EXPECT_TRUE(reporter.errors.empty());
}

TEST_F(CurveAnalysisWindowTest, ReferencesAreDrawnUnderLaterShotsNamedByWhatDiffers)
{
    solve();
    CurveAnalysisWindow& window = windows.get<MainWindow>().showTool<CurveAnalysisWindow>();
    // Pinning copies the shown shot into the reference list.
    window.pin->click();
    // The reference stands for the shot shown until the next shot.
    EXPECT_EQ(legend(), std::vector<QString>{"对照 1（本次）"});
    // Once the shown shot is pinned, pinning is disabled until another shot arrives.
    EXPECT_FALSE(window.pin->isEnabled());

    // Named by what differs in it from the shot shown, in the legend, the
    // list and the readout; the shot is 本次, in the first colour.
    solve("400");
    // References come first and the shot last. The reference's name gives its number and the input
    // that differs, with the reference's own value.
    EXPECT_EQ(legend(), (std::vector<QString>{"对照 1：电容器电压 310 V", "本次"}));
    EXPECT_EQ(window.references->item(0)->text(), "对照 1：电容器电压 310 V");
    window.view->moveReadout(0.1);
    EXPECT_TRUE(window.view->readoutText().contains("【对照 1：电容器电压 310 V】电流 ")) << window.view->readoutText().toStdString();
    // Graph 0 is the reference and graph 1 the shot; the shot takes palette colour 0 and the
    // reference colour 1.
    const QColor referenceColour = window.view->graph(Panel::Current, 0)->pen().color();
    const QColor shotColour = window.view->graph(Panel::Current, 1)->pen().color();
    EXPECT_EQ(referenceColour, plotkit::seriesColours()[1]);
    EXPECT_EQ(shotColour, plotkit::seriesColours()[0]);
    // The current axis reaches the higher peak.
    const std::vector<double> shot = valuesOf(*window.view->graph(Panel::Current, 1));
    EXPECT_GT(window.view->panel(Panel::Current)->axis(QCPAxis::atLeft)->range().upper,
              *std::max_element(shot.begin(), shot.end()));

    // Up to four references, then the window says it is full.
    for (const char* voltage : {"350", "380", "420"}) {
        window.pin->click();
        solve(voltage);
    }
    EXPECT_EQ(window.references->count(), 4);
    EXPECT_TRUE(reporter.errors.empty());
    // A fifth pin is refused with one InvalidArgument error, and the list is left as it was.
    window.pin->click();
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0].kind(), ErrorKind::InvalidArgument);
    EXPECT_NE(reporter.errors[0].message().find("对照已满"), std::string::npos);
    EXPECT_EQ(window.references->count(), 4);

    // Removing a reference: the others keep their numbers and their colours,
    // and a reference pinned after takes no number again.
    const QColor third = window.view->colourOf(2);
    // Row 1 is 对照 2.
    window.references->setCurrentRow(1);
    window.remove->click();
    EXPECT_EQ(legend(), (std::vector<QString>{"对照 1：电容器电压 310 V", "对照 3：电容器电压 350 V",
                                              "对照 4：电容器电压 380 V", "本次"}));
    // 对照 3 moves to index 1 but keeps the colour it had.
    EXPECT_EQ(window.view->colourOf(1), third);
    window.pin->click();
    // The next pin takes number 5, not the freed number 2.
    solve("450");
    EXPECT_EQ(legend(), (std::vector<QString>{"对照 1：电容器电压 310 V", "对照 3：电容器电压 350 V",
                                              "对照 4：电容器电压 380 V", "对照 5：电容器电压 420 V", "本次"}));
    EXPECT_EQ(window.view->colourOf(1), third);
    // Five sets, five distinct colours, so no colour is reused after the removal.
    std::set<QRgb> colours;
    for (std::size_t set = 0; set < 5; ++set)
        colours.insert(window.view->colourOf(set).rgb());
    EXPECT_EQ(colours.size(), 5u);
    EXPECT_EQ(window.references->count(), 4);
    EXPECT_EQ(window.references->item(0)->text(), "对照 1：电容器电压 310 V");

    // The curves' file names each row's curve the same way.
    QTemporaryDir dir;
    dialogs.nextFile = dir.filePath("compared.csv");
    window.saveCsv->click();
    QFile csv(dir.filePath("compared.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(content.contains("\n对照 3：电容器电压 350 V,")) << content.left(200).toStdString();
    EXPECT_TRUE(content.contains("\n本次,"));
    // Still only the earlier "full" error.
    EXPECT_EQ(reporter.errors.size(), 1u);
}

TEST_F(CurveAnalysisWindowTest, RightClickOnAPanelCopiesTheValuesExportsOrResets)
{
    solve();
    CurveAnalysisWindow& window = windows.get<MainWindow>().showTool<CurveAnalysisWindow>();
    window.pin->click();
    solve("400");
    settleEvents();
    AnalysisView& view = *window.view;
    view.plot()->replot();

    // A right click on a panel brings the menu up.
    QCPAxisRect* force = view.panel(Panel::Force);
    // The centre of the force panel, in plot-widget coordinates.
    const QPoint at = force->rect().center();
    // Sent straight to the plot, as a right mouse click would deliver it.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, view.plot()->mapToGlobal(at));
    QCoreApplication::sendEvent(view.plot(), &click);
    // The menu is found by object name among the window's children.
    auto* shown = window.findChild<QMenu*>("PanelMenu");
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    // Closed so the shown menu does not stay open over the rest of the test.
    shown->close();

    // The same time the right click stood for; panelMenu returns a new menu that the unique_ptr
    // owns.
    const double t = force->axis(QCPAxis::atBottom)->pixelToCoord(at.x());
    std::unique_ptr<QMenu> menu(window.panelMenu(t));
    QStringList captions;
    for (const QAction* action : menu->actions())
        captions << action->text();
    EXPECT_EQ(captions, (QStringList{"复制数值", "导出", "复原"}));
    QStringList exports;
    // The second action carries the submenu of export formats.
    for (const QAction* action : menu->actions()[1]->menu()->actions())
        exports << action->text();
    EXPECT_EQ(exports, (QStringList{"导出 PNG…", "导出 SVG…", "导出 CSV…"}));

    // 复制数值: a heading, then a row per curve by its name.
    menu->actions()[0]->trigger();
    // One heading and one row per set; two sets here, reference and shot.
    const QStringList lines = dialogs.clipboard.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "曲线\tt (ms)\t电流 (kA)\t电容电压 (V)\t速度 (m/s)\t位移 (mm)\t受力 (N)");
    // Each row starts with the set's name, then the time formatted as the readout formats it.
    EXPECT_TRUE(lines[1].startsWith("对照 1：电容器电压 310 V\t" + plotkit::readoutNumber(t) + "\t")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("本次\t"));
    // What lands on the clipboard is exactly valuesAt for that time.
    EXPECT_EQ(dialogs.clipboard, view.valuesAt(t));

    // 复原: the whole curves again, zoomed in or not.
    for (std::size_t i = 0; i < AnalysisView::kPanels; ++i)
        view.panel(Panel(i))->axis(QCPAxis::atBottom)->setRange(0.1, 0.2);
    view.panel(Panel::Force)->axis(QCPAxis::atLeft)->setRange(1.0, 2.0);
    menu->actions()[2]->trigger();
    EXPECT_DOUBLE_EQ(force->axis(QCPAxis::atBottom)->range().lower, 0.0);
    // The reset restores the padded full value range, which goes below zero here.
    EXPECT_LT(force->axis(QCPAxis::atLeft)->range().lower, 0.0);

    // With a marker, the menu also clears it.
    view.setMarker(0.2);
    menu.reset(window.panelMenu(t));
    // With a marker set, a fourth action for clearing it is added.
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_EQ(menu->actions()[3]->text(), "清除标记");
    menu->actions()[3]->trigger();
    EXPECT_FALSE(view.marker());
    EXPECT_TRUE(reporter.errors.empty());
}

TEST_F(CurveAnalysisWindowTest, ExportsTheCurvesAndPicturesIntoTheFilesPicked)
{
    solve();
    CurveAnalysisWindow& window = windows.get<MainWindow>().showTool<CurveAnalysisWindow>();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // The scripted dialog returns this path to the next save prompt.
    dialogs.nextFile = dir.filePath("curves.csv");
    window.saveCsv->click();
    QFile csv(dir.filePath("curves.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray content = csv.readAll();
    // The file holds exactly what curvesCsv makes from the shown sets.
    EXPECT_EQ(content.toStdString(), curvesCsv(window.view->curveSets()));
    EXPECT_TRUE(content.startsWith("t (ms),I (kA),V_C (V),v (m/s),x (mm),F (N)\n"));

    dialogs.nextFile = dir.filePath("curves.svg");
    window.saveSvg->click();
    QFile svg(dir.filePath("curves.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("<text"));

    dialogs.nextFile = dir.filePath("curves.png");
    window.savePng->click();
    EXPECT_FALSE(QImage(dir.filePath("curves.png")).isNull());

    // Cancelled: nothing written. A folder in the way: the error names it.
    window.savePng->click();
    EXPECT_TRUE(reporter.errors.empty());
    // A directory path given as the file makes the write fail with a File error.
    dialogs.nextFile = dir.path();
    window.savePng->click();
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0].kind(), ErrorKind::File);
}

TEST_F(CurveAnalysisWindowTest, AFailedShotShowsItsCurvesUpToTheFailureAsUnfinished)
{
    solve();
    CurveAnalysisWindow& window = windows.get<MainWindow>().showTool<CurveAnalysisWindow>();
    // This input makes the shot fail, and that is reported once.
    solve("-1");
    ASSERT_EQ(reporter.errors.size(), 1u);
    ASSERT_EQ(window.view->curveSets().size(), 1u);
    // The partial curves replace the earlier shot, labelled as unfinished.
    EXPECT_EQ(window.view->curveSets()[0].label, "本次（未完成）");
    EXPECT_TRUE(window.status->text().contains("没有完成"));
    // An unfinished shot cannot be pinned: a second error is reported and no reference is added.
    window.pin->click();
    EXPECT_EQ(reporter.errors.size(), 2u);
    EXPECT_EQ(window.references->count(), 0);
}

} // namespace
} // namespace quarvel::ui::testing
