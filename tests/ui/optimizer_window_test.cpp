// The design optimiser window.

#include "driver.h"
#include "gtest_qt.h"
#include "wait_until.h"

#include "platform/number_text.h"
#include "ui/main_window.h"
#include "ui/optimizer_window.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QUndoStack>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace quarvel::ui::testing {
namespace {

using driver::RecordingReporter;

int rowOf(double LauncherParams::*field)
{
    return int(launcherParamIndex(launcherParamInfo(field)));
}

class OptimizerWindowTest : public ::testing::Test {
protected:
    void waitUntilDone(DesignOptimizerWindow& window)
    {
        waitUntil([&window] { return !window.running(); }, "the search");
    }

    // The main window with quick shots (a 100 ns step), and its optimiser.
    DesignOptimizerWindow& openQuick()
    {
        MainWindow& main = windows.show<MainWindow>();
        main.writeTyped(&LauncherParams::timeStep, "100");
        EXPECT_TRUE(main.runContextAction("设计优化…"));
        DesignOptimizerWindow& window = main.showTool<DesignOptimizerWindow>();
        EXPECT_EQ(&window, &main.showTool<DesignOptimizerWindow>()); // one window
        window.budget->setValue(20);
        return window;
    }

    RecordingReporter reporter;
    WindowRegistry windows{reporter};
};

TEST_F(OptimizerWindowTest, RunsASearchAndWritesTheChosenDesign)
{
    DesignOptimizerWindow& window = openQuick();
    MainWindow& main = windows.get<MainWindow>();
    // The ranges are half to one and a half times the fields' values; the
    // voltage and the capacitance are varied at first.
    const int capacitance = rowOf(&LauncherParams::capacitance);
    const int voltage = rowOf(&LauncherParams::chargeVoltage);
    EXPECT_EQ(window.parameters->item(capacitance, DesignOptimizerWindow::FromColumn)->text(), "10000");
    EXPECT_EQ(window.parameters->item(capacitance, DesignOptimizerWindow::ToColumn)->text(), "30000");
    EXPECT_EQ(window.parameters->item(voltage, DesignOptimizerWindow::VaryColumn)->checkState(), Qt::Checked);
    EXPECT_EQ(window.parameters->item(0, DesignOptimizerWindow::VaryColumn)->checkState(), Qt::Unchecked);

    window.appendLimit("stored-energy", true, "1000");
    window.start->click();
    EXPECT_FALSE(window.start->isEnabled());
    waitUntilDone(window);
    ASSERT_TRUE(reporter.errors.empty()) << reporter.errors[0].message();
    EXPECT_TRUE(window.status->text().startsWith("完成：计算 20 次")) << window.status->text().toStdString();

    // The plot follows the best feasible value, which only improves.
    const auto data = window.plot->graph(0)->data();
    ASSERT_GT(data->size(), 0);
    for (int i = 1; i < data->size(); ++i)
        EXPECT_GE(data->at(i)->value, data->at(i - 1)->value);
    const std::vector<FoundDesign>& found = window.foundDesigns();
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(window.designs->rowCount(), int(found.size()));
    EXPECT_EQ(window.designs->item(0, 0)->text().toStdString(), formatNumber(found.front().objective));

    // The designs are as a person would type them, a few digits each, within
    // their boxes and their limits; their figures are their own shots', close
    // to the best the search found.
    EXPECT_NEAR(found.front().objective, data->at(data->size() - 1)->value, 0.01 * found.front().objective);
    const std::vector<Quantity> quantities{*findQuantity("exitVelocity"), *findQuantity("stored-energy")};
    for (const FoundDesign& design : found) {
        for (const int param : {voltage, capacitance}) {
            const std::string& text = design.texts[std::size_t(param)];
            // Voltages of hundreds of volts, capacitances of tens of thousands of µF.
            EXPECT_LE(std::count_if(text.begin(), text.end(), [](char c) { return std::isdigit(c); }), 6) << text;
            const double from = parseNumber(window.parameters->item(param, DesignOptimizerWindow::FromColumn)->text().toStdString());
            const double to = parseNumber(window.parameters->item(param, DesignOptimizerWindow::ToColumn)->text().toStdString());
            EXPECT_GE(parseNumber(text), from);
            EXPECT_LE(parseNumber(text), to);
        }
        // In the model the window searched in, the continuous one at first.
        const Evaluation shot =
            evaluateDesigns({design.texts}, quantities, 1, nullptr, kDischargePassLimit, window.readSettings().model)
                .front();
        EXPECT_EQ(shot.values[0], design.objective);
        EXPECT_EQ(shot.values[1], design.limitValues[0]);
        EXPECT_LE(design.limitValues[0], 1000.0);
    }

    // 使用此设计 writes the chosen row's varied texts, and only those.
    const int row = int(found.size()) - 1;
    window.designs->selectRow(row);
    window.useDesign->click();
    EXPECT_TRUE(reporter.errors.empty());
    const FoundDesign& chosen = found[std::size_t(row)];
    EXPECT_EQ(main.paramText(launcherParamInfo(&LauncherParams::chargeVoltage)), chosen.texts[std::size_t(voltage)]);
    EXPECT_EQ(main.paramText(launcherParamInfo(&LauncherParams::capacitance)), chosen.texts[std::size_t(capacitance)]);
    EXPECT_EQ(main.paramText(launcherParamInfo(&LauncherParams::timeStep)), "100");
    // One step of the main window's 撤销 takes both back.
    EXPECT_EQ(main.edits().undoText(), "使用此设计");
    main.edits().undo();
    EXPECT_EQ(main.paramText(launcherParamInfo(&LauncherParams::chargeVoltage)), "310");
    EXPECT_EQ(main.paramText(launcherParamInfo(&LauncherParams::capacitance)), "20000");
}

TEST_F(OptimizerWindowTest, BadTextsAndUnmetLimitsAreReported)
{
    DesignOptimizerWindow& window = openQuick();
    const int voltage = rowOf(&LauncherParams::chargeVoltage);
    window.parameters->item(voltage, DesignOptimizerWindow::FromColumn)->setText("abc");
    window.start->click();
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0].kind(), ErrorKind::TypeMismatch);
    EXPECT_EQ(reporter.errors[0].field(), "电容器电压 (V) 的起点");
    EXPECT_FALSE(window.running());
    EXPECT_TRUE(window.start->isEnabled());

    // A limit's value that is not a number, named by its row; 删除限制 takes the row away.
    window.parameters->item(voltage, DesignOptimizerWindow::FromColumn)->setText("100");
    window.appendLimit("peakCurrent", true, "x");
    EXPECT_EQ(window.limitValue(0)->objectName(), "limitValue1");
    window.start->click();
    ASSERT_EQ(reporter.errors.size(), 2u);
    EXPECT_EQ(reporter.errors[1].kind(), ErrorKind::TypeMismatch);
    EXPECT_EQ(reporter.errors[1].field(), "第 1 个限制的值");
    window.removeLimit->click();
    EXPECT_EQ(window.limits->rowCount(), 0);

    // A box upside down is the core's refusal, through the same guard.
    window.parameters->item(voltage, DesignOptimizerWindow::FromColumn)->setText("500");
    window.parameters->item(voltage, DesignOptimizerWindow::ToColumn)->setText("100");
    window.start->click();
    waitUntilDone(window);
    ASSERT_EQ(reporter.errors.size(), 3u);
    EXPECT_EQ(reporter.errors[2].kind(), ErrorKind::InvalidArgument);

    // A limit no shot meets: named, no design to use.
    window.parameters->item(voltage, DesignOptimizerWindow::FromColumn)->setText("100");
    window.parameters->item(voltage, DesignOptimizerWindow::ToColumn)->setText("500");
    window.appendLimit("exitVelocity", false, "1e6");
    window.budget->setValue(10);
    window.start->click();
    waitUntilDone(window);
    EXPECT_EQ(reporter.errors.size(), 3u);
    EXPECT_TRUE(window.status->text().contains("没有满足全部限制的设计"));
    EXPECT_TRUE(window.status->text().contains(QStringLiteral("出口速度 (m/s) ≥ 1000000"))) << window.status->text().toStdString();
    EXPECT_EQ(window.designs->rowCount(), 0);
    EXPECT_FALSE(window.useDesign->isEnabled());
}

// The energy left at the end and the energy stored before the shot are named
// so that neither is taken for the other, and every quantity tells what it is.
TEST_F(OptimizerWindowTest, QuantitiesAreNamedApartAndDescribed)
{
    DesignOptimizerWindow& window = openQuick();
    window.appendLimit("stored-energy", true, "1000");
    const auto* limitBox = window.findChild<QComboBox*>("limitQuantity1");
    ASSERT_NE(limitBox, nullptr);
    for (const QComboBox* box : {static_cast<const QComboBox*>(window.objective), limitBox}) {
        QStringList captions;
        for (int i = 0; i < box->count(); ++i) {
            const QString caption = box->itemText(i);
            EXPECT_FALSE(captions.contains(caption)) << caption.toStdString();
            captions << caption;
            EXPECT_FALSE(box->itemData(i, Qt::ToolTipRole).toString().isEmpty()) << caption.toStdString();
            // Units one way: µ, V, and plain brackets.
            EXPECT_FALSE(caption.contains(QRegularExpression("（[^）]*[A-Za-z%]）|u[FHs]|\\(v\\)"))) << caption.toStdString();
        }
        EXPECT_EQ(box->itemText(box->findData("capacitorEnergy")), "剩余电容能量 (J)");
        EXPECT_EQ(box->itemText(box->findData("stored-energy")), "初始储能 ½CV₀² (J)");
        EXPECT_TRUE(box->itemData(box->findData("stored-energy"), Qt::ToolTipRole).toString().contains("发射前"));
    }
    EXPECT_EQ(window.limits->cellWidget(0, DesignOptimizerWindow::QuantityColumn), limitBox);
    const int capacitance = rowOf(&LauncherParams::capacitance);
    EXPECT_EQ(window.parameters->item(capacitance, DesignOptimizerWindow::NameColumn)->text(), "电容 (µF)");
    EXPECT_FALSE(window.parameters->item(capacitance, DesignOptimizerWindow::NameColumn)->toolTip().isEmpty());
}

TEST_F(OptimizerWindowTest, CancelStopsASearchAndSaysSo)
{
    // Shots of a 0.1 ns step take seconds each: only a cancel that reaches
    // the shots in progress ends the search, before any shot is done. (The
    // stepped model: the continuous one takes no step and would be done.)
    DesignOptimizerWindow& window = openQuick();
    window.model->setCurrentIndex(window.model->findText("固定步长"));
    ASSERT_EQ(window.model->currentText(), "固定步长");
    windows.get<MainWindow>().writeTyped(&LauncherParams::timeStep, "0.1");
    window.appendLimit("peakCurrent", true, "30000");
    window.start->click();
    ASSERT_TRUE(window.running());
    window.cancel->click();
    waitUntilDone(window);
    EXPECT_FALSE(window.running());
    // Nothing was tried, so no design failed the limits either.
    EXPECT_EQ(window.status->text(), "已取消：还没有计算任何设计");
    EXPECT_TRUE(reporter.errors.empty());
}

TEST_F(OptimizerWindowTest, ClosedItKeepsItsSettingsAndResultsAndASearchGoesOn)
{
    DesignOptimizerWindow& window = openQuick();
    window.appendLimit("stored-energy", true, "1000");
    const int voltage = rowOf(&LauncherParams::chargeVoltage);
    window.parameters->item(voltage, DesignOptimizerWindow::ToColumn)->setText("400");

    // Escape in the middle of a search: the window goes, the search goes on.
    window.start->click();
    QPointer<DesignOptimizerWindow> kept(&window);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&window, &escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    ASSERT_FALSE(kept.isNull());
    EXPECT_FALSE(window.isVisible());
    waitUntilDone(window);
    EXPECT_TRUE(window.status->text().startsWith("完成：计算 20 次")) << window.status->text().toStdString();

    // Opened again: the same window, with its settings and what it found.
    EXPECT_EQ(&windows.get<MainWindow>().showTool<DesignOptimizerWindow>(), &window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.parameters->item(voltage, DesignOptimizerWindow::ToColumn)->text(), "400");
    EXPECT_EQ(window.limitValue(0)->text(), "1000");
    EXPECT_EQ(window.budget->value(), 20);
    EXPECT_FALSE(window.foundDesigns().empty());
    EXPECT_EQ(window.designs->rowCount(), int(window.foundDesigns().size()));
    EXPECT_GT(window.plot->graph(0)->dataCount(), 0);
    EXPECT_TRUE(window.useDesign->isEnabled());

    // A search that ends in an error while the window is closed pops no box
    // up: the status tells it when the window is opened again.
    window.parameters->item(voltage, DesignOptimizerWindow::FromColumn)->setText("500");
    window.parameters->item(voltage, DesignOptimizerWindow::ToColumn)->setText("100");
    window.start->click();
    window.close();
    waitUntilDone(window);
    EXPECT_TRUE(reporter.errors.empty());
    EXPECT_TRUE(window.status->text().startsWith("出错：")) << window.status->text().toStdString();
    EXPECT_TRUE(window.start->isEnabled());
}

// The default ranges are half to one and a half times the fields: for a
// field near the largest double, still numbers the window reads back (once
// "Infinity", which it then refused). The time step is not offered.
TEST_F(OptimizerWindowTest, DefaultRangesAreNumbersTheWindowReadsBack)
{
    MainWindow& main = windows.show<MainWindow>();
    main.writeTyped(&LauncherParams::timeStep, "100");
    main.writeTyped(&LauncherParams::chargeVoltage, "1.7e308");
    main.writeTyped(&LauncherParams::capacitance, "-1.7e308");
    DesignOptimizerWindow& window = main.showTool<DesignOptimizerWindow>();
    const int voltage = rowOf(&LauncherParams::chargeVoltage);
    const int capacitance = rowOf(&LauncherParams::capacitance);
    const int timeStep = rowOf(&LauncherParams::timeStep);
    const auto cell = [&window](int row, int column) { return window.parameters->item(row, column)->text().toStdString(); };
    EXPECT_EQ(cell(voltage, DesignOptimizerWindow::FromColumn), "8.5E+307");
    EXPECT_EQ(cell(voltage, DesignOptimizerWindow::ToColumn), "1.7976931348623157e+308");
    EXPECT_EQ(cell(capacitance, DesignOptimizerWindow::FromColumn), "-1.7976931348623157e+308");
    EXPECT_EQ(cell(capacitance, DesignOptimizerWindow::ToColumn), "-8.5E+307");
    for (int row = 0; row < window.parameters->rowCount(); ++row) {
        if (row == timeStep)
            continue;
        SCOPED_TRACE(row);
        EXPECT_LT(parseNumber(cell(row, DesignOptimizerWindow::FromColumn)),
                  parseNumber(cell(row, DesignOptimizerWindow::ToColumn)));
    }
    const QTableWidgetItem* step = window.parameters->item(timeStep, DesignOptimizerWindow::VaryColumn);
    EXPECT_FALSE(step->flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(step->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(cell(timeStep, DesignOptimizerWindow::FromColumn), "");

    // The window reads its own ranges: the search runs (its shots overflow,
    // so nothing is feasible), and no text is refused.
    window.budget->setValue(10);
    window.start->click();
    waitUntilDone(window);
    EXPECT_TRUE(reporter.errors.empty()) << reporter.errors[0].message();
    EXPECT_TRUE(window.status->text().startsWith("完成：计算")) << window.status->text().toStdString();
}

// An answer with a parameter no launcher has negative is shown, and the
// status says so.
TEST_F(OptimizerWindowTest, TellsOfAnAnswerWithANegativeResistance)
{
    DesignOptimizerWindow& window = openQuick();
    for (double LauncherParams::*field : {&LauncherParams::chargeVoltage, &LauncherParams::capacitance})
        window.parameters->item(rowOf(field), DesignOptimizerWindow::VaryColumn)->setCheckState(Qt::Unchecked);
    const int resistance = rowOf(&LauncherParams::initialResistance);
    window.parameters->item(resistance, DesignOptimizerWindow::VaryColumn)->setCheckState(Qt::Checked);
    window.parameters->item(resistance, DesignOptimizerWindow::FromColumn)->setText("-1");
    window.parameters->item(resistance, DesignOptimizerWindow::ToColumn)->setText("2");
    window.budget->setValue(10);
    window.start->click();
    waitUntilDone(window);
    ASSERT_TRUE(reporter.errors.empty()) << reporter.errors[0].message();
    EXPECT_TRUE(window.status->text().contains(QStringLiteral("。注意：最佳设计中“初始电阻（mΩ）”为 -")))
        << window.status->text().toStdString();
}

} // namespace
} // namespace quarvel::ui::testing
