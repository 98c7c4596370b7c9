// Long runs, the energy ledger window and the sweep window.

#include "driver.h"
#include "gtest_qt.h"

#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/form3.h"
#include "ui/long_run.h"
#include "ui/sweep_window.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>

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
        forms.setRunWatchFactory([](QWidget* over) { return std::make_unique<LongRunWatch>(over, 0ms); });
        QTimer::singleShot(0, [this] {
            QWidget* window = progressWindow();
            sawModal = window && QApplication::activeModalWidget() == window;
            if (window)
                window->findChild<QPushButton*>("Cancel")->click();
        });
    }

    RecordingReporter reporter;
    Forms forms{reporter};
    bool sawModal = false;
};

TEST_F(LongRunTest, ShortRunShowsNoProgressWindow)
{
    forms.show<Form1>().Command1->click();
    EXPECT_EQ(progressWindow(), nullptr);
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_NE(window->objectName(), "ProgressWindow");
}

TEST_F(LongRunTest, CancelledShotWritesNoFigure)
{
    Form1& main = forms.show<Form1>();
    main.Text24->setText("1"); // 2 million passes
    cancelOnceShown();
    main.Command1->click();
    EXPECT_TRUE(sawModal); // no other window takes input meanwhile
    EXPECT_TRUE(reporter.errors.empty()); // cancelling is not an error
    EXPECT_EQ(forms.find(Form2::windowName), nullptr);
    EXPECT_EQ(main.Text24->text(), "1");
}

TEST_F(LongRunTest, CancelledPlotKeepsWhatItDrew)
{
    Form1& main = forms.show<Form1>();
    main.Command1->click();
    main.Text24->setText("1"); // a plot run of about 420 000 steps
    cancelOnceShown();
    forms.get<Form2>().Command1->click();
    EXPECT_TRUE(reporter.errors.empty());
    auto* combined = static_cast<Form3*>(forms.find(Form3::windowName));
    ASSERT_NE(combined, nullptr);
    ASSERT_EQ(combined->runs().size(), 1u);
    EXPECT_GT(combined->runs()[0].steps, 0u);   // drawn before the cancel
    EXPECT_LT(combined->runs()[0].steps, 100000u); // far from the end of the run
}

TEST(LedgerWindow, ShowsTheLedgerOfTheShotInTheResults)
{
    RecordingReporter reporter;
    Forms forms(reporter);
    forms.show<Form1>().Command1->click();
    Form2& results = forms.get<Form2>();
    ASSERT_TRUE(results.runContextAction("能量平衡…"));
    QWidget* ledger = results.findChild<QWidget*>("LedgerWindow");
    ASSERT_NE(ledger, nullptr);
    EXPECT_TRUE(ledger->isVisible());
    EXPECT_EQ(ledger->findChild<QLabel*>("drawnEnergyJoules")->text(), "960.994902957963");
    EXPECT_EQ(ledger->findChild<QLabel*>("diodeLossJoules")->text(), "9.86043725822707");
    EXPECT_NE(ledger->findChild<QLabel*>("GradientNote"), nullptr); // s = 1 uH/m against L' = 0.6 uH/m

    // A results window that holds no complete shot says so.
    RecordingReporter other;
    Forms fresh(other);
    fresh.get<Form2>().runContextAction("能量平衡…");
    QWidget* empty = fresh.get<Form2>().findChild<QWidget*>("LedgerWindow");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->findChild<QLabel*>("drawnEnergyJoules"), nullptr);
}

class SweepWindowTest : public ::testing::Test {
protected:
    void waitUntilDone(ParameterSweepWindow& sweep)
    {
        QElapsedTimer clock;
        clock.start();
        while (sweep.running() && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }

    RecordingReporter reporter;
    Forms forms{reporter};
};

TEST_F(SweepWindowTest, SweepsOneParameterOnTheMainWindowsTexts)
{
    Form1& main = forms.show<Form1>();
    main.Text7->setText("320"); // the sweep starts from the texts as they stand
    ASSERT_TRUE(main.runContextAction("参数扫描…"));
    ParameterSweepWindow& sweep = main.showSweep();
    EXPECT_EQ(&sweep, &main.showSweep()); // one window
    EXPECT_EQ(sweep.parameter->currentText(), "电容（uF）");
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
    runShotFromTexts(texts, [&alone](const ShotFigureInfo&, const std::string& text) { alone.push_back(text); });
    EXPECT_EQ(sweep.table->item(1, 1)->text().toStdString(), alone[3]); // exit velocity
    EXPECT_TRUE(sweep.status->text().startsWith("完成：3 点"));
    EXPECT_TRUE(sweep.start->isEnabled());

    // Another figure shows at once, without running again.
    sweep.figure->setCurrentIndex(0);
    EXPECT_EQ(sweep.table->item(1, 1)->text().toStdString(), alone[0]);
}

TEST_F(SweepWindowTest, BadRangeIsReportedAndFailingPointsAreShown)
{
    Form1& main = forms.show<Form1>();
    ParameterSweepWindow& sweep = main.showSweep();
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
    Form1& main = forms.show<Form1>();
    ParameterSweepWindow& sweep = main.showSweep();
    sweep.count->setValue(400);
    sweep.start->click();
    sweep.cancel->click();
    waitUntilDone(sweep);
    EXPECT_LT(sweep.table->rowCount(), 400);
    EXPECT_TRUE(sweep.status->text().startsWith("已取消"));

    sweep.start->click();
    sweep.close(); // deleted on close, in the middle of a sweep
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    SUCCEED();
}

} // namespace
} // namespace quarvel::ui::testing
