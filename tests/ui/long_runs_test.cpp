// Long runs, the energy ledger window and the sweep window.

#include "driver.h"
#include "gtest_qt.h"
#include "wait_until.h"

#include "core/energy_ledger.h"
#include "ui/combined_curve_window.h"
#include "ui/ledger_chart.h"
#include "ui/long_run.h"
#include "ui/main_window.h"
#include "ui/results_window.h"
#include "ui/sweep_window.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <chrono>
#include <thread>

namespace quarvel::ui::testing {
namespace {

using driver::RecordingReporter;
using namespace std::chrono_literals;

// The progress window of a run in progress, if one is up.
QWidget* progressWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == "ProgressWindow" && window->isVisible())
            return window;
    }
    return nullptr;
}

class LongRunTest : public ::testing::Test {
protected:
    // Runs show their progress window at once, and the user presses "取消"
    // as soon as it is up (the first time the run lets events through).
    void cancelOnceShown()
    {
        windows.setRunWatchFactory([](QWidget* over) { return std::make_unique<LongRunWatch>(over, 0ms); });
        QTimer::singleShot(0, [this] {
            QWidget* window = progressWindow();
            sawModal = window && QApplication::activeModalWidget() == window;
            if (window)
                window->findChild<QPushButton*>("Cancel")->click();
        });
    }

    RecordingReporter reporter;
    WindowRegistry windows{reporter};
    bool sawModal = false;
};

TEST_F(LongRunTest, ShortRunShowsNoProgressWindow)
{
    windows.show<MainWindow>().Command1->click();
    EXPECT_EQ(progressWindow(), nullptr);
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_NE(window->objectName(), "ProgressWindow");
}

TEST_F(LongRunTest, CancelledShotWritesNoFigure)
{
    MainWindow& main = windows.show<MainWindow>();
    main.Text24->setText("1"); // 2 million passes
    cancelOnceShown();
    main.Command1->click();
    EXPECT_TRUE(sawModal); // no other window takes input meanwhile
    EXPECT_TRUE(reporter.errors.empty()); // cancelling is not an error
    EXPECT_EQ(windows.find(ResultsWindow::windowName), nullptr);
    EXPECT_EQ(main.Text24->text(), "1");
}

TEST_F(LongRunTest, CancelledShotLeavesThePreviousFiguresWhole)
{
    MainWindow& main = windows.show<MainWindow>();
    main.Command1->click();
    ResultsWindow& results = windows.get<ResultsWindow>();
    const QString results0 = results.resultsText();
    main.Text24->setText("1");
    cancelOnceShown();
    main.Command1->click();
    EXPECT_TRUE(reporter.errors.empty());
    EXPECT_EQ(results.resultsText(), results0);
}

TEST_F(LongRunTest, CancelledPlotKeepsWhatItDrew)
{
    MainWindow& main = windows.show<MainWindow>();
    main.Command1->click();
    main.Text24->setText("1"); // a plot run of about 420 000 steps
    cancelOnceShown();
    windows.get<ResultsWindow>().Command1->click();
    EXPECT_TRUE(reporter.errors.empty());
    auto* combined = static_cast<CombinedCurveWindow*>(windows.find(CombinedCurveWindow::windowName));
    ASSERT_NE(combined, nullptr);
    ASSERT_EQ(combined->runs().size(), 1u);
    EXPECT_GT(combined->runs()[0].steps, 0u);   // drawn before the cancel
    EXPECT_LT(combined->runs()[0].steps, 100000u); // far from the end of the run
}

TEST(ProgressTexts, TimeToFourDigitsAndPassesInGroups)
{
    const struct {
        double seconds;
        const char* text;
    } times[] = {
        {0.0, "0.000 µs"},         {0.65372160001198e-3, "653.7 µs"}, {999.96e-6, "1.000 ms"},
        {2.1006699999955e-3, "2.101 ms"}, {0.0999949, "99.99 ms"},  {12.3456, "12.35 s"},
        {98765.4321, "98765 s"},
    };
    for (const auto& c : times)
        EXPECT_EQ(simulatedTimeText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
    EXPECT_EQ(groupedCount(0), "0");
    EXPECT_EQ(groupedCount(999), "999");
    EXPECT_EQ(groupedCount(1000), "1,000");
    EXPECT_EQ(groupedCount(24952832), "24,952,832");
    EXPECT_EQ(groupedCount(100000000), "100,000,000");
}

TEST(ProgressWindow, ShowsTimePassesAndTravelWithNothingCutOff)
{
    LongRunWatch watch(nullptr, 0ms);
    ASSERT_TRUE(watch.keepGoing(24952832, 0.65372160001198e-3, 0.075, 0.3));
    QWidget* window = progressWindow();
    ASSERT_NE(window, nullptr);
    auto* time = window->findChild<QLabel*>("SimulatedTime");
    auto* passes = window->findChild<QLabel*>("Passes");
    auto* travel = window->findChild<QProgressBar*>("Travel");
    ASSERT_TRUE(time && passes && travel);
    EXPECT_EQ(time->text(), "模拟时间 653.7 µs");
    EXPECT_EQ(passes->text(), "已计算 24,952,832 步");
    EXPECT_EQ(travel->value() * 100 / travel->maximum(), 25); // a quarter of the rails

    // Further on, with wider figures than the window opened with (past the
    // rail's end the bar stays full); every control keeps all of its text.
    const auto wholeAndInside = [window] {
        QCoreApplication::processEvents();
        for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            EXPECT_GE(control->width(), control->sizeHint().width()) << control->objectName().toStdString();
            EXPECT_TRUE(window->rect().contains(control->geometry())) << control->objectName().toStdString();
        }
    };
    wholeAndInside();
    std::this_thread::sleep_for(60ms); // the window is refreshed at most every 50 ms
    ASSERT_TRUE(watch.keepGoing(99999999, 98765.4321, 0.31, 0.3));
    EXPECT_EQ(time->text(), "模拟时间 98765 s");
    EXPECT_EQ(passes->text(), "已计算 99,999,999 步");
    EXPECT_EQ(travel->value(), travel->maximum());
    wholeAndInside();
}

TEST(LedgerWindow, ShowsTheLedgerOfTheShotInTheResults)
{
    RecordingReporter reporter;
    WindowRegistry windows(reporter);
    windows.show<MainWindow>().Command1->click();
    ResultsWindow& results = windows.get<ResultsWindow>();
    ASSERT_TRUE(results.runContextAction("能量平衡…"));
    QWidget* ledger = results.findChild<QWidget*>("LedgerWindow");
    ASSERT_NE(ledger, nullptr);
    EXPECT_TRUE(ledger->isVisible());
    EXPECT_EQ(ledger->findChild<QLabel*>("drawnEnergyJoules")->text(), "960.994902957963");
    EXPECT_EQ(ledger->findChild<QLabel*>("diodeLossJoules")->text(), "9.86043725822707");
    EXPECT_NE(ledger->findChild<QLabel*>("GradientNote"), nullptr); // s = 1 µH/m against L' = 0.6 µH/m

    // A results window that holds no complete shot says so.
    RecordingReporter other;
    WindowRegistry fresh(other);
    fresh.get<ResultsWindow>().runContextAction("能量平衡…");
    QWidget* empty = fresh.get<ResultsWindow>().findChild<QWidget*>("LedgerWindow");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->findChild<QLabel*>("drawnEnergyJoules"), nullptr);
}

QCPBars* barsNamed(QCustomPlot& plot, const QString& name)
{
    for (int i = 0; i < plot.plottableCount(); ++i) {
        auto* bars = qobject_cast<QCPBars*>(plot.plottable(i));
        if (bars && bars->objectName() == name)
            return bars;
    }
    return nullptr;
}

TEST(LedgerWindow, ChartsTheSharesOfTheDrawnEnergy)
{
    RecordingReporter reporter;
    WindowRegistry windows(reporter);
    windows.show<MainWindow>().Command1->click();
    ResultsWindow& results = windows.get<ResultsWindow>();
    ASSERT_TRUE(results.runContextAction("能量平衡…"));
    QPointer<QWidget> ledger = results.findChild<QWidget*>("LedgerWindow");
    ASSERT_NE(ledger, nullptr);
    auto* chart = ledger->findChild<QCustomPlot*>("LedgerChart");
    ASSERT_NE(chart, nullptr);
    QCPBars* sinks = barsNamed(*chart, "sinks");
    QCPBars* subtracted = barsNamed(*chart, "subtracted");
    ASSERT_TRUE(sinks && subtracted);

    // The five sinks from the top, then the growth below zero in bars of its own.
    const LauncherParams params = defaultLauncherParams();
    const EnergyLedger expected = energyLedger(params, simulateDischarge(params));
    struct Bar {
        QCPBars* bars;
        double key;
        double percent; // of the default shot, to 0.005 %
        const char* category;
        const char* label;
    };
    const Bar rows[] = {
        {sinks, 1, 1.14, "弹丸获得的动能", "1.1 %"},
        {sinks, 2, 62.38, "电阻损耗", "62.4 %"},
        {sinks, 3, 35.85, "内阻损耗", "35.9 %"},
        {sinks, 4, 1.03, "二极管损耗", "1.0 %"},
        {sinks, 5, 0.0, "电感剩余能量", "0.0 %"},
        {subtracted, 6, -0.41, "减：电感增长储能（未计入电容）", "-0.4 %"},
    };
    ASSERT_EQ(sinks->data()->size(), 5);
    ASSERT_EQ(subtracted->data()->size(), 1);
    auto ticker = qSharedPointerDynamicCast<QCPAxisTickerText>(chart->yAxis->ticker());
    ASSERT_TRUE(ticker);
    QStringList labels;
    for (int i = 0; i < chart->itemCount(); ++i) {
        if (auto* text = qobject_cast<QCPItemText*>(chart->item(i)))
            labels << text->text();
    }
    ASSERT_EQ(labels.size(), 6);
    double sum = 0.0;
    int sinkIndex = 0;
    for (const Bar& row : rows) {
        const auto point = row.bars == sinks ? sinks->data()->at(sinkIndex++) : subtracted->data()->at(0);
        EXPECT_EQ(point->key, row.key) << row.category;
        EXPECT_NEAR(point->value, row.percent, 0.005) << row.category;
        EXPECT_EQ(ticker->ticks().value(row.key), row.category);
        EXPECT_EQ(labels[int(row.key) - 1], row.label);
        EXPECT_TRUE(chart->xAxis->range().contains(point->value)) << row.category;
        sum += point->value;
    }
    // With the unaccounted rest they make the whole of what the capacitor gave up.
    EXPECT_NEAR(sum + expected.unaccounted / expected.drawnEnergy * 100.0, 100.0, 1e-9);
    EXPECT_NE(subtracted->brush(), sinks->brush());
    EXPECT_EQ(chart->xAxis->label(), "占释放能量 (%)");
    EXPECT_LT(chart->xAxis->range().lower, rows[5].percent); // the subtracted bar shows whole
    EXPECT_TRUE(ledger->rect().contains(chart->geometry()));

    // Escape on the chart still closes the window.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(chart, &escape);
    EXPECT_TRUE(ledger.isNull() || !ledger->isVisible());
}

TEST(LedgerWindow, ShareLabels)
{
    const std::pair<double, const char*> cases[] = {
        {62.377, "62.4 %"}, {0.0, "0.0 %"}, {-0.04, "0.0 %"}, {-0.0, "0.0 %"}, {-0.41, "-0.4 %"}, {100.0, "100.0 %"},
    };
    for (const auto& [percent, text] : cases)
        EXPECT_EQ(shareLabel(percent), text) << percent;
}

class SweepWindowTest : public ::testing::Test {
protected:
    void waitUntilDone(ParameterSweepWindow& sweep)
    {
        waitUntil([&sweep] { return !sweep.running(); }, "the sweep", std::chrono::seconds(60));
    }

    RecordingReporter reporter;
    WindowRegistry windows{reporter};
};

TEST_F(SweepWindowTest, SweepsOneParameterOnTheMainWindowsTexts)
{
    MainWindow& main = windows.show<MainWindow>();
    main.Text7->setText("320"); // the sweep starts from the texts as they stand
    ASSERT_TRUE(main.runContextAction("参数扫描…"));
    ParameterSweepWindow& sweep = main.showTool<ParameterSweepWindow>();
    EXPECT_EQ(&sweep, &main.showTool<ParameterSweepWindow>()); // one window
    EXPECT_EQ(sweep.parameter->currentText(), "电容 (µF)");
    EXPECT_EQ(sweep.from->text(), "10000"); // half to one and a half times the field's value
    EXPECT_EQ(sweep.to->text(), "30000");

    sweep.count->setValue(3);
    sweep.start->click();
    EXPECT_FALSE(sweep.start->isEnabled());
    waitUntilDone(sweep);
    ASSERT_EQ(sweep.table->rowCount(), 3);
    EXPECT_EQ(sweep.table->item(0, 0)->text(), "10000");
    EXPECT_EQ(sweep.table->item(2, 0)->text(), "30000");

    // The same as a single shot of those texts.
    std::vector<std::string> alone;
    ParamTexts texts = defaultParamTexts();
    texts[7] = "320";
    texts[8] = "20000";
    runShot(texts, [&alone](const ShotFigureInfo&, const std::string& text) { alone.push_back(text); });
    EXPECT_EQ(sweep.table->item(1, 1)->text().toStdString(), alone[3]); // exit velocity
    EXPECT_TRUE(sweep.status->text().startsWith("完成：3 点"));
    EXPECT_TRUE(sweep.start->isEnabled());

    // Another figure shows at once, without running again.
    sweep.figure->setCurrentIndex(0);
    EXPECT_EQ(sweep.table->item(1, 1)->text().toStdString(), alone[0]);
}

TEST_F(SweepWindowTest, BadRangeIsReportedAndFailingPointsAreShown)
{
    MainWindow& main = windows.show<MainWindow>();
    ParameterSweepWindow& sweep = main.showTool<ParameterSweepWindow>();
    sweep.from->setText("abc");
    sweep.start->click();
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0].field(), "起点");
    EXPECT_FALSE(sweep.running());

    // A mass from 0: the first point fails, the others run.
    sweep.parameter->setCurrentIndex(1);
    sweep.from->setText("0");
    sweep.to->setText("2");
    sweep.count->setValue(3);
    sweep.start->click();
    waitUntilDone(sweep);
    ASSERT_EQ(sweep.table->rowCount(), 3);
    EXPECT_EQ(sweep.table->item(0, 2)->text(), "溢出");
    EXPECT_EQ(sweep.table->item(1, 2)->text(), "");
}

TEST_F(SweepWindowTest, CancelStopsASweepAndClosingDuringOneIsSafe)
{
    // Points that never end by themselves (a heavily damped circuit runs to
    // its bound of 10^8 passes, seconds each): cancelling and closing must
    // reach the shots in progress.
    MainWindow& main = windows.show<MainWindow>();
    main.writeTyped(&LauncherParams::inductanceGradient, "0");
    main.writeTyped(&LauncherParams::initialResistance, "10000");
    main.writeTyped(&LauncherParams::maxResistance, "10000");
    ParameterSweepWindow& sweep = main.showTool<ParameterSweepWindow>();
    sweep.count->setValue(400);
    sweep.start->click();
    sweep.cancel->click();
    waitUntilDone(sweep);
    EXPECT_LT(sweep.table->rowCount(), 400);
    EXPECT_TRUE(sweep.status->text().startsWith("已取消"));

    EXPECT_EQ(sweep.table->rowCount(), 0);

    sweep.start->click();
    sweep.close(); // deleted on close, in the middle of a sweep
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    SUCCEED();
}

} // namespace
} // namespace quarvel::ui::testing
