#include "driver.h"
#include "gtest_qt.h"

#include "ui/combined_curve_window.h"
#include "ui/current_curve_window.h"
#include "ui/displacement_curve_window.h"
#include "ui/main_window.h"
#include "ui/results_window.h"
#include "ui/velocity_curve_window.h"
#include "ui/voltage_curve_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace quarvel::ui::testing {
namespace {

using driver::RecordingReporter;
using driver::settleEvents;

// The colour a window shows at a pixel, drawing included.
QColor shown(QWidget& window, int x, int y)
{
    return window.grab().toImage().pixelColor(x, y);
}

// The pixel a user point falls in on a canvas.
QPoint pixelAt(const Canvas& canvas, double x, double y)
{
    const auto p = toPixels(canvas.box(), float(x), float(y), canvas.width(), canvas.height());
    return {int(std::floor(p.x)), int(std::floor(p.y))};
}

bool anyPixel(const QImage& image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == colour)
                return true;
        }
    }
    return false;
}

bool blank(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

class PlotsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        windows.show<MainWindow>().Command1->click();
        ASSERT_TRUE(reporter.errors.empty());
    }

    ResultsWindow& results() { return windows.get<ResultsWindow>(); }
    CombinedCurveWindow* combined()
    {
        return static_cast<CombinedCurveWindow*>(windows.find(CombinedCurveWindow::windowName));
    }

    RecordingReporter reporter;
    WindowRegistry windows{reporter};
};

TEST_F(PlotsTest, CombinedPlotDrawsTheFrameAndTheFourCurves)
{
    results().Command1->click();
    ASSERT_TRUE(reporter.errors.empty());
    ASSERT_NE(combined(), nullptr);
    CombinedCurveWindow& window = *combined();
    EXPECT_TRUE(window.isVisible());
    const Canvas& canvas = window.canvas();
    const QImage& drawing = canvas.drawing();

    // The time-zero line one twentieth of the way across; the upper baseline
    // at 0.65·I_p; both black.
    const double Ip = 43042.2102655402;
    const double right = 2100.6699999955 * 1.2 / 1e6;
    const QPoint zero = pixelAt(canvas, right / 20, 0.6 * Ip);
    EXPECT_EQ(zero.x(), 40);
    EXPECT_EQ(drawing.pixel(zero), qRgb(0, 0, 0));
    const QPoint upper = pixelAt(canvas, right * 0.95, 0.65 * Ip);
    EXPECT_EQ(upper.y(), 278);
    EXPECT_EQ(drawing.pixel(upper), qRgb(0, 0, 0));

    // All four colours are there, and the first current point lies on the
    // lower baseline at X = Δt_p + x_0.
    for (const QRgb colour : {qRgb(0, 0, 255), qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0)})
        EXPECT_TRUE(anyPixel(drawing, colour));
    const QPoint firstCurrent = pixelAt(canvas, 5e-8 + right / 20, 0.5 * 0.713935713975016 * Ip / 310.713935713975016 + 0.04 * Ip);
    EXPECT_EQ(drawing.pixel(firstCurrent), qRgb(0, 0, 255));

    // What the window shows: the drawing over the panel picture, the button over the drawing.
    EXPECT_EQ(shown(window, zero.x(), zero.y()), QColor(0, 0, 0));
    EXPECT_EQ(shown(window, 780, 5), QColor(0xE0, 0xE0, 0xE0));
}

TEST_F(PlotsTest, DrawingLiesOverLabelsAndUnderButtons)
{
    results().Command1->click();
    CombinedCurveWindow& window = *combined();
    Canvas& canvas = window.canvas();
    const QRect label = window.Label3->geometry();
    const QRect button = window.Command1->geometry();
    canvas.setBox({0, 0, float(window.width()), float(window.height())}); // pixels
    canvas.point(float(label.center().x()), float(label.center().y()), kBlue);
    canvas.point(float(button.center().x()), float(button.center().y()), kBlue);
    canvas.present();
    EXPECT_EQ(shown(window, label.center().x(), label.center().y()), QColor(0, 0, 255));
    EXPECT_NE(shown(window, button.center().x(), button.center().y()), QColor(0, 0, 255));
}

TEST_F(PlotsTest, DrawingSurvivesARepaintAndAccumulatesUntilCleared)
{
    results().Command1->click();
    CombinedCurveWindow& window = *combined();
    const QImage once = window.canvas().drawing().copy();

    window.hide();
    window.show();
    window.repaint();
    EXPECT_EQ(window.canvas().drawing(), once);
    EXPECT_EQ(shown(window, 40, 300), QColor(0, 0, 0));

    results().Command1->click(); // the same points over the first drawing
    EXPECT_EQ(window.canvas().drawing(), once);

    const UserBox box = window.canvas().box();
    window.Command1->click(); // 清屏
    EXPECT_TRUE(blank(window.canvas().drawing()));
    EXPECT_EQ(window.canvas().box(), box);
    EXPECT_EQ(shown(window, 40, 300), QColor(0xE0, 0xE0, 0xE0));
}

TEST_F(PlotsTest, ClosedWindowComesBackFresh)
{
    results().Command1->click();
    combined()->close();
    settleEvents();
    EXPECT_EQ(combined(), nullptr);
    results().Command1->click();
    ASSERT_NE(combined(), nullptr);
    EXPECT_TRUE(anyPixel(combined()->canvas().drawing(), qRgb(0, 0, 255)));
}

TEST_F(PlotsTest, FailuresBeforeTheWindowShowsAndAfter)
{
    // A bad figure in the results window: refused before the window shows.
    results().Text6->setText("");
    results().Command1->click();
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0].kind(), ErrorKind::TypeMismatch);
    EXPECT_EQ(reporter.errors[0].field(), "反向电压（v）");
    EXPECT_EQ(combined(), nullptr);
    results().Text6->setText("-0.713935713975016");

    // A zero acceleration time leaves no box to draw in.
    results().Text23->setText("0");
    results().Command1->click();
    ASSERT_EQ(reporter.errors.size(), 2u);
    EXPECT_EQ(reporter.errors[1].kind(), ErrorKind::InvalidArgument);
    EXPECT_EQ(combined(), nullptr);
    results().Text23->setText("2100.6699999955");

    // A bad initial velocity fails in the first step: the window is shown
    // and its reference lines drawn, but no curve.
    windows.get<MainWindow>().Text12->setText("abc");
    results().Command1->click();
    ASSERT_EQ(reporter.errors.size(), 3u);
    EXPECT_EQ(reporter.errors[2].field(), "初速度（m/s）");
    ASSERT_NE(combined(), nullptr);
    EXPECT_TRUE(combined()->isVisible());
    const QImage& drawing = combined()->canvas().drawing();
    EXPECT_EQ(drawing.pixel(40, 300), qRgb(0, 0, 0));
    EXPECT_FALSE(anyPixel(drawing, qRgb(0, 0, 255)));
}

TEST_F(PlotsTest, SeparatePlotsFromTheKeyboardAndTheirClearButtons)
{
    // "分别输出" lies below the client area: reached with Tab, pressed with Space.
    ResultsWindow& r = windows.show<ResultsWindow>();
    r.Command1->setFocus();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(r.Command1, &tab);
    EXPECT_EQ(r.focusWidget(), r.Command2);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(r.Command2, &press);
    QApplication::sendEvent(r.Command2, &release);
    ASSERT_TRUE(reporter.errors.empty());

    CurrentCurveWindow& current = windows.get<CurrentCurveWindow>();
    DisplacementCurveWindow& displacement = windows.get<DisplacementCurveWindow>();
    VelocityCurveWindow& velocity = windows.get<VelocityCurveWindow>();
    VoltageCurveWindow& voltage = windows.get<VoltageCurveWindow>();
    for (QWidget* window : std::initializer_list<QWidget*>{&current, &displacement, &velocity, &voltage})
        EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(anyPixel(current.canvas().drawing(), qRgb(0, 0, 255)));
    EXPECT_TRUE(anyPixel(displacement.canvas().drawing(), qRgb(0, 255, 0)));
    EXPECT_TRUE(anyPixel(velocity.canvas().drawing(), qRgb(255, 0, 0)));
    EXPECT_TRUE(anyPixel(voltage.canvas().drawing(), qRgb(0, 0, 0)));
    EXPECT_FALSE(anyPixel(voltage.canvas().drawing(), qRgb(0, 0, 255)));

    // "清屏" clears its own window: Command1 on the current window, Command2 on the others.
    current.Command1->click();
    EXPECT_TRUE(blank(current.canvas().drawing()));
    velocity.Command2->click();
    EXPECT_TRUE(blank(velocity.canvas().drawing()));
    EXPECT_FALSE(blank(voltage.canvas().drawing()));

    // "全部清屏" clears all four, creating a closed one again without showing it,
    // and leaves the combined window alone.
    results().Command1->click();
    displacement.close();
    settleEvents();
    voltage.Command1->click();
    auto* again = static_cast<DisplacementCurveWindow*>(windows.find(DisplacementCurveWindow::windowName));
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->isVisible());
    EXPECT_TRUE(blank(voltage.canvas().drawing()));
    EXPECT_FALSE(blank(combined()->canvas().drawing()));
    EXPECT_TRUE(reporter.errors.empty());
}

} // namespace
} // namespace quarvel::ui::testing
