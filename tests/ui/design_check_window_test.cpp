// The design-check window, the heating panel of the analysis view and the
// check quantities in the optimiser.

#include "driver.h"
#include "gtest_qt.h"

#include "core/checks/design_checks.h"
#include "platform/number_text.h"
#include "ui/analysis_view.h"
#include "ui/analysis_window.h"
#include "ui/design_check_window.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/optimizer_window.h"
#include "ui/quantities.h"
#include "ui/text.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <cmath>

namespace quarvel::ui::testing {
namespace {

using driver::RecordingReporter;

std::size_t ratingIndex(std::string_view name)
{
    for (std::size_t i = 0; i < ratingTable.size(); ++i) {
        if (ratingTable[i].name == name)
            return i;
    }
    ADD_FAILURE() << name;
    return 0;
}

class DesignCheckWindowTest : public ::testing::Test {
protected:
    // The main window with quick shots (a 100 ns step), solved once.
    MainWindow& solved()
    {
        MainWindow& main = windows.show<MainWindow>();
        main.writeTyped(&LauncherParams::timeStep, "100");
        main.Command1->click();
        return main;
    }

    DesignCheckWindow& open(MainWindow& main)
    {
        EXPECT_TRUE(main.runContextAction("设计校核…"));
        return main.showTool<DesignCheckWindow>();
    }

    // Types a rating into its field and presses 校核.
    void state(DesignCheckWindow& window, std::string_view name, const QString& text)
    {
        window.ratingFields[ratingIndex(name)]->setText(text);
        window.check->click();
    }

    RecordingReporter reporter;
    ScriptedDialogs dialogs;
    WindowRegistry windows{reporter, &dialogs};
};

TEST_F(DesignCheckWindowTest, ListsTheShotsQuantitiesAndFollowsTheShots)
{
    MainWindow& main = solved();
    DesignCheckWindow& window = open(main);
    ASSERT_TRUE(reporter.errors.empty()) << reporter.errors.front().message();
    ASSERT_EQ(window.quantities->rowCount(), int(checkQuantityTable.size()));

    const std::optional<ShotOutcome> outcome = main.lastOutcome();
    ASSERT_TRUE(outcome.has_value());
    const CheckQuantities expected = checkQuantities(outcome->params, outcome->outcome, {});
    for (std::size_t q = 0; q < checkQuantityTable.size(); ++q) {
        const QString value = window.quantities->item(int(q), DesignCheckWindow::QuantityValueColumn)->text();
        const std::optional<double> computed = checkQuantity(expected, q);
        if (computed) {
            EXPECT_EQ(value, QString::fromStdString(formatSignificant(*computed, 4))) << q;
        } else {
            EXPECT_EQ(value, QStringLiteral("未给出面积或材料")) << q;
        }
    }
    // The default shot heats its circuit.
    EXPECT_GT(expected.stress.actionIntegral, 0.0);
    EXPECT_TRUE(window.checks->rowCount() == 0);
    EXPECT_TRUE(window.summary->text().contains("没有给出额定值")) << window.summary->text().toStdString();

    // A shot that ends in an error has nothing to check; the next good one is checked again.
    main.writeTyped(&LauncherParams::projectileMass, "0");
    main.Command1->click();
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(window.shot->text(), QStringLiteral("本次求解以错误结束，没有校核。"));
    EXPECT_TRUE(window.quantities->item(0, DesignCheckWindow::QuantityValueColumn)->text().isEmpty());
    main.edits().undo();
    main.Command1->click();
    EXPECT_FALSE(window.quantities->item(0, DesignCheckWindow::QuantityValueColumn)->text().isEmpty());
}

// A stated rating gives its line with the mark its margin earns: green well
// inside, amber within 10 %, red past it.
TEST_F(DesignCheckWindowTest, AStatedRatingGetsTheMarkOfItsMargin)
{
    MainWindow& main = solved();
    DesignCheckWindow& window = open(main);
    const double peak = main.lastOutcome()->outcome.highestCurrent.value();
    ASSERT_GT(peak, 0.0);
    const struct {
        double factor;
        CheckVerdict verdict;
    } rows[] = {{2.0, CheckVerdict::Ok}, {1.05, CheckVerdict::Warn}, {0.5, CheckVerdict::Fail}};
    for (const auto& row : rows) {
        state(window, "switch-peak", QString::fromStdString(formatShortest(peak * row.factor)));
        ASSERT_TRUE(reporter.errors.empty()) << reporter.errors.front().message();
        ASSERT_EQ(window.checks->rowCount(), 1) << row.factor;
        ASSERT_EQ(window.checkLinesShown().size(), 1u);
        const CheckLine& line = window.checkLinesShown().front();
        EXPECT_EQ(line.name, "switch-peak");
        EXPECT_EQ(line.verdict, row.verdict) << row.factor;
        EXPECT_DOUBLE_EQ(line.value, peak);
        QTableWidgetItem* mark = window.checks->item(0, DesignCheckWindow::MarkColumn);
        EXPECT_EQ(mark->foreground().color(), DesignCheckWindow::markColour(row.verdict)) << row.factor;
        EXPECT_EQ(mark->data(Qt::UserRole).toString().toStdString(), verdictName(row.verdict));
        EXPECT_TRUE(window.checks->item(0, DesignCheckWindow::MarginColumn)->text().endsWith(" %"));
    }
    // The rating is the design's: a window made again shows it.
    EXPECT_TRUE(main.ratings().switchPeak.has_value());
    // The three marks are told apart.
    EXPECT_NE(DesignCheckWindow::markColour(CheckVerdict::Ok), DesignCheckWindow::markColour(CheckVerdict::Warn));
    EXPECT_NE(DesignCheckWindow::markColour(CheckVerdict::Warn), DesignCheckWindow::markColour(CheckVerdict::Fail));
}

// A text that is not a rating is reported naming its field; the design keeps
// the ratings it had and nothing crashes.
TEST_F(DesignCheckWindowTest, ABadRatingTextNamesItsField)
{
    MainWindow& main = solved();
    DesignCheckWindow& window = open(main);
    state(window, "bank-peak", QStringLiteral("50000"));
    ASSERT_TRUE(reporter.errors.empty()) << reporter.errors.front().message();
    const DesignRatings before = main.ratings();
    ASSERT_TRUE(before.bankPeak.has_value());

    const struct {
        std::string_view rating;
        const char* text;
        ErrorKind kind;
    } rows[] = {
        {"switch-i2t", "abc", ErrorKind::TypeMismatch},
        {"armature-area", "-3", ErrorKind::InvalidArgument},
        {"diode-peak", "0", ErrorKind::InvalidArgument},
    };
    for (const auto& row : rows) {
        reporter.errors.clear();
        state(window, row.rating, QString::fromUtf8(row.text));
        ASSERT_EQ(reporter.errors.size(), 1u) << row.rating;
        EXPECT_EQ(reporter.errors.front().kind(), row.kind) << row.rating;
        const std::string label(ratingTable[ratingIndex(row.rating)].label);
        EXPECT_NE(reporter.errors.front().message().find(label), std::string::npos)
            << reporter.errors.front().message();
        EXPECT_EQ(main.ratings(), before) << row.rating;
        window.ratingFields[ratingIndex(row.rating)]->clear();
    }
}

// An armature stated with its area and material adds a panel of temperature
// rise to the analysis view; taking it away leaves the five panels.
TEST_F(DesignCheckWindowTest, StatedConductorsAddAHeatingPanel)
{
    MainWindow& main = solved();
    auto& analysis = main.showTool<CurveAnalysisWindow>();
    AnalysisView& view = *analysis.view;
    EXPECT_EQ(view.heatingPanel(), nullptr);
    const int panels = view.plot()->axisRects().size();

    DesignCheckWindow& window = open(main);
    state(window, "armature-area", QStringLiteral("20"));
    QComboBox* material = window.materialBoxes[ratingIndex("armature-material")];
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->itemText(0), QString());
    material->setCurrentIndex(material->findData(QStringLiteral("al")));
    ASSERT_TRUE(reporter.errors.empty()) << reporter.errors.front().message();
    ASSERT_NE(view.heatingPanel(), nullptr);
    EXPECT_EQ(view.plot()->axisRects().size(), panels + 1);

    // The panel's curve ends at the rise the checks give the armature.
    const std::optional<ShotOutcome> outcome = main.lastOutcome();
    const CheckQuantities checks = checkQuantities(outcome->params, outcome->outcome, main.ratings());
    ASSERT_TRUE(checks.armatureHeating.has_value());
    QCPGraph* graph = view.heatingGraph(0, 0);
    ASSERT_FALSE(graph->data()->isEmpty());
    const double last = (graph->data()->constEnd() - 1)->value;
    EXPECT_NEAR(last, *checks.armatureHeating, std::abs(*checks.armatureHeating) * 0.02 + 1e-9);

    material->setCurrentIndex(0);
    EXPECT_EQ(view.heatingPanel(), nullptr);
    EXPECT_EQ(view.plot()->axisRects().size(), panels);
}

// The ratings are the design's: saved with it, opened with it (a design that
// names none keeps those stated), and on the clipboard with the parameters.
TEST_F(DesignCheckWindowTest, RatingsGoIntoDesignFilesAndComeBack)
{
    QTemporaryDir tmp;
    const QString file = QDir(tmp.path()).filePath("rated.quarvel");
    MainWindow& main = windows.show<MainWindow>();
    DesignCheckWindow& window = open(main);
    state(window, "switch-i2t", QStringLiteral("2.5e6"));
    window.materialBoxes[ratingIndex("rail-material")]->setCurrentIndex(1);
    ASSERT_TRUE(reporter.errors.empty()) << reporter.errors.front().message();
    const DesignRatings stated = main.ratings();
    ASSERT_TRUE(stated.switchI2t && stated.railMaterial);

    dialogs.nextFile = file;
    main.saveDesign();
    ASSERT_TRUE(reporter.errors.empty()) << reporter.errors.front().message();
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray content = saved.readAll();
    EXPECT_TRUE(content.contains("switch-i2t = 2500000\n")) << content.toStdString();

    // Cleared, then opened again: the fields show them too.
    for (QLineEdit* field : window.ratingFields) {
        if (field)
            field->clear();
    }
    window.materialBoxes[ratingIndex("rail-material")]->setCurrentIndex(0);
    window.check->click();
    EXPECT_TRUE(main.ratings().empty());
    dialogs.nextFile = file;
    main.openDesign();
    ASSERT_TRUE(reporter.errors.empty()) << reporter.errors.front().message();
    EXPECT_EQ(main.ratings(), stated);
    EXPECT_EQ(window.fieldTexts(), ratingTexts(stated));

    // The clipboard carries them; a design naming none keeps those stated.
    main.copyParameters();
    EXPECT_TRUE(dialogs.clipboard.contains("switch-i2t = 2500000")) << dialogs.clipboard.toStdString();
    dialogs.clipboard = QStringLiteral("charge-voltage = 300\n");
    main.pasteParameters();
    EXPECT_EQ(main.ratings(), stated);
    dialogs.clipboard = QStringLiteral("switch-i2t = \n");
    main.pasteParameters();
    ASSERT_TRUE(reporter.errors.empty()) << reporter.errors.front().message();
    EXPECT_FALSE(main.ratings().switchI2t.has_value());
    EXPECT_EQ(main.ratings().railMaterial, stated.railMaterial);
}

TEST(TemperatureRiseCurve, IntegratesTheCurrentByTheTrapezoidRule)
{
    const ConductorMaterial& copper = conductor(Conductor::Copper);
    // 1 kA for 1 ms, then falling to 0 over 1 ms: ∫I²dt = 1000 + 500 A²·s.
    const std::vector<CurveSample> samples{
        {0.0, 1000.0, 0, 0, 0, 0}, {1e-3, 1000.0, 0, 0, 0, 0}, {2e-3, 0.0, 0, 0, 0, 0}};
    const std::vector<double> rise = temperatureRiseCurve(samples, copper, 1e-6);
    ASSERT_EQ(rise.size(), 3u);
    EXPECT_EQ(rise[0], adiabaticTemperatureRise(copper, 0.0, 1e-6));
    EXPECT_EQ(rise[1], adiabaticTemperatureRise(copper, 1000.0, 1e-6));
    EXPECT_EQ(rise[2], adiabaticTemperatureRise(copper, 1500.0, 1e-6));
}

TEST_F(DesignCheckWindowTest, TheOptimiserOffersTheCheckQuantitiesAndTheRatings)
{
    MainWindow& main = windows.show<MainWindow>();
    auto& optimizer = main.showTool<DesignOptimizerWindow>();
    for (const CheckQuantityInfo& info : checkQuantityTable) {
        const int index = optimizer.objective->findData(toQString(info.name));
        ASSERT_GE(index, 0) << info.name;
        EXPECT_TRUE(optimizer.objective->itemText(index).startsWith(QStringLiteral("设计校核：")));
        EXPECT_FALSE(optimizer.objective->itemData(index, Qt::ToolTipRole).toString().isEmpty()) << info.name;
    }
    // 遵守额定值 with none stated says so rather than searching without them.
    optimizer.respectRatings->setChecked(true);
    optimizer.start->click();
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_NE(reporter.errors.front().message().find("遵守额定值"), std::string::npos);
    EXPECT_FALSE(optimizer.running());

    // A heating asked for without its conductor says what to state, and where.
    optimizer.respectRatings->setChecked(false);
    optimizer.objective->setCurrentIndex(optimizer.objective->findData(QStringLiteral("armatureHeating")));
    optimizer.start->click();
    ASSERT_EQ(reporter.errors.size(), 2u);
    EXPECT_NE(reporter.errors.back().message().find("电枢载流面积和电枢材料"), std::string::npos)
        << reporter.errors.back().message();
    EXPECT_FALSE(optimizer.running());
}

} // namespace
} // namespace quarvel::ui::testing
