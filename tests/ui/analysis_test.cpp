#include "driver.h"
#include "gtest_qt.h"

#include "core/shot_result.h"
#include "ui/analysis_view.h"
#include "ui/analysis_window.h"
#include "ui/plot_kit.h"
#include "ui/main_window.h"
#include "ui/results_window.h"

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

#include <algorithm>
#include <cmath>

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
    curves.samples = {
        {0.0, 0.0, 300.0, 0.0, 0.0, 0.0},
        {1e-3, 2000.0, 100.0, 10.0, 0.005, 1.2},
        {2e-3, 1000.0, 50.0, 20.0, 0.02, 0.3},
        {3e-3, 500.0, 50.0, 25.0, 0.04, 0.075},
    };
    curves.diodePhaseStart = 2e-3;
    curves.railLength = 0.04;
    return curves;
}

std::vector<double> keysOf(const QCPGraph& graph)
{
    std::vector<double> keys;
    for (auto it = graph.data()->constBegin(); it != graph.data()->constEnd(); ++it)
        keys.push_back(it->key);
    return keys;
}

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
    const double decade = std::pow(10.0, std::floor(std::log10(step)));
    const double mantissa = step / decade;
    constexpr double kRound[] = {1.0, 2.0, 2.5, 5.0, 10.0};
    return std::any_of(std::begin(kRound), std::end(kRound),
                       [mantissa](double round) { return std::abs(mantissa - round) < 1e-9; });
}

struct PanelCase {
    Panel panel;
    const char* title;
    std::vector<double> values;
};

TEST(AnalysisView, EachPanelPlotsItsQuantityInItsUnitAgainstTimeInMs)
{
    AnalysisView view;
    view.resize(800, 900);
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
        EXPECT_EQ(graph->keyAxis()->axisRect(), view.panel(c.panel));
        const std::vector<double> keys = keysOf(*graph);
        const std::vector<double> values = valuesOf(*graph);
        ASSERT_EQ(keys.size(), 4u);
        ASSERT_EQ(values.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(keys[i], double(i));
            EXPECT_DOUBLE_EQ(values[i], c.values[i]);
        }
        EXPECT_EQ(view.panel(c.panel)->axis(QCPAxis::atLeft)->label(), c.title);
        // Only the bottom panel tells the time.
        const QCPAxis* time = view.panel(c.panel)->axis(QCPAxis::atBottom);
        const bool bottom = c.panel == Panel::Force;
        EXPECT_EQ(time->tickLabels(), bottom);
        EXPECT_EQ(time->label(), bottom ? "时间 (ms)" : "");
        // The axes cover the whole shot.
        EXPECT_DOUBLE_EQ(time->range().lower, 0.0);
        EXPECT_DOUBLE_EQ(time->range().upper, 3.0);
        const QCPRange value = view.panel(c.panel)->axis(QCPAxis::atLeft)->range();
        EXPECT_LT(value.lower, *std::min_element(c.values.begin(), c.values.end()));
        EXPECT_GT(value.upper, *std::max_element(c.values.begin(), c.values.end()));
    }
    // The legend names the set once.
    ASSERT_EQ(view.plot()->legend->itemCount(), 1);
    EXPECT_EQ(view.plot()->legend->itemWithPlottable(view.graph(Panel::Current, 0))->plottable()->name(), "本次");
}

TEST(AnalysisView, MarksTheDiodePhaseInEveryPanelAndTheRailsEndInThePositionPanel)
{
    AnalysisView view;
    view.setCurveSets({{"本次", handMadeCurves()}});
    ASSERT_EQ(view.phaseMarks().size(), AnalysisView::kPanels);
    for (std::size_t i = 0; i < AnalysisView::kPanels; ++i) {
        const QCPItemStraightLine* mark = view.phaseMarks()[i];
        EXPECT_EQ(mark->clipAxisRect(), view.panel(Panel(i)));
        EXPECT_EQ(mark->pen().style(), Qt::DashLine);
        EXPECT_DOUBLE_EQ(mark->point1->coords().x(), 2.0);
        EXPECT_DOUBLE_EQ(mark->point2->coords().x(), 2.0);
    }
    ASSERT_NE(view.phaseLabel(), nullptr);
    EXPECT_EQ(view.phaseLabel()->text(), "续流");
    EXPECT_DOUBLE_EQ(view.phaseLabel()->position->coords().x(), 2.0);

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
    capacitorOnly.diodePhaseStart.reset();
    view.setCurveSets({{"本次", capacitorOnly}});
    EXPECT_TRUE(view.phaseMarks().empty());
    EXPECT_EQ(view.phaseLabel(), nullptr);
    EXPECT_EQ(view.railEndMarks().size(), 1u);
}

TEST(AnalysisView, TicksStepByRoundValuesAfterAReplot)
{
    AnalysisView view;
    view.resize(900, 1000);
    ShotCurves curves = handMadeCurves();
    for (CurveSample& sample : curves.samples)
        sample.I *= 1.37; // a peak that is no round number
    view.setCurveSets({{"本次", curves}});
    view.plot()->replot();
    for (std::size_t i = 0; i < AnalysisView::kPanels; ++i) {
        for (const QCPAxis::AxisType type : {QCPAxis::atBottom, QCPAxis::atLeft}) {
            const QVector<double> ticks = view.panel(Panel(i))->axis(type)->tickVector();
            ASSERT_GE(ticks.size(), 2) << "panel " << i;
            const double step = ticks[1] - ticks[0];
            EXPECT_TRUE(isRoundStep(step)) << "panel " << i << " step " << step;
        }
    }
}

TEST(AnalysisView, ReadoutTellsEachCurvesValueInterpolatedWithItsUnit)
{
    AnalysisView view;
    view.setCurveSets({{"本次", handMadeCurves()}});
    view.moveReadout(0.5);
    EXPECT_EQ(view.readoutText(), "t = 0.5000 ms\n"
                                  "电流 1.000 kA\n"
                                  "电容电压 200.0 V\n"
                                  "速度 5.000 m/s\n"
                                  "位移 2.500 mm\n"
                                  "受力 0.6000 N");

    // With two sets, one value per set in the legend's order; a set that has
    // ended by then has none.
    ShotCurves longer = handMadeCurves();
    longer.samples.push_back({4e-3, 250.0, 50.0, 27.0, 0.05, 0.02});
    view.setCurveSets({{"对照 1", handMadeCurves()}, {"电容器电压 400 V", longer}});
    view.moveReadout(3.5);
    EXPECT_EQ(view.readoutText(), "t = 3.500 ms\n"
                                  "电流 — / 0.3750 kA\n"
                                  "电容电压 — / 50.00 V\n"
                                  "速度 — / 26.00 m/s\n"
                                  "位移 — / 45.00 mm\n"
                                  "受力 — / 0.04750 N");
    view.moveReadout(1.0);
    EXPECT_TRUE(view.readoutText().contains("电流 2.000 / 2.000 kA"));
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
        EXPECT_DOUBLE_EQ(time.upper, 4.0);
    }
}

TEST(AnalysisView, PicturesComeAtTheSizeAskedWithTheirTextsAsText)
{
    AnalysisView view;
    view.setCurveSets({{"本次", handMadeCurves()}});
    const QByteArray svg = view.svg(900, 700);
    EXPECT_TRUE(svg.contains("<svg"));
    EXPECT_TRUE(svg.contains("<text"));
    EXPECT_TRUE(svg.contains("width=\"900\""));
    EXPECT_TRUE(QString::fromUtf8(svg).contains("轨道末端"));

    const QImage png = QImage::fromData(view.png(640, 480), "PNG");
    EXPECT_EQ(png.size(), QSize(640, 480));
}

class CurveAnalysisWindowTest : public ::testing::Test {
protected:
    MainWindow& solve(const char* chargeVoltage = "310")
    {
        MainWindow& main = windows.show<MainWindow>();
        main.Text7->setText(chargeVoltage);
        main.Command1->click();
        return main;
    }
    CurveAnalysisWindow* analysis()
    {
        return windows.get<MainWindow>().findChild<CurveAnalysisWindow*>("CurveAnalysisWindow");
    }
    std::vector<QString> legend()
    {
        std::vector<QString> names;
        QCPLegend* legend = analysis()->view->plot()->legend;
        for (int i = 0; i < legend->itemCount(); ++i)
            names.push_back(static_cast<QCPPlottableLegendItem*>(legend->item(i))->plottable()->name());
        return names;
    }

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
    EXPECT_FALSE(analysis()->pin->isEnabled());
    analysis()->close();
    settleEvents();
    EXPECT_EQ(analysis(), nullptr);

    solve();
    ASSERT_TRUE(windows.get<ResultsWindow>().runContextAction("曲线分析…"));
    ASSERT_NE(analysis(), nullptr);
    EXPECT_EQ(analysis()->pages->currentWidget(), analysis()->view);
    analysis()->close();
    settleEvents();

    for (QWidget* from : {static_cast<QWidget*>(&main), static_cast<QWidget*>(&windows.get<ResultsWindow>())}) {
        from->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(from));
        QTest::keyClick(from, Qt::Key_G, Qt::ControlModifier);
        ASSERT_NE(analysis(), nullptr) << from->objectName().toStdString();
        EXPECT_TRUE(analysis()->isVisible());
    }
    EXPECT_EQ(main.findChildren<CurveAnalysisWindow*>().size(), 1);
    EXPECT_TRUE(reporter.errors.empty());
}

TEST_F(CurveAnalysisWindowTest, ShowsTheLastShotWhosePeakCurrentIsTheFigure)
{
    solve();
    CurveAnalysisWindow& window = windows.get<MainWindow>().showAnalysis();
    const QCPGraph* current = window.view->graph(Panel::Current, 0);
    const std::vector<double> values = valuesOf(*current);
    ASSERT_GT(values.size(), 100u);
    const double peak = *std::max_element(values.begin(), values.end());
    const double figure = windows.get<ResultsWindow>().readFigure(shotFigure("peakCurrent")) / 1000;
    EXPECT_NEAR(peak, figure, figure * 1e-13);
    EXPECT_EQ(legend(), std::vector<QString>{"本次"});

    // A new shot while the window is open replaces the curves.
    solve("400");
    const std::vector<double> higher = valuesOf(*window.view->graph(Panel::Current, 0));
    EXPECT_GT(*std::max_element(higher.begin(), higher.end()), peak);
    EXPECT_EQ(window.view->curveSets().size(), 1u);
    EXPECT_TRUE(reporter.errors.empty());
}

TEST_F(CurveAnalysisWindowTest, ReferencesAreDrawnUnderLaterShotsNamedByWhatDiffers)
{
    solve();
    CurveAnalysisWindow& window = windows.get<MainWindow>().showAnalysis();
    window.pin->click();
    EXPECT_EQ(legend(), std::vector<QString>{"对照 1"});
    EXPECT_FALSE(window.pin->isEnabled());

    solve("400");
    EXPECT_EQ(legend(), (std::vector<QString>{"对照 1", "电容器电压 400 V"}));
    const QColor referenceColour = window.view->graph(Panel::Current, 0)->pen().color();
    const QColor shotColour = window.view->graph(Panel::Current, 1)->pen().color();
    EXPECT_EQ(referenceColour, plotkit::seriesColours()[0]);
    EXPECT_EQ(shotColour, plotkit::seriesColours()[1]);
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
    window.pin->click();
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0].kind(), ErrorKind::InvalidArgument);
    EXPECT_NE(reporter.errors[0].message().find("对照已满"), std::string::npos);
    EXPECT_EQ(window.references->count(), 4);

    // Removing the first reference: the shot is named against the next one.
    window.references->setCurrentRow(0);
    window.remove->click();
    EXPECT_EQ(legend(), (std::vector<QString>{"对照 2", "对照 3", "对照 4", "电容器电压 420 V"}));
    EXPECT_EQ(window.references->count(), 3);
    EXPECT_EQ(window.references->item(0)->text(), "对照 2");
}

TEST_F(CurveAnalysisWindowTest, ExportsTheCurvesAndPicturesIntoTheFilesPicked)
{
    solve();
    CurveAnalysisWindow& window = windows.get<MainWindow>().showAnalysis();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    dialogs.nextFile = dir.filePath("curves.csv");
    window.saveCsv->click();
    QFile csv(dir.filePath("curves.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray content = csv.readAll();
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
    dialogs.nextFile = dir.path();
    window.savePng->click();
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0].kind(), ErrorKind::File);
}

TEST_F(CurveAnalysisWindowTest, AFailedShotShowsItsCurvesUpToTheFailureAsUnfinished)
{
    solve();
    CurveAnalysisWindow& window = windows.get<MainWindow>().showAnalysis();
    solve("-1");
    ASSERT_EQ(reporter.errors.size(), 1u);
    ASSERT_EQ(window.view->curveSets().size(), 1u);
    EXPECT_EQ(window.view->curveSets()[0].label, "本次（未完成）");
    EXPECT_TRUE(window.status->text().contains("没有完成"));
    window.pin->click();
    EXPECT_EQ(reporter.errors.size(), 2u);
    EXPECT_EQ(window.references->count(), 0);
}

} // namespace
} // namespace quarvel::ui::testing
