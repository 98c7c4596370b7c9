// The step-error window, and the model each study window solves its shots in.

#include "driver.h"
#include "gtest_qt.h"
#include "wait_until.h"

#include "core/shot_result.h"
#include "ui/dialogs.h"
#include "ui/fit_window.h"
#include "ui/main_window.h"
#include "ui/optimizer_window.h"
#include "ui/results_window.h"
#include "ui/step_error_window.h"
#include "ui/sweep_window.h"
#include "ui/text.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <algorithm>

namespace quarvel::ui::testing {
namespace {

using driver::RecordingReporter;

class StepErrorWindowTest : public ::testing::Test {
protected:
    MainWindow& main() { return windows.show<MainWindow>(); }

    // Opened as a user opens it, from the results window's right-click menu.
    StepErrorWindow& open()
    {
        main();
        EXPECT_TRUE(windows.show<ResultsWindow>().runContextAction("步长误差…"));
        StepErrorWindow& window = main().showTool<StepErrorWindow>();
        waitUntil([&window] { return !window.running(); }, "the step error");
        return window;
    }

    std::vector<int> flaggedRows(const StepErrorWindow& window)
    {
        std::vector<int> rows;
        for (int row = 0; row < window.table->rowCount(); ++row) {
            if (window.flagged(row))
                rows.push_back(row);
        }
        return rows;
    }

    RecordingReporter reporter;
    ScriptedDialogs dialogs;
    WindowRegistry windows{reporter, &dialogs};
};

TEST_F(StepErrorWindowTest, ListsEveryFigureAndFlagsOnlyACoarseStep)
{
    StepErrorWindow& window = open();
    ASSERT_TRUE(reporter.errors.empty()) << reporter.errors.front().message();
    ASSERT_EQ(window.table->rowCount(), int(shotFigureTable.size()));
    for (std::size_t f = 0; f < shotFigureTable.size(); ++f) {
        EXPECT_EQ(window.table->item(int(f), StepErrorWindow::FigureColumn)->text(), toQString(shotFigureTable[f].label));
        EXPECT_FALSE(window.table->item(int(f), StepErrorWindow::SchemeColumn)->text().isEmpty()) << f;
        EXPECT_FALSE(window.table->item(int(f), StepErrorWindow::DeviationColumn)->text().isEmpty()) << f;
    }
    EXPECT_TRUE(window.setting->text().contains("时间步长 (ns)：10")) << window.setting->text().toStdString();
    // At the default 10 ns step the scheme is within 1 % of the continuous
    // model in the deciding figures.
    EXPECT_TRUE(flaggedRows(window).empty());
    EXPECT_TRUE(window.verdict->text().contains("足够细")) << window.verdict->text().toStdString();

    // A 1 µs step misses by more: a deciding figure stands out, the verdict warns.
    main().writeTyped(&LauncherParams::timeStep, "1000");
    window.recompute->click();
    waitUntil([&window] { return !window.running(); }, "the step error");
    ASSERT_TRUE(reporter.errors.empty()) << reporter.errors.front().message();
    EXPECT_TRUE(window.setting->text().contains("时间步长 (ns)：1000"));
    // Each deciding figure misses by more than 1 % there (the exit velocity
    // by about 2 %, the efficiency by 4.5 %); only they stand out.
    std::vector<int> judged(kStepJudgedFigures.begin(), kStepJudgedFigures.end());
    std::sort(judged.begin(), judged.end());
    EXPECT_EQ(flaggedRows(window), judged);
    ASSERT_TRUE(window.report());
    const std::size_t velocity = std::size_t(&shotFigure("exitVelocity") - shotFigureTable.data());
    EXPECT_GT(std::abs(*window.report()->figures[velocity].deviation), 0.01);
    EXPECT_FALSE(window.verdict->text().contains("足够细"));
    EXPECT_FALSE(window.verdict->text().isEmpty());

    // 复制 copies the step, the headings and a line a figure.
    window.copy->click();
    const QStringList lines = dialogs.clipboard.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2 + int(shotFigureTable.size()));
    EXPECT_EQ(lines[1], "结果\t固定步长\t连续模型\t差异");
    EXPECT_TRUE(lines[2].startsWith(toQString(shotFigureTable[0].label) + "\t")) << lines[2].toStdString();
}

TEST_F(StepErrorWindowTest, AFailedMeasureIsReportedAndLeavesNoFigures)
{
    StepErrorWindow& window = open();
    ASSERT_TRUE(reporter.errors.empty());
    // The second measure fails; the first one's figures go.
    main().writeTyped(&LauncherParams::projectileMass, "0");
    window.recompute->click();
    waitUntil([&window] { return !window.running(); }, "the step error");
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_TRUE(window.status->text().startsWith("出错：")) << window.status->text().toStdString();
    EXPECT_FALSE(window.report());
    EXPECT_TRUE(window.table->item(0, StepErrorWindow::SchemeColumn)->text().isEmpty());
    EXPECT_TRUE(window.recompute->isEnabled());
}

// The 模型 box of each study window: the model it starts with, and the one
// chosen reaching the study's settings.
TEST_F(StepErrorWindowTest, OptimizerAndFitTakeTheModelChosen)
{
    DesignOptimizerWindow& optimizer = main().showTool<DesignOptimizerWindow>();
    EXPECT_EQ(optimizer.model->currentText(), "连续模型（自适应）");
    EXPECT_EQ(optimizer.readSettings().model, (ModelChoice{ModelKind::Continuous, kDefaultTolerance}));
    optimizer.model->setCurrentIndex(optimizer.model->findText("固定步长"));
    EXPECT_EQ(optimizer.readSettings().model.kind, ModelKind::Scheme);

    TraceFitWindow& fit = main().showTool<TraceFitWindow>();
    EXPECT_EQ(fit.model->currentText(), "连续模型（自适应）");
    EXPECT_EQ(fit.readSettings().model, (ModelChoice{ModelKind::Continuous, kDefaultTolerance}));
    fit.model->setCurrentIndex(fit.model->findText("固定步长"));
    EXPECT_EQ(fit.readSettings().model.kind, ModelKind::Scheme);
}

TEST_F(StepErrorWindowTest, SweepSolvesInTheModelChosen)
{

    // The sweep starts in the scheme. Swept over the time step, its figure
    // moves with the step in the scheme and stays in the continuous model,
    // which has no step; the status names the model.
    ParameterSweepWindow& sweep = main().showTool<ParameterSweepWindow>();
    EXPECT_EQ(sweep.model->currentText(), "固定步长");
    sweep.parameter->setCurrentIndex(int(launcherParamIndex(&LauncherParams::timeStep)));
    sweep.from->setText("10");
    sweep.to->setText("1000");
    sweep.count->setValue(2);
    const auto velocities = [&sweep, this] {
        sweep.start->click();
        waitUntil([&sweep] { return !sweep.running(); }, "the sweep");
        EXPECT_TRUE(reporter.errors.empty());
        const int column = sweep.table->columnCount() - 2;
        return std::pair{sweep.table->item(0, column)->text(), sweep.table->item(1, column)->text()};
    };
    const auto [fine, coarse] = velocities();
    EXPECT_NE(fine, coarse);
    EXPECT_TRUE(sweep.status->text().endsWith("模型：固定步长")) << sweep.status->text().toStdString();
    sweep.model->setCurrentIndex(sweep.model->findText("连续模型（自适应）"));
    const auto [fineContinuous, coarseContinuous] = velocities();
    EXPECT_EQ(fineContinuous, coarseContinuous);
    EXPECT_TRUE(sweep.status->text().endsWith("模型：连续模型（自适应）")) << sweep.status->text().toStdString();
}

} // namespace
} // namespace quarvel::ui::testing
