// The window that fits the model to a measured shot.

#include "driver.h"
#include "gtest_qt.h"
#include "wait_until.h"

#include "studies/fit_report.h"
#include "core/rounding.h"
#include "platform/number_text.h"
#include "ui/dialogs.h"
#include "ui/fit_window.h"
#include "ui/main_window.h"
#include "ui/plot_kit.h"

#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace quarvel::ui::testing {
namespace {

using driver::RecordingReporter;

QString tracePath(const char* name)
{
    return QString::fromUtf8(QUARVEL_TRACES) + "/" + QString::fromUtf8(name);
}

// Writes a file into dir and gives its path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(content), content.size());
    return path;
}

class TraceFitWindowTest : public ::testing::Test {
protected:
    // Until the reads and the fit have ended and told the window.
    void waitUntilDone(TraceFitWindow& window)
    {
        waitUntil([&window] { return !window.running() && !window.reading(); }, "the fit window's read and fit");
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
        TraceFitWindow& window = main.showTool<TraceFitWindow>();
        EXPECT_EQ(&window, &main.showTool<TraceFitWindow>()); // one window
        return window;
    }

    // The amperes-and-microseconds trace, read.
    TraceFitWindow& openMicroseconds()
    {
        TraceFitWindow& window = open();
        window.timeUnit->setCurrentIndex(window.timeUnit->findData("us"));
        dialogs.nextFile = tracePath("amperes-microseconds.txt");
        window.openTrace->click();
        waitUntilDone(window);
        EXPECT_TRUE(reporter.errors.empty()) << reporter.errors[0].message();
        return window;
    }

    // Only the parameters whose labels start as given checked.
    static void fitOnly(TraceFitWindow& window, const QStringList& labels)
    {
        for (int row = 0; row < window.parameters->count(); ++row) {
            QListWidgetItem* item = window.parameters->item(row);
            const bool wanted = std::any_of(labels.begin(), labels.end(),
                                            [item](const QString& label) { return item->text().startsWith(label); });
            item->setCheckState(wanted ? Qt::Checked : Qt::Unchecked);
        }
    }

    // Where each control of the left column stands in the window.
    static std::map<QString, QRect> leftColumnPlaces(TraceFitWindow& window)
    {
        std::map<QString, QRect> places;
        for (QWidget* control : std::initializer_list<QWidget*>{
                 window.openTrace, window.traceName, window.traceInfo, window.preview, window.timeColumn,
                 window.currentColumn, window.timeUnit, window.currentScale, window.velocity, window.baseline, window.droop,
                 window.parameters,
                 window.start, window.cancel, window.busy, window.status})
            places[control->objectName()] = QRect(control->mapTo(&window, QPoint(0, 0)), control->size());
        return places;
    }

    static QStringList reportLines(const TraceFitWindow& window)
    {
        QStringList lines;
        for (int row = 0; row < window.report->count(); ++row)
            lines << window.report->item(row)->text();
        return lines;
    }

    RecordingReporter reporter;
    ScriptedDialogs dialogs;
    WindowRegistry windows{reporter, &dialogs};
};

TEST_F(TraceFitWindowTest, FitsAnOpenedTraceAndWritesTheFittedValue)
{
    TraceFitWindow& window = openMicroseconds();
    EXPECT_EQ(window.objectName(), "TraceFitWindow");
    // The time step is never fitted; the resistances are checked at first.
    EXPECT_EQ(window.parameters->count(), int(launcherParamTable.size()) - 1);
    EXPECT_TRUE(window.preview->toPlainText().startsWith("# shot 12, bank at 310 V\n# time(us) current(A)\n"));
    EXPECT_EQ(window.plot->graph(0)->dataCount(), 1989); // drawn before any fit
    const std::map<QString, QRect> placesBefore = leftColumnPlaces(window);

    // While it runs: busy, the time taken told, nothing in the column moved.
    window.start->click();
    EXPECT_FALSE(window.start->isEnabled());
    EXPECT_TRUE(window.cancel->isEnabled());
    EXPECT_TRUE(window.busy->isVisible());
    EXPECT_TRUE(window.status->text().startsWith("拟合中…（1989 个数据点），已用 ")) << (window.status->text()).toStdString();
    EXPECT_EQ(leftColumnPlaces(window), placesBefore);
    // Closed by Escape while it fits: the fit goes on, and the window opens
    // again with its trace, its settings and the fit's result.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window.velocity, &escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.running());
    waitUntilDone(window);
    ASSERT_EQ(&windows.get<MainWindow>().showTool<TraceFitWindow>(), &window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.timeUnit->currentData().toString(), "us");
    EXPECT_TRUE(window.preview->toPlainText().startsWith("# shot 12"));
    ASSERT_TRUE(reporter.errors.empty()) << reporter.errors[0].message();
    ASSERT_TRUE(window.fitResult());
    EXPECT_NEAR(window.fitResult()->params[0].value, 1.4, 0.05);
    EXPECT_FALSE(window.busy->isVisible());
    EXPECT_TRUE(window.status->text().startsWith("拟合完成，用时 ")) << (window.status->text()).toStdString();
    EXPECT_EQ(leftColumnPlaces(window), placesBefore);

    // The report says what the command line says, in the window's words: every
    // line of the command line's report, warnings and correlations told in
    // their own colour.
    const QStringList lines = reportLines(window);
    ASSERT_GE(lines.size(), 8) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("fit: 初始电阻 = 1.4")) << (lines[0]).toStdString();
    EXPECT_TRUE(lines[0].endsWith(" mΩ（一倍标准差）")) << (lines[0]).toStdString();
    EXPECT_TRUE(lines[1].startsWith("fit: 电容内阻 = ")) << (lines[1]).toStdString();
    const std::vector<FitReportLine> told = fitReport(*window.fitResult(), window.fitSettings(), commandLineWording());
    ASSERT_EQ(std::size_t(lines.size()), told.size());
    for (std::size_t i = 0; i < told.size(); ++i) {
        const std::string& said = told[i].text;
        EXPECT_EQ(lines[int(i)].section(' ', 0, 0).toStdString(), said.substr(0, said.find(' ')));
        const bool notable = told[i].kind != FitReportLine::Kind::Value;
        EXPECT_EQ(window.report->item(int(i))->foreground() == window.report->item(0)->foreground(), !notable)
            << said;
    }

    // 复制报告, as a button and on the report's right-click menu, copies every line.
    EXPECT_EQ(window.report->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_TRUE(window.report->actions().contains(window.copyReportAction));
    window.copyReport->click();
    EXPECT_EQ(dialogs.clipboard, lines.join('\n') + '\n');
    dialogs.clipboard.clear();
    window.copyReportAction->trigger();
    EXPECT_EQ(dialogs.clipboard, lines.join('\n') + '\n');

    // Measured and model over each other, the residual beneath, at every sample.
    EXPECT_EQ(window.plot->graph(0)->dataCount(), 1989);
    EXPECT_EQ(window.plot->graph(1)->dataCount(), 1989);
    EXPECT_EQ(window.residual->graph(0)->dataCount(), 1989);

    // On a screen of 1280 × 690 (a title bar and borders included), with the
    // result's text and every control whole.
    EXPECT_LE(window.width() + 16, 1280);
    EXPECT_LE(window.height() + 40, 690);
    EXPECT_LE(window.status->heightForWidth(window.status->width()), window.status->height());
    EXPECT_LE(window.traceInfo->heightForWidth(window.traceInfo->width()), window.traceInfo->height());
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractSpinBox*>(control->parentWidget()) || qobject_cast<QComboBox*>(control->parentWidget()))
            continue; // a part of a control
        if (qobject_cast<QSpinBox*>(control) || qobject_cast<QLineEdit*>(control) ||
            qobject_cast<QComboBox*>(control) || qobject_cast<QPushButton*>(control)) {
            EXPECT_GE(control->width(), control->minimumSizeHint().width()) << control->objectName().toStdString();
            EXPECT_GE(control->height(), control->minimumSizeHint().height()) << control->objectName().toStdString();
        }
    }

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

    // A new fit greys the last result while it runs; cancelled, it leaves it greyed.
    const QBrush ownColour = window.report->item(0)->foreground();
    window.start->click();
    EXPECT_NE(window.report->item(0)->foreground(), ownColour);
    EXPECT_EQ(window.report->item(2)->foreground(), window.report->item(3)->foreground());
    EXPECT_NE(window.plot->graph(1)->pen().color(), plotkit::seriesColours()[1]);
    EXPECT_FALSE(window.useFit->isEnabled());
    window.cancel->click();
    waitUntilDone(window);
    EXPECT_EQ(window.status->text(), "已取消");
    EXPECT_EQ(leftColumnPlaces(window), placesBefore);

    // A trace that cannot be read takes the last one's drawing and result
    // with it, and says why.
    QTemporaryDir dir;
    dialogs.nextFile = writeFile(dir, "words.csv", "time,current\ns,A\n");
    window.openTrace->click();
    waitUntilDone(window);
    EXPECT_TRUE(reporter.errors.empty()) << reporter.errors[0].message();
    EXPECT_EQ(window.plot->graph(0)->dataCount(), 0);
    EXPECT_EQ(window.plot->graph(1)->dataCount(), 0);
    EXPECT_EQ(window.residual->graph(0)->dataCount(), 0);
    EXPECT_EQ(window.report->count(), 0);
    EXPECT_FALSE(window.fitResult());
    EXPECT_FALSE(window.useFit->isEnabled());
    EXPECT_FALSE(window.copyReport->isEnabled());
    EXPECT_EQ(window.traceInfo->text(), "");
    EXPECT_TRUE(window.status->text().startsWith("无法读取波形：")) << (window.status->text()).toStdString();
    EXPECT_TRUE(window.status->text().contains("没有数据行")) << (window.status->text()).toStdString();
    EXPECT_EQ(window.preview->toPlainText(), "time,current\ns,A");
}

TEST_F(TraceFitWindowTest, TheGradientWithoutAVelocityIsWarned)
{
    TraceFitWindow& window = openMicroseconds();
    fitOnly(window, {"电感梯度"});
    window.start->click();
    waitUntilDone(window);
    ASSERT_TRUE(window.fitResult());
    const QStringList lines = reportLines(window);
    const qsizetype warning = lines.indexOf("warning: 电感梯度几乎不改变电流，单凭波形无法确定，不予采用；"
                                            "请在“实测出口速度”中填写测速器测得的出口速度");
    ASSERT_GE(warning, 0) << lines.join('\n').toStdString();
    EXPECT_NE(window.report->item(int(warning))->foreground(), window.report->item(0)->foreground());
    // An undetermined gradient is told, and 使用拟合值 has nothing to write.
    const bool determined = window.fitResult()->params[0].determined;
    EXPECT_EQ(window.useFit->isEnabled(), determined);
    if (!determined) {
        EXPECT_TRUE(lines[0].startsWith("fit: 电感梯度 未确定，未采用：")) << (lines[0]).toStdString();
        const auto kept = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith("warning: 电感梯度 未由数据确定");
        });
        ASSERT_NE(kept, lines.end()) << lines.join('\n').toStdString();
        EXPECT_TRUE(kept->endsWith("使用拟合值时保留初值 0.5 µH/m")) << kept->toStdString();
        EXPECT_TRUE(lines.last().startsWith("refused: ")) << (lines.last()).toStdString();
    }
}

TEST_F(TraceFitWindowTest, TheTraceIsDrawnAsReadBeforeAnyFit)
{
    TraceFitWindow& window = open();
    EXPECT_EQ(window.timeUnit->currentText(), "按文件"); // the unit the file names, unless one is chosen
    dialogs.nextFile = tracePath("shunt-two-headers.csv");
    window.openTrace->click();
    waitUntilDone(window);
    ASSERT_TRUE(reporter.errors.empty()) << reporter.errors[0].message();
    EXPECT_EQ(window.traceName->text(), "shunt-two-headers.csv");
    EXPECT_EQ(window.traceName->toolTip(), tracePath("shunt-two-headers.csv"));
    // Volts at first, in milliseconds on the fit's time axis (the last
    // sample at 1.92501e-3 s).
    ASSERT_EQ(window.plot->graph(0)->dataCount(), 1926);
    EXPECT_DOUBLE_EQ(window.plot->graph(0)->data()->at(1)->key, 1e-3);
    EXPECT_DOUBLE_EQ(window.plot->xAxis->range().upper, 1.92501);
    EXPECT_LT(window.plot->yAxis->range().upper, 0.01);
    EXPECT_EQ(window.traceInfo->text(), "1926 个采样（第 3 至 1928 行），逗号分隔，时间单位 s（表头第 2 行），"
              "电流列单位 V（表头，未换算）\n时间 0.000\u00A0–\u00A01.925\u00A0ms，"
              "电流 -0.0002103\u00A0–\u00A00.004530\u00A0kA");
    EXPECT_EQ(window.status->text(), "");

    // The scale, the unit and the columns read it again, and draw it again.
    window.currentScale->setText("10000");
    waitUntilDone(window);
    EXPECT_NEAR(window.plot->yAxis->range().upper, 45.3, 0.1);
    window.timeUnit->setCurrentIndex(window.timeUnit->findData("ms")); // a wrong unit shows at once
    waitUntilDone(window);
    EXPECT_DOUBLE_EQ(window.plot->xAxis->range().upper, 1.92501e-3);
    EXPECT_DOUBLE_EQ(window.residual->xAxis->range().upper, 1.92501e-3);
    window.currentColumn->setValue(1);
    waitUntilDone(window);
    EXPECT_EQ(window.plot->graph(0)->dataCount(), 0);
    EXPECT_EQ(window.status->text(), "无法读取波形：无效的过程调用或参数：时间列和电流列不能是同一列");
    window.currentColumn->setValue(2);
    waitUntilDone(window);
    EXPECT_EQ(window.plot->graph(0)->dataCount(), 1926);
    EXPECT_TRUE(reporter.errors.empty()) << reporter.errors[0].message();

    // A file that cannot be read at all is an error, and clears the drawing.
    QTemporaryDir dir;
    dialogs.nextFile = dir.path();
    window.openTrace->click();
    waitUntilDone(window);
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0].kind(), ErrorKind::File);
    EXPECT_EQ(window.plot->graph(0)->dataCount(), 0);
    EXPECT_EQ(window.preview->toPlainText(), "");
    EXPECT_TRUE(window.status->text().startsWith("无法读取波形：")) << (window.status->text()).toStdString();
    window.start->click();
    ASSERT_EQ(reporter.errors.size(), 2u);
    EXPECT_EQ(reporter.errors[1].kind(), ErrorKind::File);
}

TEST_F(TraceFitWindowTest, ReadsInTheBackgroundAndANewerOpenSupersedesAnOlder)
{
    TraceFitWindow& window = open();
    QTemporaryDir dir;
    QByteArray big = "time,current\n";
    for (int i = 0; i < 60000; ++i)
        big += QByteArray::number(i) + "e-7," + QByteArray::number(i % 977) + "\n";
    const QString bigPath = writeFile(dir, "big.csv", big);

    // The open comes back before the trace is read.
    window.loadTrace(bigPath);
    EXPECT_TRUE(window.reading());
    EXPECT_TRUE(window.trace().t.empty());
    EXPECT_EQ(window.status->text(), "读取波形中…");
    // Opened again before that read ends, the newer file is the one read.
    window.loadTrace(tracePath("shunt-two-headers.csv"));
    waitUntilDone(window);
    EXPECT_TRUE(reporter.errors.empty()) << reporter.errors[0].message();
    EXPECT_EQ(window.trace().t.size(), 1926u);
    EXPECT_EQ(window.plot->graph(0)->dataCount(), 1926);
    EXPECT_TRUE(window.preview->toPlainText().startsWith("x-axis,1\n")) << (window.preview->toPlainText()).toStdString();
    EXPECT_EQ(window.traceName->text(), "shunt-two-headers.csv");

    window.loadTrace(bigPath);
    waitUntilDone(window);
    EXPECT_EQ(window.trace().t.size(), 60000u);
    EXPECT_EQ(window.plot->graph(0)->dataCount(), 60000);

    // 开始拟合 pressed while the trace is read starts the fit once it is;
    // cancelled before that, nothing starts.
    window.currentScale->setText("2");
    EXPECT_TRUE(window.reading());
    window.start->click();
    EXPECT_TRUE(reporter.errors.empty()) << reporter.errors[0].message();
    EXPECT_TRUE(window.cancel->isEnabled());
    window.cancel->click();
    waitUntilDone(window);
    EXPECT_FALSE(window.running());
    EXPECT_TRUE(window.start->isEnabled());
    EXPECT_FALSE(window.cancel->isEnabled());
    EXPECT_EQ(window.plot->graph(0)->dataCount(), 60000);
}

TEST_F(TraceFitWindowTest, PlotsZoomTogetherAndReadTheSamples)
{
    TraceFitWindow& window = openMicroseconds();
    const QCPRange whole = window.plot->xAxis->range();
    const Trace& trace = window.trace();
    ASSERT_EQ(trace.t.size(), 1989u);

    // The readout tells the sample nearest the time, in both plots at once.
    const double tMs = trace.t[100] * 1e3;
    window.moveReadouts(tMs + 1e-6);
    EXPECT_EQ(window.readoutText(), "t = " + plotkit::readoutNumber(tMs + 1e-6) + " ms\n实测：" +
                                        plotkit::readoutNumber(trace.I[100] * 1e-3) + " kA");
    EXPECT_EQ(window.residualReadoutText(), "t = " + plotkit::readoutNumber(tMs + 1e-6) + " ms\n残差：—");
    // The mouse over one plot moves both; leaving it takes both away.
    const QPoint middle = window.plot->axisRect()->center();
    QMouseEvent move(QEvent::MouseMove, middle, window.plot->mapToGlobal(middle), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(window.plot, &move);
    const QString at = "t = " + plotkit::readoutNumber(window.plot->xAxis->pixelToCoord(middle.x())) + " ms\n";
    EXPECT_TRUE(window.readoutText().startsWith(at)) << (window.readoutText()).toStdString();
    EXPECT_TRUE(window.residualReadoutText().startsWith(at)) << (window.residualReadoutText()).toStdString();
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(window.plot, &leave);
    EXPECT_EQ(window.readoutText(), "");
    EXPECT_EQ(window.residualReadoutText(), "");

    // The wheel zooms the time of both plots; a double click shows it all again.
    QWheelEvent wheel(middle, window.plot->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window.plot, &wheel);
    const QCPRange zoomed = window.plot->xAxis->range();
    EXPECT_LT(zoomed.size(), whole.size());
    EXPECT_DOUBLE_EQ(window.residual->xAxis->range().lower, zoomed.lower);
    EXPECT_DOUBLE_EQ(window.residual->xAxis->range().upper, zoomed.upper);
    QTest::mouseDClick(window.residual, Qt::LeftButton, {}, window.residual->axisRect()->center());
    EXPECT_DOUBLE_EQ(window.plot->xAxis->range().lower, whole.lower);
    EXPECT_DOUBLE_EQ(window.plot->xAxis->range().upper, whole.upper);
    EXPECT_TRUE(window.plot->interactions().testFlag(QCP::iRangeDrag));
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
    waitUntilDone(window);
    ASSERT_EQ(reporter.errors.size(), 3u);
    EXPECT_EQ(reporter.errors[2].kind(), ErrorKind::File);
    EXPECT_TRUE(window.start->isEnabled());
}

// The baseline and the Rogowski coil's droop go to the fit as chosen; a droop
// that is not a number is named.
TEST_F(TraceFitWindowTest, BaselineAndDroopAreTheFitsOwn)
{
    TraceFitWindow& window = open();
    EXPECT_EQ(window.baseline->currentData().toInt(), int(FitBaseline::Constant)); // as the command line's default
    dialogs.nextFile = tracePath("shunt-two-headers.csv");
    window.openTrace->click();
    window.currentScale->setText("10000");
    waitUntilDone(window);
    window.droop->setText("abc");
    window.start->click();
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_NE(reporter.errors[0].message().find("罗氏线圈时间常数"), std::string::npos) << reporter.errors[0].message();

    window.baseline->setCurrentIndex(window.baseline->findData(int(FitBaseline::Linear)));
    window.droop->setText("15");
    window.start->click();
    window.cancel->click();
    waitUntilDone(window);
    EXPECT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(window.fitSettings().baseline, FitBaseline::Linear);
    ASSERT_TRUE(window.fitSettings().rogowskiDroop);
    EXPECT_DOUBLE_EQ(*window.fitSettings().rogowskiDroop, 15e-3);
}

TEST_F(TraceFitWindowTest, CancelEndsTheFit)
{
    TraceFitWindow& window = open();
    dialogs.nextFile = tracePath("shunt-two-headers.csv");
    window.openTrace->click();
    window.currentScale->setText("10000");
    waitUntilDone(window);
    window.start->click();
    window.cancel->click();
    waitUntilDone(window);
    EXPECT_TRUE(reporter.errors.empty());
    EXPECT_EQ(window.status->text(), "已取消");
    EXPECT_FALSE(window.useFit->isEnabled());
}

} // namespace
} // namespace quarvel::ui::testing
