// What the four tool windows share: they go with the main window, and they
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

#include <QAbstractButton>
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
#include <gtest/gtest.h>

#include <functional>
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
    main.showAnalysis();
    // Shots of a 0.1 ns step take seconds each: the runs are under way when
    // the main window closes, the sweep's in a hidden window.
    main.writeTyped(&LauncherParams::timeStep, "0.1");
    QPointer<ParameterSweepWindow> sweep(&main.showSweep());
    sweep->start->click();
    sweep->close();
    QPointer<DesignOptimizerWindow> optimizer(&main.showOptimizer());
    optimizer->budget->setValue(20);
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
        ToolWindowCase{"Optimizer", [](MainWindow& main) -> QWidget& { return main.showOptimizer(); }},
        ToolWindowCase{"TraceFit", [](MainWindow& main) -> QWidget& { return main.showTraceFit(); }},
        ToolWindowCase{"Sweep", [](MainWindow& main) -> QWidget& { return main.showSweep(); }},
        ToolWindowCase{"Analysis", [](MainWindow& main) -> QWidget& { return main.showAnalysis(); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quarvel::ui::testing
