// The sweep window's plot and map, and what its table gives: the data the
// plots receive, their titles, ticks, best points and readouts; the table
// copied, exported as CSV, and a row's values put back into the main window.

#include "driver.h"
#include "gtest_qt.h"
#include "wait_until.h"
#include "support/scratch.h"

#include "studies/sweep.h"
#include "platform/number_text.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/plot_kit.h"
#include "ui/sweep_map.h"
#include "ui/sweep_plot.h"
#include "ui/sweep_window.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace quarvel::ui::testing {
namespace {

using driver::RecordingReporter;

// Whether the step between ticks is 1, 2, 2.5 or 5 times a power of ten.
bool roundStep(const QVector<double>& ticks)
{
    // Fewer than two ticks give no step to judge, so the check fails instead of passing on
    // nothing.
    if (ticks.size() < 2)
        return false;
    // Only the first two ticks are read, so the ticks are taken to be evenly spaced.
    const double step = ticks[1] - ticks[0];
    // Dividing by ten to the floor of log10 brings the step into [1, 10): a step of 2500 has log10
    // about 3.398, floor 3, mantissa 2.5. The 1e-9 lifts a log10 that lands just under a whole
    // number, so a power of ten gives 1 rather than about 10.
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    // 10.0 still accepts a mantissa that rounding left just under ten.
    for (const double round : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        // The 1e-6 tolerance absorbs the floating error from subtracting two tick positions.
        if (std::fabs(mantissa - round) < 1e-6)
            return true;
    }
    return false;
}

// Both helpers get the same raw label, so title and readout must agree on quantity and unit.
TEST(PlotKitLabels, QuantityAndUnitOfEveryBracketStyle)
{
    // The labels mix full-width, half-width and mixed brackets and lower-case units ("uF", "v").
    // The titles expect "µF" and "V" with a plain " (unit)" suffix, and a label without brackets
    // keeps no unit.
    const struct {
        const char* label;
        const char* title;
        const char* readout;
    } cases[] = {
        {"电容（uF）", "电容 (µF)", "电容：0.5000 µF"},
        {"最大电感(uH)", "最大电感 (µH)", "最大电感：0.5000 µH"},
        {"电容器电压（v）", "电容器电压 (V)", "电容器电压：0.5000 V"},
        {"出口速度（m/s)", "出口速度 (m/s)", "出口速度：0.5000 m/s"},
        {"转换效率（%）", "转换效率 (%)", "转换效率：0.5000 %"},
        {"能量", "能量", "能量：0.5000"},
    };
    // Each case runs against both helpers, and the label is printed on failure to name the case.
    for (const auto& c : cases) {
        // The axis title form is "quantity (unit)".
        EXPECT_EQ(plotkit::labelTitle(c.label), c.title) << c.label;
        // The readout form is "quantity：value unit", and 0.5 shows as 0.5000.
        EXPECT_EQ(plotkit::readoutLine(c.label, 0.5), c.readout) << c.label;
    }
}

// Each test builds its own registry, reporter and scripted dialogs, plus a scratch folder for
// exported files.
class SweepPlotsTest : public ::testing::Test {
protected:
    // Called anew at each use. The tests rely on getting the same window back, since fields set
    // through one call are read by a run through a later one.
    ParameterSweepWindow& sweep() { return main().showTool<ParameterSweepWindow>(); }
    // showTool is reached through the main window, so that window is shown before any tool.
    MainWindow& main() { return windows.show<MainWindow>(); }

    // Runs the window's sweep to its end.
    void run()
    {
        // Errors are checked right after the click, before the wait, because a setting rejected at
        // start is reported at once.
        sweep().start->click();
        // A message from the first error is printed to explain a failed check.
        ASSERT_TRUE(reporter.errors.empty()) << reporter.errors.front().message();
        // The 60 s limit covers the larger grids the tests run.
        waitUntil([this] { return !sweep().running(); }, "the sweep", std::chrono::seconds(60));
        // This fails the test if the wait ended with the sweep still going.
        ASSERT_FALSE(sweep().running());
    }

    // A capacitance sweep of three points, 10000 to 30000 µF.
    void runCapacitance()
    {
        // The default first parameter is the capacitance, which is why these tests show "电容 (µF)"
        // without choosing it.
        sweep().from->setText("10000");
        // With the 30000 end point, three points fall at 10000, 20000 and 30000.
        sweep().to->setText("30000");
        // The point count is set after both ends, and run() starts from these three fields.
        sweep().count->setValue(3);
        // run() both starts the sweep and waits for it to end.
        run();
    }

    // The figure column of the table, as numbers.
    std::vector<double> figureColumn()
    {
        // One value is returned for each table row, in row order.
        std::vector<double> values;
        // The last column holds the error and the one before it the chosen figure. This is true
        // for one parameter (three columns) and for two (four columns).
        const int column = sweep().table->columnCount() - 2;
        // Every row is read, including failed ones.
        for (int row = 0; row < sweep().table->rowCount(); ++row)
            values.push_back(sweep().table->item(row, column)->text().toDouble());
        return values;
    }

    RecordingReporter reporter;
    ScriptedDialogs dialogs;
    WindowRegistry windows{reporter, &dialogs};
    // The exported CSV files are written inside this folder.
    support::ScratchDir scratch;
};

// Five points 5000 apart: 10000, 15000, 20000, 25000, 30000.
TEST_F(SweepPlotsTest, OneParameterPlotShowsThePointsTheBestAndTheNearestPoint)
{
    sweep().from->setText("10000");
    sweep().to->setText("30000");
    sweep().count->setValue(5);
    run();
    // The plot is a member of the window, so it keeps its state across runs and figure changes.
    SweepPlot& plot = *sweep().plot;
    // One parameter shows the curve, not the map.
    EXPECT_TRUE(plot.isVisible());
    // The map stays hidden so only one view is on screen.
    EXPECT_FALSE(sweep().map->isVisible());

    // The graph holds the computed points: the parameter against the figure.
    const std::vector<double> figures = figureColumn();
    // The curve holds one data point for each sweep point.
    ASSERT_EQ(plot.curve()->dataCount(), 5);
    // Points are checked in parameter order against the table rows.
    for (int i = 0; i < 5; ++i) {
        // The key of point i is 10000 + 5000·i, e.g. i = 3 gives 25000.
        EXPECT_DOUBLE_EQ(plot.curve()->dataMainKey(i), 10000.0 + 5000.0 * i) << i;
        // The curve values must match the table text read back as numbers.
        EXPECT_DOUBLE_EQ(plot.curve()->dataMainValue(i), figures[std::size_t(i)]) << i;
    }
    // The x axis label is the parameter label passed through labelTitle.
    EXPECT_EQ(plot.xAxis->label(), "电容 (µF)");
    // The default figure is the exit velocity.
    EXPECT_EQ(plot.yAxis->label(), "出口速度 (m/s)");
    // Replotting lays out the axes, so the tick vectors reflect the current range before roundStep
    // reads them.
    plot.replot();
    // The tick count is printed on failure, to tell too few ticks from a badly chosen step.
    EXPECT_TRUE(roundStep(plot.xAxis->tickVector())) << plot.xAxis->tickVector().size();
    // The y ticks must also step by a round amount.
    EXPECT_TRUE(roundStep(plot.yAxis->tickVector()));

    // The best of a figure that should be high is the highest, of one that
    // should be low the lowest; the window names it.
    const auto highest = std::max_element(figures.begin(), figures.end()) - figures.begin();
    // A figure that should be high has a best point, so its marker is shown.
    ASSERT_TRUE(plot.bestMarker()->visible());
    // The marker key turns the index of the highest value back into a capacitance.
    EXPECT_DOUBLE_EQ(plot.bestMarker()->position->key(), 10000.0 + 5000.0 * double(highest));
    // The marker value is the highest figure itself.
    EXPECT_DOUBLE_EQ(plot.bestMarker()->position->value(), figures[std::size_t(highest)]);
    // The status line names the best point as text.
    EXPECT_TRUE(sweep().status->text().contains("最佳点")) << sweep().status->text().toStdString();
    // Changing the figure refills the table column with no new run, so the times are read again.
    sweep().figure->setCurrentText("加速时间 (µs)");
    // These times are the values of the new figure column.
    const std::vector<double> times = figureColumn();
    // A time should be low, so the lowest time becomes the best point.
    const auto lowest = std::min_element(times.begin(), times.end()) - times.begin();
    // The same marker moves to the new figure's best point.
    EXPECT_DOUBLE_EQ(plot.bestMarker()->position->value(), times[std::size_t(lowest)]);
    // The y axis label follows the figure as well.
    EXPECT_EQ(plot.yAxis->label(), "加速时间 (µs)");

    // Zoomed in, a double click shows every point again.
    const QCPRange whole = plot.xAxis->range();
    // Zooming to 12000–14000 shows none of the five points.
    plot.xAxis->setRange(12000.0, 14000.0);
    // The click lands in the middle of the axis rectangle, inside the data area.
    const QPointF middle = plot.axisRect()->center();
    // The event is a left-button double click at that spot.
    QMouseEvent click(QEvent::MouseButtonDblClick, middle, plot.mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers the event at once, so the range can be checked right after.
    QCoreApplication::sendEvent(&plot, &click);
    // The lower bound must return exactly to the full range kept before zooming.
    EXPECT_DOUBLE_EQ(plot.xAxis->range().lower, whole.lower);
    // The upper bound must return exactly as well.
    EXPECT_DOUBLE_EQ(plot.xAxis->range().upper, whole.upper);

    // The readout tells the computed point nearest the mouse, four digits.
    plot.readout()->moveTo(16000.0);
    // 16000 is 1000 from 15000 and 4000 from 20000, so the readout shows row 1. Its time is
    // formatted by readoutNumber.
    EXPECT_EQ(plot.readout()->text(), "电容：15000 µF\n加速时间：" + plotkit::readoutNumber(times[1]) + " µs");
    // 29000 is nearer 30000 than 25000, so the last point is read.
    plot.readout()->moveTo(29000.0);
    EXPECT_TRUE(plot.readout()->text().startsWith("电容：30000 µF\n"));

    // The text stands beside the mouse, never over the point read: right of
    // it and below, or, near the panel's right and bottom edges, left and above.
    const QRect panel = plot.axisRect()->rect();
    // The spots are 20 px inside the top-left and bottom-right corners. The second is too near the
    // edges for text placed right and below, so the text must flip.
    for (const QPoint at : {panel.topLeft() + QPoint(20, 20), panel.bottomRight() - QPoint(20, 20)}) {
        // The move carries no buttons, so it is hover only.
        QMouseEvent move(QEvent::MouseMove, at, plot.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // The event is delivered at once, so the text's place can be read right after.
        QCoreApplication::sendEvent(&plot, &move);
        // The text rectangle is in the same widget pixels as the mouse position.
        const QRectF text = plot.readout()->textRect();
        // An empty rectangle would pass the next two checks trivially.
        ASSERT_FALSE(text.isEmpty());
        // Growing the text by 4 px on every side and still missing the mouse means the text keeps
        // at least that gap from the point read.
        EXPECT_FALSE(text.adjusted(-4, -4, 4, 4).contains(at));
        // The whole text must stay inside the panel.
        EXPECT_TRUE(QRectF(panel).contains(text)) << at.x() << ", " << at.y();
    }
}

// Failed points show as empty cells, while the other cells hold the figure values.
TEST_F(SweepPlotsTest, TwoParametersMakeAMapWithEmptyCellsWhereAPointFailed)
{
    // A mass from 0 g: the points of 0 g fail.
    sweep().parameter->setCurrentText("子弹重量 (g)");
    // Masses 0, 1 and 2 g; the 0 g points fail.
    sweep().from->setText("0");
    // A 2 g end gives steps of 1 g across three points.
    sweep().to->setText("2");
    // Three points along the first axis.
    sweep().count->setValue(3);
    // Choosing a second parameter switches the window to a map.
    sweep().parameter2->setCurrentText("电容器电压 (V)");
    // The voltage sweep starts at 200 V.
    sweep().from2->setText("200");
    // The voltage sweep ends at 400 V.
    sweep().to2->setText("400");
    // Two voltages; 3 × 2 gives six rows.
    sweep().count2->setValue(2);
    // The whole grid runs in one sweep.
    run();
    // There is one table row for each grid point.
    ASSERT_EQ(sweep().table->rowCount(), 6);
    // The four columns are two parameters, the figure and the error.
    ASSERT_EQ(sweep().table->columnCount(), 4);
    // Row 3 is 1 g at 400 V, so the first parameter is the outer loop and row = i·2 + j.
    EXPECT_EQ(sweep().table->item(3, 0)->text(), "1");
    // The second column holds the voltage of the same point.
    EXPECT_EQ(sweep().table->item(3, 1)->text(), "400");
    // Row 0 (0 g, 200 V) shows the failure text in the error column.
    EXPECT_EQ(sweep().table->item(0, 3)->text(), "溢出");

    // The map is a member of the window, like the plot.
    SweepMap& map = *sweep().map;
    // Two parameters show the map.
    EXPECT_TRUE(map.isVisible());
    // The curve plot is hidden while the map is shown.
    EXPECT_FALSE(sweep().plot->isVisible());
    // In cell(i, j), i runs along the mass and j along the voltage.
    QCPColorMapData& cells = *map.colorMap()->data();
    // One column of cells for each mass.
    ASSERT_EQ(cells.keySize(), 3);
    // One row of cells for each voltage.
    ASSERT_EQ(cells.valueSize(), 2);
    // The values are read in table order to index by i·2 + j.
    const std::vector<double> figures = figureColumn();
    // Every cell of the grid is checked.
    for (int i = 0; i < 3; ++i) {
        // Both voltages of each mass are checked.
        for (int j = 0; j < 2; ++j) {
            // The cell value is read directly from the map data.
            const double cell = cells.cell(i, j);
            // Every 0 g cell is NaN, whatever the voltage.
            if (i == 0)
                EXPECT_TRUE(std::isnan(cell)) << j;
            else
                EXPECT_DOUBLE_EQ(cell, figures[std::size_t(i * 2 + j)]) << i << ", " << j;
        }
    }
    // NaN cells are drawn transparent, so a failed point shows as a gap rather than as a colour.
    EXPECT_EQ(map.colorMap()->gradient().nanHandling(), QCPColorGradient::nhTransparent);
    // The colour scale carries the figure's title.
    EXPECT_EQ(map.colorScale()->label(), "出口速度 (m/s)");
    // The x axis carries the first parameter.
    EXPECT_EQ(map.xAxis->label(), "子弹重量 (g)");
    // The y axis carries the second parameter.
    EXPECT_EQ(map.yAxis->label(), "电容器电压 (V)");
    // Every cell whole in view: half a cell beyond the first and last points.
    EXPECT_DOUBLE_EQ(map.xAxis->range().lower, -0.5);
    // Points 1 g apart leave half a cell, 0.5, at each end: −0.5 to 2.5.
    EXPECT_DOUBLE_EQ(map.xAxis->range().upper, 2.5);
    // Voltages 200 V apart add 100 at each end: 100 to 500.
    EXPECT_DOUBLE_EQ(map.yAxis->range().lower, 100.0);
    // The upper voltage bound is 400 + 100.
    EXPECT_DOUBLE_EQ(map.yAxis->range().upper, 500.0);
    // Replotting computes the tick vector for the new range.
    map.replot();
    // Only the x ticks are checked here.
    EXPECT_TRUE(roundStep(map.xAxis->tickVector()));

    // The lightest bullet at the highest voltage is the fastest.
    ASSERT_TRUE(map.bestMarker()->visible());
    // The best key is 1 g, since 0 g failed.
    EXPECT_DOUBLE_EQ(map.bestMarker()->position->key(), 1.0);
    // The best value is the highest voltage.
    EXPECT_DOUBLE_EQ(map.bestMarker()->position->value(), 400.0);
    // The status writes the point as "mass, voltage" followed by its figure.
    EXPECT_TRUE(sweep().status->text().contains("最佳点 1, 400 → ")) << sweep().status->text().toStdString();

    // The readout tells the cell under the mouse.
    map.readout()->moveTo(1.1, 380.0);
    // At (1.1, 380) the mouse lies in the cell of 1 g (0.5–1.5) and 400 V (300–500), which is row
    // 3. The parameters show with four significant digits.
    EXPECT_EQ(map.readout()->text(), "子弹重量：1.000 g\n电容器电压：400.0 V\n出口速度：" +
                                         plotkit::readoutNumber(figures[3]) + " m/s");
    // Near 0 g and 200 V lies a failed cell, so the figure reads 无结果.
    map.readout()->moveTo(0.1, 210.0);
    // The parameters still show for the failed cell.
    EXPECT_EQ(map.readout()->text(), "子弹重量：0.000 g\n电容器电压：200.0 V\n出口速度：无结果");

    // Another figure recolours the map without running again.
    sweep().figure->setCurrentText("加速时间 (µs)");
    // The scale label follows the new figure.
    EXPECT_EQ(map.colorScale()->label(), "加速时间 (µs)");
    // The same data reference now holds the times. Cell (2, 0) is 2 g at 200 V, which is row 2·2 +
    // 0 = 4.
    EXPECT_DOUBLE_EQ(cells.cell(2, 0), figureColumn()[4]);
}

// Bad grids are refused at start, and nothing runs.
TEST_F(SweepPlotsTest, TwoParametersAreCheckedBeforeTheSweep)
{
    // Each case gives a name for messages, a second parameter and the two counts.
    const struct {
        // The name labels failures.
        const char* name;
        // The second parameter is chosen by text.
        const char* second;
        // The point count along the first parameter.
        int count;
        // The point count along the second parameter.
        int count2;
    } cases[] = {
        {"too many points in all", "电容器电压 (V)", 100, 100},
        {"too many along the first", "电容器电压 (V)", 300, 2},
    };
    // Errors are cleared so that each case must raise exactly one.
    for (const auto& c : cases) {
        // The reporter is emptied before each case.
        reporter.errors.clear();
        // A second parameter is set, so the grid checks apply.
        sweep().parameter2->setCurrentText(c.second);
        // The first count of the case.
        sweep().count->setValue(c.count);
        // The second count of the case.
        sweep().count2->setValue(c.count2);
        // The grids are 100 × 100 = 10000 points, and 300 along the first with only 600 in all.
        sweep().start->click();
        // Exactly one error is reported for each bad grid.
        ASSERT_EQ(reporter.errors.size(), 1u) << c.name;
        // The error is an invalid argument, not a failed shot.
        EXPECT_EQ(reporter.errors[0].kind(), ErrorKind::InvalidArgument) << c.name;
        // No sweep is left running after the refusal.
        EXPECT_FALSE(sweep().running()) << c.name;
    }
    // "（无）" is one parameter again, with the second's fields off.
    sweep().parameter2->setCurrentIndex(0);
    // The second range field is turned off.
    EXPECT_FALSE(sweep().from2->isEnabled());
    // The table drops back to three columns.
    EXPECT_EQ(sweep().table->columnCount(), 3);
}

// The second list never offers the first parameter.
TEST_F(SweepPlotsTest, TheSecondListLeavesOutTheFirstParameter)
{
    // The list is rebuilt at each call, so it reflects the combo's current entries.
    const auto offered = [this] {
        // The entries are gathered as plain text.
        QStringList entries;
        // Every entry is read, including "（无）" at the start.
        for (int i = 0; i < sweep().parameter2->count(); ++i)
            entries << sweep().parameter2->itemText(i);
        // Returns the entries in combo order.
        return entries;
    };
    // Every parameter but the first's, after "（无）".
    EXPECT_EQ(offered().size(), int(launcherParamTable.size()));
    // "（无）" comes first, which is why index 0 means one parameter.
    EXPECT_EQ(offered().front(), "（无）");
    // The capacitance is the default first parameter, so it is left out.
    EXPECT_FALSE(offered().contains("电容 (µF)"));
    // Other parameters are offered.
    EXPECT_TRUE(offered().contains("电容器电压 (V)"));

    // A second kept when the first changes to another; none when the first
    // becomes the second's.
    sweep().parameter2->setCurrentText("电容器电压 (V)");
    // A voltage start is typed, to check that it survives.
    sweep().from2->setText("250");
    // The first parameter moves to the mass.
    sweep().parameter->setCurrentText("子弹重量 (g)");
    // The second choice is kept when the first changes to a different parameter.
    EXPECT_EQ(sweep().parameter2->currentText(), "电容器电压 (V)");
    // Its typed start is kept as well.
    EXPECT_EQ(sweep().from2->text(), "250");
    // The capacitance is offered again, as it is no longer the first.
    EXPECT_TRUE(offered().contains("电容 (µF)"));
    // The first parameter takes the second's parameter.
    sweep().parameter->setCurrentText("电容器电压 (V)");
    // The second falls back to "（无）".
    EXPECT_EQ(sweep().parameter2->currentIndex(), 0);
    // Its fields go off.
    EXPECT_FALSE(sweep().from2->isEnabled());
    // The new first parameter is left out of the list.
    EXPECT_FALSE(offered().contains("电容器电压 (V)"));
    // The table is back to one parameter's columns.
    EXPECT_EQ(sweep().table->columnCount(), 3);
}

// The clipboard gets the shown columns, and the file gets every figure.
TEST_F(SweepPlotsTest, TableIsCopiedWithUnitsAndExportedWithEveryFigure)
{
    // Rows hold 10000, 20000 and 30000.
    runCapacitance();
    // The expected clipboard rows are built from the table text.
    QString rows;
    // Only the three rows of the sweep are read.
    for (int row = 0; row < 3; ++row)
        rows += sweep().table->item(row, 0)->text() + "\t" + sweep().table->item(row, 1)->text() + "\t\n";
    // This confirms the rows are in parameter order.
    ASSERT_EQ(sweep().table->item(2, 0)->text(), "30000");

    // The copy goes to the scripted clipboard.
    sweep().copy->click();
    // The header keeps the units, and the rows follow it.
    EXPECT_EQ(dialogs.clipboard, "电容 (µF)\t出口速度 (m/s)\t错误\n" + rows);

    // The file holds every figure, as the command line's sweep writes it.
    dialogs.nextFile = QString::fromStdString(scratch / "sweep.csv");
    // The scripted dialog answers the save prompt with the file name set above.
    sweep().exportCsv->click();
    // The export must raise no error.
    ASSERT_TRUE(reporter.errors.empty());
    // The expected file is rebuilt from the default parameter texts, which the main window still
    // holds.
    ParamTexts base;
    // Every parameter gets its default text.
    for (std::size_t i = 0; i < base.size(); ++i)
        base[i] = std::string(launcherParamTable[i].defaultText);
    // The same single capacitance axis as the window's sweep.
    const std::vector<SweepAxis> axes{sweepAxis(launcherParamIndex(&LauncherParams::capacitance),
                                                10000.0, 30000.0, 3)};
    // The CSV header comes from the same function the command line uses.
    std::string expected = sweepCsvHeader(axes);
    // Each point's row is appended as the sweep produces it.
    runSweep(base, axes, 1, [&expected](std::size_t, const SweepPoint& point) { expected += sweepCsvRow(point); });
    // The written file is read back in full.
    const std::string written = support::contentOf(scratch / "sweep.csv");
    // The file must match byte for byte.
    EXPECT_EQ(written, expected);
    // The first line lists every figure in table order, with the error last.
    EXPECT_EQ(written.substr(0, written.find('\n')),
              "capacitance,peakPower,peakForce,peakCurrent,exitVelocity,exitKineticEnergy,conversionEfficiency,"
              "resistanceLoss,resistanceLossRatio,inductorEnergy,inductorEnergyRatio,accelerationTime,esrLoss,"
              "esrLossRatio,capacitorVoltage,capacitorEnergy,capacitorEnergyRatio,reverseVoltage,minimumCurrent,error");
    // The figure shown is among them, as the table has it.
    EXPECT_NE(written.find("\n30000,"), std::string::npos);
    // The shown figure is wrapped in commas, since the exit velocity sits between other columns.
    const QString shown = QStringLiteral(",%1,").arg(sweep().table->item(2, 1)->text());
    // The file must contain the figure exactly as the table shows it.
    EXPECT_NE(written.find(shown.toStdString()), std::string::npos);

    // Cancelled, nothing is written; a folder is never replaced.
    sweep().exportCsv->click();
    // A cancelled save reports nothing.
    EXPECT_TRUE(reporter.errors.empty());
    // A folder is made with a .csv name.
    std::filesystem::create_directory(scratch / "folder.csv");
    // The dialog answers with that folder's path.
    dialogs.nextFile = QString::fromStdString(scratch / "folder.csv");
    // The export tries to write onto the folder.
    sweep().exportCsv->click();
    // Writing onto a folder raises exactly one error.
    ASSERT_EQ(reporter.errors.size(), 1u);
    // The error is a file error.
    EXPECT_EQ(reporter.errors[0].kind(), ErrorKind::File);
    // The folder is left in place.
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "folder.csv"));
}

// The status names a best point when a figure has a better direction, and its highest and lowest
// otherwise.
TEST_F(SweepPlotsTest, TheBestPointFollowsTheFigureAndAFigureWithoutOneHasItsHighestAndLowest)
{
    // Five points at 10000, 15000, 20000, 25000 and 30000.
    sweep().from->setText("10000");
    // The sweep ends at 30000.
    sweep().to->setText("30000");
    // Five points in the sweep.
    sweep().count->setValue(5);
    // One sweep serves every figure checked below.
    run();
    // The plot is kept to check its markers.
    SweepPlot& plot = *sweep().plot;
    // Numbers are formatted as the status formats them, so the texts compare exactly.
    const auto numberText = [](double value) { return QString::fromStdString(formatNumber(value)); };

    // Each figure chosen after the sweep: its best point in the status and on the plot.
    const struct {
        // The figure is chosen by its text.
        const char* figure;
        // FigureBetter says which way is best, or Neither.
        FigureBetter better;
    } figures[] = {
        {"出口速度 (m/s)", FigureBetter::Higher},
        {"加速时间 (µs)", FigureBetter::Lower},
        {"峰值电流 (A)", FigureBetter::Neither},
    };
    // Each figure is checked in turn on the same sweep.
    for (const auto& f : figures) {
        // Failures are labelled with the figure's name.
        SCOPED_TRACE(f.figure);
        // Choosing the figure refills the table column.
        sweep().figure->setCurrentText(f.figure);
        // The values are those of the new figure.
        const std::vector<double> values = figureColumn();
        // With ties, max_element takes the first highest value.
        const auto high = std::max_element(values.begin(), values.end()) - values.begin();
        // min_element likewise takes the first lowest value.
        const auto low = std::min_element(values.begin(), values.end()) - values.begin();
        // The status is read once for each figure.
        const QString text = sweep().status->text();
        // Builds "parameter → value" for index i, e.g. i = 4 gives "30000 → …".
        const auto pointText = [&](long i) {
            return QString("%1 → %2").arg(numberText(10000.0 + 5000.0 * double(i)), numberText(values[std::size_t(i)]));
        };
        // The best marker shows for every figure; with Neither it marks the highest.
        ASSERT_TRUE(plot.bestMarker()->visible());
        // A figure with no better direction has no best point.
        if (f.better == FigureBetter::Neither) {
            // No best point is named.
            EXPECT_FALSE(text.contains("最佳")) << text.toStdString();
            // The highest point is named.
            EXPECT_TRUE(text.contains("最大点 " + pointText(high))) << text.toStdString();
            // The lowest point is named.
            EXPECT_TRUE(text.contains("最小点 " + pointText(low))) << text.toStdString();
            // best() is empty.
            EXPECT_FALSE(plot.best());
            // A second marker shows the lowest point.
            ASSERT_TRUE(plot.lowestMarker()->visible());
            // The best marker sits on the highest value.
            EXPECT_DOUBLE_EQ(plot.bestMarker()->position->value(), values[std::size_t(high)]);
            // The lowest marker sits on the lowest value.
            EXPECT_DOUBLE_EQ(plot.lowestMarker()->position->value(), values[std::size_t(low)]);
        } else {
            // The best is the highest when higher is better, else the lowest.
            const long best = f.better == FigureBetter::Higher ? high : low;
            // The status names that best point.
            EXPECT_TRUE(text.contains("最佳点 " + pointText(best))) << text.toStdString();
            // No highest point is named.
            EXPECT_FALSE(text.contains("最大点"));
            // The lowest marker is hidden.
            EXPECT_FALSE(plot.lowestMarker()->visible());
            // The marker sits on the best value.
            EXPECT_DOUBLE_EQ(plot.bestMarker()->position->value(), values[std::size_t(best)]);
        }
    }

    // A map of the peak current: its highest and lowest cells, no best.
    sweep().parameter2->setCurrentText("电容器电压 (V)");
    // The peak current stays chosen from the last loop pass.
    sweep().from2->setText("200");
    // The voltage sweep ends at 400 V.
    sweep().to2->setText("400");
    // Two voltages: 200 and 400.
    sweep().count2->setValue(2);
    // Two capacitances: 10000 and 30000.
    sweep().count->setValue(2);
    // A 2 × 2 map is run.
    run();
    // The map is kept to check its markers.
    SweepMap& map = *sweep().map;
    // The peak current has no best cell.
    EXPECT_FALSE(map.best());
    // A highest and a lowest cell are both found.
    ASSERT_TRUE(map.highest() && map.lowest());
    // The first marker marks the highest cell.
    EXPECT_TRUE(map.bestMarker()->visible());
    // The second marker marks the lowest cell.
    EXPECT_TRUE(map.lowestMarker()->visible());
    // The highest current comes at 400 V.
    EXPECT_DOUBLE_EQ(map.highest()->y, 400.0);
    // The status gives the highest point as "capacitance, voltage".
    EXPECT_TRUE(sweep().status->text().contains("最大点 30000, 400 → ")) << sweep().status->text().toStdString();
    // The lowest current comes at 10000 µF and 200 V.
    EXPECT_TRUE(sweep().status->text().contains("最小点 10000, 200 → "));
    // The exit velocity has a best point, so the wording switches with no new run.
    sweep().figure->setCurrentText("出口速度 (m/s)");
    // The best point is now named.
    EXPECT_TRUE(sweep().status->text().contains("最佳点 30000, 400 → ")) << sweep().status->text().toStdString();
    // The lowest marker hides.
    EXPECT_FALSE(map.lowestMarker()->visible());
}

// A click near a point or inside a cell selects its table row.
TEST_F(SweepPlotsTest, AClickOnAPointOrACellSelectsItsRow)
{
    // A larger window gives pixel room for the offsets used below.
    sweep().resize(1100, 700);
    // The sweep starts at 10000.
    sweep().from->setText("10000");
    // The sweep ends at 30000.
    sweep().to->setText("30000");
    // Five points, so 25000 is row 3.
    sweep().count->setValue(5);
    // The sweep runs to its end before the clicks.
    run();
    // The plot receives the clicks.
    SweepPlot& plot = *sweep().plot;
    // Replotting lays out the axes so coordToPixel gives the drawn positions.
    plot.replot();
    // Turns data coordinates into the nearest whole pixel.
    const auto pixelOf = [](QCustomPlot& on, double x, double y) {
        return QPoint(int(std::lround(on.xAxis->coordToPixel(x))), int(std::lround(on.yAxis->coordToPixel(y))));
    };
    // The figure values give each point's height.
    const std::vector<double> figures = figureColumn();
    // The click lands 3 px right and 2 px above the 25000 point.
    QTest::mouseClick(&plot, Qt::LeftButton, {}, pixelOf(plot, 25000.0, figures[3]) + QPoint(3, -2));
    // The click still selects row 3.
    EXPECT_EQ(sweep().table->currentRow(), 3);
    // A selected row turns the button on.
    EXPECT_TRUE(sweep().useValue->isEnabled());
    // Away from every point, nothing changes.
    QTest::mouseClick(&plot, Qt::LeftButton, {}, pixelOf(plot, 12500.0, figures[0]) + QPoint(0, 60));
    // The selection stays on row 3.
    EXPECT_EQ(sweep().table->currentRow(), 3);

    // A map's cell: its point's row, in grid order.
    sweep().parameter2->setCurrentText("电容器电压 (V)");
    // The voltage sweep starts at 200 V.
    sweep().from2->setText("200");
    // The voltage sweep ends at 400 V.
    sweep().to2->setText("400");
    // Three voltages: 200, 300 and 400.
    sweep().count2->setValue(3);
    // Two capacitances: 10000 and 30000.
    sweep().count->setValue(2);
    // A 2 × 3 map is run.
    run();
    // The map receives the click.
    SweepMap& map = *sweep().map;
    // Replotting lays out the map's axes.
    map.replot();
    // The click lands on the cell of 30000 and 300.
    QTest::mouseClick(&map, Qt::LeftButton, {}, pixelOf(map, 30000.0, 300.0));
    // With three voltages, row = i·3 + j; 30000 is i = 1 and 300 is j = 1, so the row is 4.
    EXPECT_EQ(sweep().table->currentRow(), 4);
    // Row 4 holds 30000.
    EXPECT_EQ(sweep().table->item(4, 0)->text(), "30000");
    // Row 4 holds 300 V.
    EXPECT_EQ(sweep().table->item(4, 1)->text(), "300");
}

// Only the swept fields change in the main window.
TEST_F(SweepPlotsTest, UseThisValueWritesTheRowsParametersIntoTheMainWindow)
{
    // Field 7 receives the voltage below; 320 marks it as unchanged by a capacitance use.
    main().paramField(7)->setText("320");
    // The sweep runs over three capacitances.
    runCapacitance();
    // The button starts off, as no row is chosen.
    EXPECT_FALSE(sweep().useValue->isEnabled()); // no row chosen
    // The call bypasses the disabled button, and guard passes the thrown error to the reporter.
    windows.guard([this] { sweep().useSelectedValue(); });
    // Exactly one error is reported.
    ASSERT_EQ(reporter.errors.size(), 1u);
    // The error is an invalid argument.
    EXPECT_EQ(reporter.errors[0].kind(), ErrorKind::InvalidArgument);
    // The reporter is cleared for the real use.
    reporter.errors.clear();

    // Row 2 is 30000 µF.
    sweep().table->selectRow(2);
    // Selecting the row turns the button on.
    ASSERT_TRUE(sweep().useValue->isEnabled());
    // The row's value is written into the main window.
    sweep().useValue->click();
    // The use raises no error.
    EXPECT_TRUE(reporter.errors.empty());
    // Field 8 is the capacitance.
    EXPECT_EQ(main().paramField(8)->text(), "30000");
    // The voltage field keeps 320.
    EXPECT_EQ(main().paramField(7)->text(), "320"); // the other texts stay

    // Of a map, both parameters.
    sweep().parameter2->setCurrentText("电容器电压 (V)");
    // The voltage sweep starts at 300 V.
    sweep().from2->setText("300");
    // The voltage sweep ends at 400 V.
    sweep().to2->setText("400");
    // Two voltages give row = i·2 + j.
    sweep().count2->setValue(2);
    // The capacitance keeps its three points, so this is a 3 × 2 map.
    run();
    sweep().table->selectRow(2); // 20000 µF, 300 V
    sweep().useValue->click();
    // The first parameter is written into field 8.
    EXPECT_EQ(main().paramField(8)->text(), "20000");
    // The second parameter is written into field 7.
    EXPECT_EQ(main().paramField(7)->text(), "300");
    // A field outside both swept parameters keeps its text.
    EXPECT_EQ(main().paramField(0)->text(), "0.6");
}

// Each list entry has its own text and a tooltip.
TEST_F(SweepPlotsTest, ListsNameTheirEntriesApartAndDescribeThem)
{
    // The figure list follows the order of the shot figure table.
    QComboBox* figure = sweep().figure;
    // The entry's index is its position in the shot figure table.
    const int left = int(&shotFigure("capacitorEnergy") - shotFigureTable.data());
    // That entry reads 剩余电容能量.
    EXPECT_EQ(figure->itemText(left), "剩余电容能量 (J)");
    // All three lists are checked.
    for (QComboBox* box : {figure, sweep().parameter, sweep().parameter2}) {
        // parameter2 starts at 1, skipping "（无）".
        for (int i = box == sweep().parameter2 ? 1 : 0; i < box->count(); ++i)
            EXPECT_FALSE(box->itemData(i, Qt::ToolTipRole).toString().isEmpty()) << box->itemText(i).toStdString();
    }
    // Entry 8 is the capacitance, the same index as main field 8.
    EXPECT_EQ(sweep().parameter->itemText(8), "电容 (µF)");
    // Choosing that figure changes the table header.
    figure->setCurrentIndex(left);
    // Header 1 is the figure column.
    EXPECT_EQ(sweep().table->horizontalHeaderItem(1)->text(), "剩余电容能量 (J)");
}

// A used grid point arrives as its shown text.
TEST_F(SweepPlotsTest, UseThisValueWritesTheGridPointAsAPersonWouldType)
{
    // 10000 to 30000 in four points: 16666.6666666667 lies within a
    // thousandth of a step (6.7 µF) of 16670, which the shot runs on.
    sweep().from->setText("10000");
    // The step is 20000 / 3, about 6666.67.
    sweep().to->setText("30000");
    // Four points: 10000, 16666.67, 23333.33 and 30000.
    sweep().count->setValue(4);
    // The sweep runs to its end.
    run();
    // Row 1 shows the rounded 16670.
    EXPECT_EQ(sweep().table->item(1, 0)->text(), "16670");
    // 23333.33 shows as 23330, 3.33 away, also within 6.7.
    EXPECT_EQ(sweep().table->item(2, 0)->text(), "23330");
    // Row 1 is selected.
    sweep().table->selectRow(1);
    // That row's value is written into the main window.
    sweep().useValue->click();
    // The use raises no error.
    EXPECT_TRUE(reporter.errors.empty());
    // The field gets the rounded text, not the full 16666.6666666667.
    EXPECT_EQ(main().paramField(8)->text(), "16670");
    // One step of the main window's 撤销.
    EXPECT_EQ(main().edits().undoText(), "使用此值");
    // One undo removes the whole use.
    main().edits().undo();
    // It restores the text field 8 held before, 20000.
    EXPECT_EQ(main().paramField(8)->text(), "20000");
}

} // namespace
} // namespace quarvel::ui::testing
