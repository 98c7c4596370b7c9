/*
 * Checks that clicking Command1 on Form1 fills and shows a single Form2 results window, which a
 * Forms registry holds under Form2::windowName and which reports errors to a RecordingReporter.
 * The fixture's solve() shows Form1 and clicks Command1. results() looks the window up by name and
 * gives null until a shot has written a figure. The tests cover reuse of that window by the next
 * shot, its return after being closed, a run failure that leaves a hidden, partly filled window,
 * and a bad field that writes nothing.
 */
#include "driver.h"
#include "gtest_qt.h"

#include "ui/form1.h"
#include "ui/form2.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

namespace quarvel::ui::testing {
namespace {

using driver::RecordingReporter;
using driver::settleEvents;

class Form2Test : public ::testing::Test {
protected:
    Form1& solve()
    {
        Form1& main = forms.show<Form1>();
        main.Command1->click();
        return main;
    }
    // The static_cast relies on whatever is registered under Form2::windowName being a Form2;
    // before any figure is written this returns null.
    Form2* results() { return static_cast<Form2*>(forms.find(Form2::windowName)); }

    RecordingReporter reporter;
    // Members are built in declaration order, so reporter exists before forms takes a reference to
    // it.
    Forms forms{reporter};
};

TEST_F(Form2Test, SolveFillsAndShowsTheOneResultsWindow)
{
    EXPECT_EQ(results(), nullptr);
    solve();
    ASSERT_TRUE(reporter.errors.empty());
    Form2* first = results();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->Text10->text(), "8.24275616475122");
    EXPECT_EQ(first->Text7->text(), "0");
    EXPECT_EQ(first->Text20->toolTip(), "9.48416184769613E-10"); // wider than its field
    EXPECT_EQ(first->Text20->cursorPosition(), 0);                // shows its first digits

    // The user may edit a figure; it stays until the next shot, which
    // overwrites the same window.
    first->Text13->setText("50000");
    // Showing Form1 again without clicking runs no shot, so the edited figure survives.
    forms.show<Form1>();
    EXPECT_EQ(results()->Text13->text(), "50000");
    Form1& main = forms.show<Form1>();
    main.Text7->setText("400");
    main.Command1->click();
    // The next shot writes into the same Form2 object rather than creating another one.
    EXPECT_EQ(results(), first);
    EXPECT_NE(first->Text13->text(), "50000");
    EXPECT_NE(first->Text10->text(), "8.24275616475122");

    // A closed results window comes back with the next shot.
    QPointer<Form2> closed(first);
    first->close();
    settleEvents();
    // The QPointer turns null once events settle, so closing deletes the window and the next shot
    // has to build a new one.
    EXPECT_TRUE(closed.isNull());
    main.Text7->setText("310");
    solve();
    ASSERT_NE(results(), nullptr);
    EXPECT_TRUE(results()->isVisible());
    EXPECT_EQ(results()->Text16->text(), "1.14057638522465");

}

TEST_F(Form2Test, FailureAtTheEfficiencyLeavesTheFirstFiveFiguresInAHiddenWindow)
{
    Form1& main = forms.show<Form1>();
    main.Text7->setText("-1");
    main.Command1->click();
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0].kind(), ErrorKind::Overflow);

    Form2* partial = results();
    ASSERT_NE(partial, nullptr); // created by the first write
    EXPECT_FALSE(partial->isVisible());
    // Figures written before the failure stay in the window. Text13 is left empty, and Text16
    // keeps its initial text because the run stopped first.
    EXPECT_EQ(partial->Text10->text(), "0");
    EXPECT_EQ(partial->Text11->text(), "0");
    EXPECT_EQ(partial->Text13->text(), "");
    EXPECT_EQ(partial->Text14->text(), "0");
    EXPECT_EQ(partial->Text15->text(), "0");
    EXPECT_EQ(partial->Text16->text(), "Text16"); // never reached
    EXPECT_EQ(main.Text7->text(), "-1");
}

TEST_F(Form2Test, BadFieldWritesNoFigure)
{
    Form1& main = forms.show<Form1>();
    main.Text6->setText("");
    main.Command1->click();
    ASSERT_EQ(reporter.errors.size(), 1u);
    // A bad field stops the shot before any figure is written, so no results window is ever
    // created.
    EXPECT_EQ(results(), nullptr);
}

} // namespace
} // namespace quarvel::ui::testing
