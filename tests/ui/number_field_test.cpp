// Fields too narrow for their numbers: what they show, and that what they
// hold never changes.

#include "driver.h"
#include "gtest_qt.h"

#include "ui/fonts.h"
#include "ui/main_window.h"
#include "ui/number_field.h"
#include "ui/results_window.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace quarvel::ui::testing {
namespace {

using driver::RecordingReporter;

struct ShortenCase {
    const char* text;
    int room; // characters that fit
    const char* shown;
};

void PrintTo(const ShortenCase& c, std::ostream* out)
{
    *out << c.text << " in " << c.room << " characters";
}

class ShortenNumber : public ::testing::TestWithParam<ShortenCase> {};

TEST_P(ShortenNumber, KeepsSignLeadingDigitsAndExponent)
{
    const ShortenCase& c = GetParam();
    const auto fits = [&c](const QString& text) { return text.size() <= c.room; };
    const QString shown = shortenNumber(QString::fromUtf8(c.text), fits);
    EXPECT_EQ(shown, QString::fromUtf8(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortenNumber,
    ::testing::Values(
        // Only middle digits go; the exponent stays.
        ShortenCase{"9.48416184769613E-10", 13, "9.484161…E-10"},
        ShortenCase{"9.86910733709791E-11", 9, "9.86…E-11"},
        ShortenCase{"-0.713935713975016", 10, "-0.713935…"},
        ShortenCase{"2100.6699999955", 8, "2100.66…"},
        // The first significant digit stays, so the magnitude shows.
        ShortenCase{"0.000530389389894918", 9, "0.000530…"},
        // Where the integer digits and a decimal, or the first significant
        // digit, do not fit, the number goes to exponent form.
        ShortenCase{"2100.6699999955", 6, "2…E+03"},
        ShortenCase{"0.000530389389894918", 6, "5…E-04"},
        ShortenCase{"123456789012345", 10, "1.234…E+14"},
        ShortenCase{"123450000000000", 10, "1.2345E+14"},
        ShortenCase{"-1.5E+300", 5, "-1…E+300"},
        // As typed: a plus sign, a leading point, a small e.
        ShortenCase{"+.000123456e-3", 10, "+.0001…e-3"},
        ShortenCase{"+.000123456e-3", 9, "+1.2…E-07"},
        // What fits, or is no number, shows as it is.
        ShortenCase{"8.24275616475122", 16, "8.24275616475122"},
        ShortenCase{"Text20", 3, "Text20"},
        ShortenCase{"1,234567", 4, "1,234567"},
        ShortenCase{"1e", 1, "1e"},
        ShortenCase{"0.000000000", 4, "0.000000000"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

class NumberFieldTest : public ::testing::Test {
protected:
    ResultsWindow& solve()
    {
        windows.show<MainWindow>().Command1->click();
        ResultsWindow& results = windows.get<ResultsWindow>();
        results.activateWindow();
        QApplication::processEvents();
        return results;
    }

    RecordingReporter reporter;
    WindowRegistry windows{reporter};
};

TEST_F(NumberFieldTest, ResultsShowTheirValueAndHoldTheirWholeText)
{
    ResultsWindow& results = solve();
    auto* energy = qobject_cast<NumberField*>(results.Text20);
    ASSERT_NE(energy, nullptr);
    EXPECT_EQ(energy->text(), "9.48416184769613E-10");
    EXPECT_TRUE(energy->tooWide());
    const QString shown = energy->shownText();
    EXPECT_TRUE(shown.startsWith("9.48")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("…E-10")) << shown.toStdString();
    EXPECT_EQ(energy->toolTip(), energy->text());
    EXPECT_EQ(results.readFigure(shotFigure("inductorEnergy")), 9.48416184769613E-10);

    // A field that fits shows its text unchanged, with no tooltip.
    auto* minimum = qobject_cast<NumberField*>(results.Text7);
    EXPECT_EQ(minimum->shownText(), "0");
    EXPECT_EQ(minimum->toolTip(), "");

    // The focus the window opens with does not count as work in the field.
    auto* power = qobject_cast<NumberField*>(results.Text10);
    ASSERT_TRUE(results.isActiveWindow());
    ASSERT_TRUE(power->hasFocus());
    EXPECT_NE(power->shownText(), power->text());

    // Clicked into, the field shows the whole text for editing; copied, it
    // gives the whole text.
    energy->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(energy->shownText(), energy->text());
    energy->selectAll();
    energy->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "9.48416184769613E-10");
    // Typing goes on showing the whole text.
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(energy, &end);
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(energy, &backspace);
    EXPECT_EQ(energy->text(), "9.48416184769613E-1");
    EXPECT_EQ(energy->shownText(), energy->text());
    // The program writing the field ends the work in it; so does leaving it.
    energy->setText("1.23456789012345E-300");
    EXPECT_TRUE(energy->shownText().endsWith("…E-300")) << energy->shownText().toStdString();
    energy->setFocus(Qt::MouseFocusReason);
    results.Text21->setFocus(Qt::TabFocusReason);
    EXPECT_NE(energy->shownText(), energy->text());
}

TEST_F(NumberFieldTest, ShortenedTextStartsWhereTheFullTextWould)
{
    // A field shows the start of a number as QLineEdit shows a text that
    // fits: same place, same baseline, same pixels.
    QWidget window;
    window.setFont(songFont(12, true));
    NumberField shortened(QStringLiteral("9.48416184769613E-10"), &window);
    shortened.setGeometry(56, 40, 105, 25);
    const QString shown = shortened.shownText();
    const QString start = shown.left(shown.indexOf(QStringLiteral("…")));
    ASSERT_GE(start.size(), 4) << shown.toStdString();
    QLineEdit plain(start, &window);
    plain.setGeometry(shortened.geometry());
    plain.setCursorPosition(0);

    const QImage a = shortened.grab().toImage();
    const QImage b = plain.grab().toImage();
    ASSERT_EQ(a.size(), b.size());
    const int startWidth = plain.fontMetrics().horizontalAdvance(start);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < startWidth; ++x)
            ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << "at " << x << "," << y << " of " << shown.toStdString();
    }
}

} // namespace
} // namespace quarvel::ui::testing
