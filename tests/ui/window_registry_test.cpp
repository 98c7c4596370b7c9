/*
 * Tests the window registry and the form builder on two small windows built from a three-row
 * control table. The registry creates a window hidden on first use and shows it on demand. Closing
 * a window discards it, and destroying the registry takes every window with it. guard() reports a
 * thrown error, keeps what was written before the throw and puts the focus on the field that
 * failed. Twips become pixels at 15 to one, rounded to the nearest for negative values too.
 */
#include "driver.h"
#include "gtest_qt.h"

#include "ui/fields.h"
#include "ui/program_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

#include <array>

namespace quarvel::ui::testing {

using driver::RecordingReporter;
using driver::settleEvents;

namespace {

// Each row gives a control's name, kind and initial text, then left, top, width and height in
// twips; the last number is its Tab order, so Text2 (1) comes before Text1 (2) and Command1 (3).
// Text2's 0, 600, 1500, 375 twips become 0, 40, 100, 25 pixels, as the builder test checks.
constexpr std::array<ControlRow, 3> kRows{{
    {"Text1", ControlKind::Field, "default", 0, 0, 1500, 375, {}, 2},
    {"Text2", ControlKind::Field, "second", 0, 600, 1500, 375, {}, 1},
    {"Command1", ControlKind::Button, "按钮", 0, 1200, 1500, 375, {}, 3},
}};

// Two small windows to exercise the lifecycle without the program's own.
template <int N>
class SmallWindow : public ProgramWindow {
public:
    // FormA and FormB need different names because the registry finds a window by windowName.
    static constexpr std::string_view windowName = N == 1 ? "SmallForm1" : "SmallForm2";
    // 3000 × 2000 twips make 200 × 133 pixels (2000 / 15 = 133.3), the fixed size the builder test
    // expects.
    static constexpr WindowSpec window{windowName, "小窗口", 3000, 2000};

    // The base constructor builds the controls from kRows; bind then points Text1 and Text2 at the
    // controls of those names, so the tests can reach them as members.
    explicit SmallWindow(WindowRegistry& windows) : ProgramWindow(windows, window, kRows)
    {
        controls().bind("Text1", Text1);
        controls().bind("Text2", Text2);
    }
    QLineEdit* Text1;
    QLineEdit* Text2;
};
using FormA = SmallWindow<1>;
using FormB = SmallWindow<2>;

class FormsTest : public ::testing::Test {
protected:
    RecordingReporter reporter;
    // Declared after reporter because it takes reporter at construction; members are built in
    // declaration order and destroyed in reverse, so the windows go before the reporter.
    WindowRegistry windows{reporter};
};

TEST_F(FormsTest, WindowIsCreatedOnFirstUseAndStaysHiddenUntilShown)
{
    EXPECT_EQ(windows.find(FormA::windowName), nullptr);
    FormA& a = windows.get<FormA>();
    EXPECT_EQ(windows.find(FormA::windowName), &a);
    EXPECT_FALSE(a.isVisible());
    // A second get returns the existing window rather than making another.
    EXPECT_EQ(&windows.get<FormA>(), &a);

    a.Text1->setText("typed");
    EXPECT_EQ(&windows.show<FormA>(), &a);
    EXPECT_TRUE(a.isVisible());
    EXPECT_EQ(a.Text1->text(), "typed"); // showing an open window keeps its texts
    EXPECT_EQ(&windows.show<FormA>(), &a);
}

TEST_F(FormsTest, ClosingDiscardsTheWindowAndItsNextUseIsFresh)
{
    FormA& a = windows.show<FormA>();
    FormB& b = windows.show<FormB>();
    a.Text1->setText("typed");
    QPointer<QWidget> closed(&a);

    // The window is gone only after settleEvents has run the pending deletions, so the QPointer is
    // checked after that call.
    a.close();
    settleEvents();
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(windows.find(FormA::windowName), nullptr);
    EXPECT_EQ(windows.find(FormB::windowName), &b); // closing one window leaves the others
    EXPECT_TRUE(b.isVisible());

    FormA& again = windows.get<FormA>();
    // The new window starts from the table's initial text, not the "typed" of the discarded one.
    EXPECT_EQ(again.Text1->text(), "default");
    EXPECT_FALSE(again.isVisible());
}

TEST(WindowRegistry, WindowsGoWithTheProgram)
{
    QPointer<QWidget> shown;
    QPointer<QWidget> hidden;
    {
        RecordingReporter reporter;
        WindowRegistry windows(reporter);
        shown = &windows.show<FormA>();
        hidden = &windows.get<FormB>();
    }
    EXPECT_TRUE(shown.isNull());
    EXPECT_TRUE(hidden.isNull());
}

TEST_F(FormsTest, GuardReportsTheErrorAndKeepsWhatWasWrittenBeforeIt)
{
    FormA& a = windows.show<FormA>();
    bool reachedAfterError = false;
    windows.guard([&] {
        a.Text1->setText("written first");
        throw RuntimeError(ErrorKind::DivisionByZero, "除数为 0");
        // The throw skips this line; guard catches the error and reports it exactly once.
        reachedAfterError = true;
    });
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0].kind(), ErrorKind::DivisionByZero);
    EXPECT_EQ(a.Text1->text(), "written first");
    EXPECT_FALSE(reachedAfterError);

    // An action that throws nothing adds no report.
    windows.guard([] {});
    EXPECT_EQ(reporter.errors.size(), 1u);
}

TEST_F(FormsTest, GuardPutsTheFocusOnTheFieldThatCausedTheError)
{
    FormA& a = windows.show<FormA>();
    // Text2 holds Tab index 1 in kRows, so it takes the focus when the window opens.
    EXPECT_EQ(a.focusWidget(), a.Text2); // the first Tab stop
    a.Text1->setText("abc");
    // The error of reading a field carries the field.
    windows.guard([&a] { readNumber(*a.Text1, "一个字段"); });
    EXPECT_EQ(a.focusWidget(), a.Text1);
    EXPECT_EQ(a.Text1->selectedText(), "abc");
}

TEST(FormBuilder, TwipsToPixelsConvertsEdges)
{
    EXPECT_EQ(twipsToPixels(0), 0);
    EXPECT_EQ(twipsToPixels(15), 1);
    EXPECT_EQ(twipsToPixels(7), 0);
    EXPECT_EQ(twipsToPixels(8), 1);
    EXPECT_EQ(twipsToPixels(-600), -40);
    EXPECT_EQ(twipsToPixels(-8), -1);
    EXPECT_EQ(twipsToPixels(-7), 0);
    EXPECT_EQ(twipsToPixels(11280), 752);
    // Two controls side by side stay side by side whatever the rounding.
    const QRect left = twipsToPixels(100, 0, 110, 10);
    const QRect right = twipsToPixels(210, 0, 110, 10);
    EXPECT_EQ(left.x() + left.width(), right.x());
}

TEST(FormBuilder, BuildsTheTableWithTabOrderAndFixedFrame)
{
    RecordingReporter reporter;
    WindowRegistry windows(reporter);
    FormA& a = windows.get<FormA>();
    EXPECT_EQ(a.objectName(), "SmallForm1");
    EXPECT_EQ(a.windowTitle(), "小窗口");
    EXPECT_EQ(a.minimumSize(), QSize(200, 133));
    EXPECT_EQ(a.maximumSize(), QSize(200, 133));
    // A fixed frame offers neither a minimize nor a maximize button.
    EXPECT_FALSE(a.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(a.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(a.Text2->nextInFocusChain(), a.Text1);
    EXPECT_EQ(a.Text1->nextInFocusChain()->objectName(), "Command1");
    EXPECT_EQ(a.Text2->geometry(), QRect(0, 40, 100, 25));
}

} // namespace
} // namespace quarvel::ui::testing
