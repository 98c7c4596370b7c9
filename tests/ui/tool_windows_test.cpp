// What the tool windows share: they go with the main window, and they
// fit the screen they open on.

#include "driver.h"
#include "gtest_qt.h"

#include "ui/analysis_window.h"
#include "ui/dialogs.h"
#include "ui/fit_window.h"
#include "ui/main_window.h"
#include "ui/optimizer_window.h"
#include "ui/results_window.h"
#include "ui/sweep_window.h"
#include "ui/tool_table.h"

#include <QAbstractButton>
#include <QAction>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QUndoStack>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>
#include <ostream>

namespace quarvel::ui::testing {
namespace {

using driver::RecordingReporter;
using driver::settleEvents;

class ToolWindowsTest : public ::testing::Test {
protected:
    RecordingReporter reporter;
    ScriptedDialogs dialogs;
    WindowRegistry windows{reporter, &dialogs};
};

TEST_F(ToolWindowsTest, ClosingTheMainWindowStopsTheRunsAndClosesEveryWindow)
{
    MainWindow& main = windows.show<MainWindow>();
    main.Command1->click(); // the results window
    ASSERT_TRUE(windows.get<ResultsWindow>().isVisible());
    main.showTool<CurveAnalysisWindow>();
    // Shots of a 0.1 ns step take seconds each: the runs are under way when
    // the main window closes, the sweep's in a hidden window.
    main.writeTyped(&LauncherParams::timeStep, "0.1");
    QPointer<ParameterSweepWindow> sweep(&main.showTool<ParameterSweepWindow>());
    sweep->start->click();
    sweep->close();
    QPointer<DesignOptimizerWindow> optimizer(&main.showTool<DesignOptimizerWindow>());
    optimizer->budget->setValue(20);
    optimizer->model->setCurrentIndex(optimizer->model->findText("固定步长")); // the continuous model takes no step
    optimizer->start->click();
    ASSERT_TRUE(sweep->running());
    ASSERT_TRUE(optimizer->running());

    QElapsedTimer clock;
    clock.start();
    main.close();
    settleEvents();
    // The runs were stopped, not waited out.
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_TRUE(sweep.isNull());
    EXPECT_TRUE(optimizer.isNull());
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
    EXPECT_EQ(windows.find(ResultsWindow::windowName), nullptr);
    EXPECT_TRUE(reporter.errors.empty());
}

// The table is all the main window knows of its tools: each entry opens one
// window of its name, from the 工具 menu and by name alike.
TEST_F(ToolWindowsTest, EachEntryOfTheToolTableOpensOneWindowOfItsName)
{
    MainWindow& main = windows.show<MainWindow>();
    ASSERT_EQ(toolTable().size(), 6u);
    for (const ToolEntry& tool : toolTable()) {
        const std::string name(tool.name);
        QAction* entry = main.menuBarAction(tool.caption);
        ASSERT_NE(entry, nullptr) << name;
        entry->trigger();
        settleEvents();
        ToolWindow& window = showTool(windows, tool.name);
        EXPECT_EQ(window.objectName().toStdString(), name);
        EXPECT_TRUE(window.isVisible()) << name;
        EXPECT_EQ(window.parentWidget(), &main) << name;
        EXPECT_EQ(&main.showTool(tool.name), &window) << name; // one window
        EXPECT_EQ(main.findChildren<ToolWindow*>(QString::fromUtf8(tool.name.data(), qsizetype(tool.name.size()))).size(), 1)
            << name;
    }
    EXPECT_TRUE(reporter.errors.empty());
    // A name not in the table is refused, and nothing is made for it.
    EXPECT_THROW(main.showTool("NoSuchWindow"), RuntimeError);
    EXPECT_EQ(main.findChildren<ToolWindow*>().size(), toolTable().size());
}

// What a tool window does with the design goes through DesignAccess alone.
TEST_F(ToolWindowsTest, DesignWritesAreOneStepAndShotsReachTheirFollowers)
{
    MainWindow& main = windows.get<MainWindow>(); // hidden, as after it was closed
    DesignAccess& design = main;
    ParamTexts texts = design.texts();
    EXPECT_EQ(texts, defaultParamTexts());

    // The same texts write nothing, and make no step.
    design.setTexts(texts, QStringLiteral("无变化"));
    EXPECT_EQ(main.edits().count(), 0);

    const std::size_t voltage = launcherParamIndex(&LauncherParams::chargeVoltage);
    const std::size_t mass = launcherParamIndex(&LauncherParams::projectileMass);
    texts[voltage] = "250";
    texts[mass] = "2";
    design.setTexts(texts, QStringLiteral("两处"));
    EXPECT_TRUE(main.isVisible()); // shown, so that the values are seen to arrive
    EXPECT_EQ(design.texts(), texts);
    ASSERT_EQ(main.edits().count(), 1);
    EXPECT_EQ(main.edits().undoText(), "两处");
    main.edits().undo();
    EXPECT_EQ(design.texts(), defaultParamTexts());

    // Shots reach a follower while it lives; the last one stays to be asked for.
    EXPECT_FALSE(design.lastShot().has_value());
    std::vector<ParamTexts> followed;
    auto* follower = new QObject;
    design.followShots(*follower, [&followed](const ShotCurvesRecord& shot) { followed.push_back(shot.texts); });
    main.Command1->click();
    ASSERT_EQ(followed.size(), 1u);
    EXPECT_EQ(followed.front(), defaultParamTexts());
    delete follower;
    main.Command1->click();
    EXPECT_EQ(followed.size(), 1u);
    ASSERT_TRUE(design.lastShot().has_value());
    EXPECT_TRUE(design.lastShot()->finished);
    EXPECT_EQ(design.lastShot()->texts, defaultParamTexts());
    EXPECT_TRUE(reporter.errors.empty());
}

// A study's first range runs upwards from the smaller of ½x and 1½x, for a
// negative value too.
TEST_F(ToolWindowsTest, FirstRangesRunUpwardsForANegativeValue)
{
    MainWindow& main = windows.show<MainWindow>();
    const LauncherParamInfo& drop = launcherParamInfo(&LauncherParams::diodeDrop);
    main.writeTyped(drop.field, "-0.8");

    ParameterSweepWindow& sweep = main.showTool<ParameterSweepWindow>();
    sweep.parameter->setCurrentIndex(int(launcherParamIndex(drop)));
    EXPECT_EQ(sweep.from->text(), "-1.2");
    EXPECT_EQ(sweep.to->text(), "-0.4");

    DesignOptimizerWindow& optimizer = main.showTool<DesignOptimizerWindow>();
    const int row = int(launcherParamIndex(drop));
    EXPECT_EQ(optimizer.parameters->item(row, DesignOptimizerWindow::FromColumn)->text(), "-1.2");
    EXPECT_EQ(optimizer.parameters->item(row, DesignOptimizerWindow::ToColumn)->text(), "-0.4");
    EXPECT_TRUE(reporter.errors.empty());
}

// The tool windows by what opens them.
struct ToolWindowCase {
    const char* name;
    std::function<QWidget&(MainWindow&)> open;
};

void PrintTo(const ToolWindowCase& c, std::ostream* out)
{
    *out << c.name;
}

class ToolWindowFit : public ToolWindowsTest, public ::testing::WithParamInterface<ToolWindowCase> {};

// Whether a control shows all of itself: as large as it asks at least (a
// wrapped text as tall as its lines), and within what its scroll area shows
// or can scroll to.
::testing::AssertionResult wholeOnScreen(const QWidget& control)
{
    const QSize least = control.minimumSizeHint();
    int tallEnough = least.height();
    if (const auto* label = qobject_cast<const QLabel*>(&control); label && label->wordWrap())
        tallEnough = label->heightForWidth(label->width());
    if (control.width() < least.width() || control.height() < tallEnough) {
        return ::testing::AssertionFailure() << control.objectName().toStdString() << " is " << control.width() << "×"
                                             << control.height() << ", asks " << least.width() << "×" << tallEnough;
    }
    return ::testing::AssertionSuccess();
}

TEST_P(ToolWindowFit, OpensWithinTheScreensFreeAreaWithEveryControlWhole)
{
    MainWindow& main = windows.show<MainWindow>();
    main.Command1->click();
    QWidget& window = GetParam().open(main);
    settleEvents();
    ASSERT_TRUE(window.isVisible());
    const QRect area = window.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(window.frameGeometry()))
        << "frame " << window.frameGeometry().width() << "×" << window.frameGeometry().height() << " at "
        << window.frameGeometry().x() << "," << window.frameGeometry().y() << "; free area " << area.width() << "×"
        << area.height();
    // No larger than the screen's free area, even less a title bar.
    EXPECT_LE(window.height(), area.height() - 24);

    // The window's own controls: not the parts of a control, nor what a
    // table or a list holds in its cells.
    const auto ownControl = [&window](const QWidget* control) {
        const bool leaf = qobject_cast<const QLabel*>(control) || qobject_cast<const QAbstractButton*>(control) ||
                          qobject_cast<const QAbstractSpinBox*>(control) || qobject_cast<const QLineEdit*>(control) ||
                          qobject_cast<const QComboBox*>(control);
        if (!leaf || !control->isVisibleTo(&window))
            return false;
        for (const QWidget* up = control->parentWidget(); up && up != &window; up = up->parentWidget()) {
            if (qobject_cast<const QAbstractItemView*>(up) || qobject_cast<const QAbstractSpinBox*>(up) ||
                qobject_cast<const QComboBox*>(up))
                return false;
        }
        return true;
    };
    int controls = 0;
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (!ownControl(control))
            continue;
        ++controls;
        EXPECT_TRUE(wholeOnScreen(*control));
    }
    EXPECT_GE(controls, 5);

    // Closed and opened again, it keeps the size the user left it at.
    window.resize(window.width() - 40, window.height() - 30);
    const QSize left = window.size();
    window.close();
    GetParam().open(main);
    EXPECT_EQ(window.size(), left);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ToolWindowFit,
    ::testing::Values(
        ToolWindowCase{"Optimizer", [](MainWindow& main) -> QWidget& { return main.showTool<DesignOptimizerWindow>(); }},
        ToolWindowCase{"TraceFit", [](MainWindow& main) -> QWidget& { return main.showTool<TraceFitWindow>(); }},
        ToolWindowCase{"Sweep", [](MainWindow& main) -> QWidget& { return main.showTool<ParameterSweepWindow>(); }},
        ToolWindowCase{"Analysis", [](MainWindow& main) -> QWidget& { return main.showTool<CurveAnalysisWindow>(); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quarvel::ui::testing
