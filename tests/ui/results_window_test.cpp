#include "driver.h"
#include "gtest_qt.h"

#include "ui/main_window.h"
#include "ui/results_window.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quarvel::ui::testing {
namespace {

using driver::RecordingReporter;
using driver::settleEvents;

class ResultsWindowTest : public ::testing::Test {
protected:
    MainWindow& solve()
    {
        MainWindow& main = windows.show<MainWindow>();
        main.Command1->click();
        return main;
    }
    ResultsWindow* results() { return static_cast<ResultsWindow*>(windows.find(ResultsWindow::windowName)); }

    RecordingReporter reporter;
    WindowRegistry windows{reporter};
};

TEST_F(ResultsWindowTest, SolveFillsAndShowsTheOneResultsWindow)
{
    EXPECT_EQ(results(), nullptr);
    solve();
    ASSERT_TRUE(reporter.errors.empty());
    ResultsWindow* first = results();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->Text10->text(), "8.24275616475122");
    EXPECT_EQ(first->Text7->text(), "0");
    EXPECT_EQ(first->Text20->toolTip(), "9.48416184769613E-10"); // wider than its field
    EXPECT_EQ(first->Text20->cursorPosition(), 0);                // shows its first digits

    // The user may edit a figure; it stays until the next shot, which
    // overwrites the same window.
    first->Text13->setText("50000");
    windows.show<MainWindow>();
    EXPECT_EQ(results()->Text13->text(), "50000");
    MainWindow& main = windows.show<MainWindow>();
    main.Text7->setText("400");
    main.Command1->click();
    EXPECT_EQ(results(), first);
    EXPECT_NE(first->Text13->text(), "50000");
    EXPECT_NE(first->Text10->text(), "8.24275616475122");

    // A closed results window comes back with the next shot.
    QPointer<ResultsWindow> closed(first);
    first->close();
    settleEvents();
    EXPECT_TRUE(closed.isNull());
    main.Text7->setText("310");
    solve();
    ASSERT_NE(results(), nullptr);
    EXPECT_TRUE(results()->isVisible());
    EXPECT_EQ(results()->Text16->text(), "1.14057638522465");

}

TEST_F(ResultsWindowTest, FailureAtTheEfficiencyLeavesTheFirstFiveFiguresInAHiddenWindow)
{
    MainWindow& main = windows.show<MainWindow>();
    main.Text7->setText("-1");
    main.Command1->click();
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0].kind(), ErrorKind::Overflow);
    EXPECT_EQ(reporter.errors[0].message(), "溢出：0 除以 0。本次求解写出了 5 个结果，其余 13 个结果栏已清空。");

    ResultsWindow* partial = results();
    ASSERT_NE(partial, nullptr); // created by the first write
    EXPECT_FALSE(partial->isVisible());
    EXPECT_EQ(partial->Text10->text(), "0");
    EXPECT_EQ(partial->Text11->text(), "0");
    EXPECT_EQ(partial->Text13->text(), "");
    EXPECT_EQ(partial->Text14->text(), "0");
    EXPECT_EQ(partial->Text15->text(), "0");
    EXPECT_EQ(partial->Text16->text(), ""); // never reached: emptied, not left at its default
    EXPECT_EQ(partial->Text7->text(), "");
    EXPECT_EQ(main.Text7->text(), "-1");
}

TEST_F(ResultsWindowTest, FailedShotLeavesOnlyWhatItWrote)
{
    // After a whole shot, the fields of every figure hold a number.
    MainWindow& main = solve();
    ResultsWindow& window = *results();
    const auto texts = [&window] {
        std::vector<QString> all;
        for (const ShotFigureInfo& figure : shotFigureTable)
            all.push_back(window.fieldOf(figure)->text());
        return all;
    };
    const std::vector<QString> whole = texts();
    ASSERT_EQ(std::count(whole.begin(), whole.end(), QString()), 0);

    // A text that is not a number stops the solve before any shot: the
    // window keeps the last shot whole, and the error is as it was.
    main.Text9->setText("abc");
    main.Command1->click();
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0].note(), "");
    EXPECT_EQ(texts(), whole);
    main.Text9->setText("1");

    // A shot that fails at its sixth figure: the five it wrote, no figure of
    // the shot before, no ledger of it; the error says so.
    main.Text7->setText("-1");
    main.Command1->click();
    ASSERT_EQ(reporter.errors.size(), 2u);
    EXPECT_EQ(reporter.errors[1].note(), "本次求解写出了 5 个结果，其余 13 个结果栏已清空。");
    EXPECT_EQ(reporter.errors[1].kind(), ErrorKind::Overflow); // kind and message otherwise kept
    EXPECT_EQ(reporter.errors[1].message().rfind("溢出：0 除以 0。", 0), 0u);
    const std::vector<QString> failed = texts();
    EXPECT_EQ(failed, (std::vector<QString>{"0", "0", "", "0", "0", "", "", "", "", "", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(window.resultsText().count(QLatin1Char('\t')), 18);
    window.showLedger();
    QWidget* ledger = window.findChild<QWidget*>("LedgerWindow");
    ASSERT_NE(ledger, nullptr);
    EXPECT_EQ(ledger->findChild<QWidget*>("drawnEnergyJoules"), nullptr); // no complete shot

    // A shot that fails inside the simulation writes none: the window is emptied.
    main.Text7->setText("310");
    main.Command1->click();
    EXPECT_EQ(texts(), whole);
    main.Text8->setText("0");
    main.Command1->click();
    ASSERT_EQ(reporter.errors.size(), 3u);
    EXPECT_EQ(reporter.errors[2].note(), "本次求解没有写出结果，结果窗口已清空。");
    EXPECT_EQ(texts(), std::vector<QString>(18));
}

TEST_F(ResultsWindowTest, FailedShotMakesNoResultsWindow)
{
    MainWindow& main = windows.show<MainWindow>();
    main.Text8->setText("0");
    main.Command1->click();
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0].note(), "本次求解没有写出结果。");
    EXPECT_EQ(results(), nullptr);
}

TEST_F(ResultsWindowTest, BadFieldWritesNoFigure)
{
    MainWindow& main = windows.show<MainWindow>();
    main.Text6->setText("");
    main.Command1->click();
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(results(), nullptr);
}

} // namespace
} // namespace quarvel::ui::testing
