// The window that fits the model to a measured shot.

#include "driver.h"
#include "gtest_qt.h"

#include "core/rounding.h"
#include "platform/number_text.h"
#include "ui/dialogs.h"
#include "ui/fit_window.h"
#include "ui/main_window.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QUndoStack>
#include <gtest/gtest.h>

#include <cmath>

namespace quarvel::ui::testing {
namespace {

using driver::RecordingReporter;

QString tracePath(const char* name)
{
    return QString::fromUtf8(QUARVEL_TRACES) + "/" + QString::fromUtf8(name);
}

class TraceFitWindowTest : public ::testing::Test {
protected:
    void waitUntilDone(TraceFitWindow& window)
    {
        QElapsedTimer clock;
        clock.start();
        while (window.running() && clock.elapsed() < 90000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }

    // The main window with the sample traces' launcher at a 20 ns step, and the fit window.
    TraceFitWindow& open()
    {
        MainWindow& main = windows.show<MainWindow>();
        main.writeTyped(&LauncherParams::timeStep, "20");
        main.writeTyped(&LauncherParams::inductanceGradient, "0.5");
        main.writeTyped(&LauncherParams::initialResistance, "1.8");
        main.writeTyped(&LauncherParams::capacitorEsr, "1.2");
        EXPECT_TRUE(main.runContextAction("拟合实测波形…"));
        TraceFitWindow& window = main.showTraceFit();
        EXPECT_EQ(&window, &main.showTraceFit()); // one window
        return window;
    }

    // Only the initial resistance checked.
    static void fitResistanceOnly(TraceFitWindow& window)
    {
        for (int row = 0; row < window.parameters->count(); ++row) {
            QListWidgetItem* item = window.parameters->item(row);
            item->setCheckState(item->text().startsWith("初始电阻") ? Qt::Checked : Qt::Unchecked);
        }
    }

    RecordingReporter reporter;
    ScriptedDialogs dialogs;
    WindowRegistry windows{reporter, &dialogs};
};

TEST_F(TraceFitWindowTest, FitsAnOpenedTraceAndWritesTheFittedValue)
{
    TraceFitWindow& window = open();
    EXPECT_EQ(window.objectName(), "TraceFitWindow");
    // The time step is never fitted; the resistances are checked at first.
    EXPECT_EQ(window.parameters->count(), int(launcherParamTable.size()) - 1);

    dialogs.nextFile = tracePath("amperes-microseconds.txt");
    window.openTrace->click();
    ASSERT_TRUE(reporter.errors.empty()) << reporter.errors[0].message();
    EXPECT_TRUE(window.preview->toPlainText().startsWith("# shot 12, bank at 310 V\n# time(us) current(A)\n"));
    window.timeUnit->setCurrentIndex(window.timeUnit->findData("us"));
    fitResistanceOnly(window);
    window.start->click();
    EXPECT_FALSE(window.start->isEnabled());
    EXPECT_TRUE(window.cancel->isEnabled());
    waitUntilDone(window);
    ASSERT_TRUE(reporter.errors.empty()) << reporter.errors[0].message();
    ASSERT_TRUE(window.fitResult());
    EXPECT_NEAR(window.fitResult()->params[0].value, 1.4, 0.05);
    EXPECT_TRUE(window.status->text().contains("时间偏移：6.")) << window.status->text().toStdString();

    // Measured and model over each other, the residual beneath, at every sample.
    EXPECT_EQ(window.plot->graph(0)->dataCount(), 1989);
    EXPECT_EQ(window.plot->graph(1)->dataCount(), 1989);
    EXPECT_EQ(window.residual->graph(0)->dataCount(), 1989);

    ASSERT_TRUE(window.useFit->isEnabled());
    window.useFit->click();
    // The fitted value to its uncertainty: within a twentieth of a sigma, and
    // shorter than the exact value the command line writes.
    const FittedParam& fitted = window.fitResult()->params[0];
    const std::string written = windows.get<MainWindow>().paramText(launcherParamInfo(&LauncherParams::initialResistance));
    EXPECT_EQ(written, textWithinUncertainty(fitted.value, fitted.sigma));
    EXPECT_LE(std::fabs(parseNumber(written) - fitted.value), 0.06 * fitted.sigma) << written;
    EXPECT_LT(written.size(), window.fitResult()->texts[2].size()) << written;
    EXPECT_LE(written.size(), 8u) << written;
    EXPECT_EQ(windows.get<MainWindow>().edits().undoText(), "使用拟合值");
    windows.get<MainWindow>().edits().undo();
    EXPECT_EQ(windows.get<MainWindow>().paramText(launcherParamInfo(&LauncherParams::initialResistance)), "1.8");
}

TEST_F(TraceFitWindowTest, ErrorsAreReportedAndTheWindowGoesOn)
{
    TraceFitWindow& window = open();
    window.start->click(); // no trace yet
    ASSERT_EQ(reporter.errors.size(), 1u);

    dialogs.nextFile = tracePath("shunt-two-headers.csv");
    window.openTrace->click();
    window.currentColumn->setValue(1); // the same column as the time
    window.start->click();
    ASSERT_EQ(reporter.errors.size(), 2u);
    EXPECT_NE(reporter.errors[1].message().find("同一列"), std::string::npos);

    window.currentColumn->setValue(7); // no data rows
    window.start->click();
    ASSERT_EQ(reporter.errors.size(), 3u);
    EXPECT_EQ(reporter.errors[2].kind(), ErrorKind::File);
    EXPECT_TRUE(window.start->isEnabled());
}

TEST_F(TraceFitWindowTest, CancelEndsTheFit)
{
    TraceFitWindow& window = open();
    dialogs.nextFile = tracePath("shunt-two-headers.csv");
    window.openTrace->click();
    window.currentScale->setText("10000");
    window.start->click();
    window.cancel->click();
    waitUntilDone(window);
    EXPECT_TRUE(reporter.errors.empty());
    EXPECT_EQ(window.status->text(), "已取消");
    EXPECT_FALSE(window.useFit->isEnabled());
}

} // namespace
} // namespace quarvel::ui::testing
