/*
 * Checks MainWindow through a WindowRegistry that reports to a RecordingReporter. The tests cover
 * default texts mapping to default parameters, the menu bar and client area layout, the guide's
 * contents, tooltips, the context menu keys, texts remembered across a close, undo and redo, unit
 * scaling from each field, error reports for bad fields, and the notice shown for a coarse time
 * step. fieldTexts() takes a snapshot of every QLineEdit by object name, so a test can check that
 * a failed shot changed no text. Each test builds its own registry, so no window state carries
 * over between tests.
 */
#include "driver.h"
#include "gtest_qt.h"

#include "core/launcher_params.h"
#include "ui/main_window.h"
#include "ui/quantities.h"
#include "ui/results_window.h"
#include "ui/step_notice.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace quarvel::ui::testing {

using driver::RecordingReporter;
using driver::settleEvents;
namespace {

class MainWindowTest : public ::testing::Test {
protected:
    MainWindow& form() { return windows.get<MainWindow>(); }

    // Every field's text by control name.
    std::map<std::string, QString> fieldTexts()
    {
        // Keyed by object name, so the comparison does not depend on child order; two fields with
        // the same name would collapse into one entry.
        std::map<std::string, QString> texts;
        for (const QLineEdit* field : form().findChildren<QLineEdit*>())
            texts[field->objectName().toStdString()] = field->text();
        return texts;
    }

    RecordingReporter reporter;
    WindowRegistry windows{reporter};
};

TEST_F(MainWindowTest, DefaultTextsGiveTheDefaultParameters)
{
    EXPECT_EQ(form().readLauncherParams(), defaultLauncherParams());
    // Thirteen fields, one for each of the thirteen cases in EveryFieldFeedsItsParameter and
    // AnyOfTheThirteen.
    EXPECT_EQ(fieldTexts().size(), 13u);
}

TEST_F(MainWindowTest, MenuBarLiesAboveTheClientArea)
{
    MainWindow& main = windows.show<MainWindow>();
    const auto* bar = main.findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    const QRect client = main.clientArea();
    // The client area is 752 by 437. The menu bar spans the full width from y = 0 down to the
    // client's top, so the window is 437 plus the bar's height tall.
    EXPECT_EQ(client.size(), QSize(752, 437));
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 752, client.top()));
    EXPECT_GT(bar->height(), 0);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(main.size(), QSize(752, 437 + bar->height()));
    // Text7's position is checked relative to the client area, so the bar's height does not shift
    // it.
    EXPECT_EQ(main.Text7->geometry().translated(-client.topLeft()), QRect(640, 120, 81, 25));

    // Each menu and its entries, in order.
    std::vector<std::pair<QString, QStringList>> menus;
    for (const QAction* title : bar->actions()) {
        QStringList entries;
        // title->menu() is dereferenced directly, so every action on the bar must carry a menu.
        for (const QAction* entry : title->menu()->actions())
            entries << entry->text();
        menus.emplace_back(title->text(), entries);
    }
    const std::vector<std::pair<QString, QStringList>> expected{
        {"文件(&F)", {"打开设计(&O)…", "保存设计(&S)…", "最近的设计(&R)", "恢复上次的参数(&L)", "退出(&X)"}},
        {"编辑(&E)", {"撤销(&U)", "重做(&R)", "复制参数(&C)", "粘贴参数(&P)"}},
        {"工具(&T)", {"参数扫描(&W)…", "曲线分析(&A)…", "设计优化(&O)…", "拟合实测波形(&F)…", "步长误差(&T)…", "设计校核(&D)…"}},
        {"帮助(&H)", {"使用说明(&G)", "关于(&A)"}},
    };
    // Both order and exact captions are compared, including the & mnemonics.
    EXPECT_EQ(menus, expected);
}

TEST_F(MainWindowTest, GuideNamesEveryParameterWithItsUnit)
{
    MainWindow& main = windows.show<MainWindow>();
    EXPECT_TRUE(main.runContextAction("使用说明"));
    auto* guide = main.findChild<QWidget*>("GuideWindow");
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isVisible());
    const QString text = guide->findChild<QTextBrowser*>()->toPlainText();
    for (const LauncherParamInfo& info : launcherParamTable)
        EXPECT_TRUE(text.contains(QString::fromUtf8(info.label.data(), qsizetype(info.label.size())))) << info.name;

    // What each parameter means, every window there is, the plots' mouse and
    // the keys that close windows.
    for (const LauncherParamInfo& info : launcherParamTable)
        EXPECT_TRUE(text.contains(paramDescription(info))) << info.name;
    for (const char* part : {"结果窗口", "全部曲线", "电流曲线", "电压曲线", "速度曲线", "位移曲线", "电感梯度计算",
                             "电阻计算", "电容器组计算器", "能量平衡", "时间步长提示", "参数扫描", "曲线分析",
                             "设计优化", "拟合实测波形", "L(x) = L_min + (L_max − L_min)·x/ℓ", "滚轮", "拖动",
                             "Shift", "双击", "读数", "Esc", "撤销", "Ctrl+Z", "F1", "剩余电容能量", "初始储能", "设计校核",
                             "作用积分", "绝热", "遵守额定值"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;

    // Asked again, the one guide comes forward.
    EXPECT_TRUE(main.runContextAction("使用说明"));
    // A second request raises the existing guide instead of building another.
    EXPECT_EQ(main.findChildren<QWidget*>("GuideWindow").size(), 1);
    EXPECT_TRUE(reporter.errors.empty());
}

TEST_F(MainWindowTest, FieldsAndButtonsTellWhatTheyAre)
{
    MainWindow& main = windows.show<MainWindow>();
    for (std::size_t i = 0; i < launcherParamTable.size(); ++i) {
        const LauncherParamInfo& info = launcherParamTable[i];
        // paramField(i) follows the order of launcherParamTable, so index i gives that row's
        // field.
        const QString tip = main.paramField(i)->toolTip();
        EXPECT_EQ(tip, paramDescription(info)) << info.name;
        // Its unit, as the label has it or as the additions write it.
        const QString unit = QString::fromStdString(unitSymbol(*splitUnit(info.label).unit));
        // splitUnit(info.label).unit is dereferenced, so each label in the table has to carry a
        // unit.
        EXPECT_TRUE(tip.contains("单位 " + unit)) << info.name << " " << tip.toStdString();
    }
    // A number too wide for its field shows whole above its meaning.
    main.Text8->setText("12345678901234.5");
    // Once the text is too wide, the tooltip becomes the full number, a newline, then the usual
    // description.
    EXPECT_EQ(main.Text8->toolTip(), "12345678901234.5\n" + paramDescription(launcherParamInfo(&LauncherParams::capacitance)));

    EXPECT_TRUE(main.Command3->toolTip().contains("电感梯度计算器"));
    EXPECT_TRUE(main.Command4->toolTip().contains("电容器组计算器"));
    EXPECT_TRUE(main.Command5->toolTip().contains("轨道电阻计算器"));
    EXPECT_FALSE(main.Command1->toolTip().isEmpty());
}

TEST_F(MainWindowTest, MenuKeysOpenTheRightClickMenu)
{
    MainWindow& main = windows.show<MainWindow>();
    QStringList captions;
    // Captions are built with withKey so they match the menu texts that include shortcut keys.
    for (const ProgramWindow::ContextAction& action : main.contextActions())
        captions << ProgramWindow::withKey(action.caption, action.key);

    // Shift+F10 and the Menu key must both open the same menu, each on a fresh press.
    for (const QKeyCombination key : {QKeyCombination(Qt::ShiftModifier, Qt::Key_F10), QKeyCombination(Qt::Key_Menu)}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        main.Text7->setFocus();
        QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
        QApplication::sendEvent(main.Text7, &press);
        auto* menu = main.findChild<QMenu*>("ContextMenu");
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isVisible());
        QStringList shown;
        for (const QAction* action : menu->actions())
            shown << action->text();
        EXPECT_EQ(shown, captions);
        menu->close();
        settleEvents();
        // After close and settled events the menu no longer exists, so the next key press builds a
        // new one.
        EXPECT_EQ(main.findChild<QMenu*>("ContextMenu"), nullptr);
    }
}

TEST_F(MainWindowTest, ClosedWithChangesItOffersThemBackNextTime)
{
    windows.show<MainWindow>().Text7->setText("450");
    windows.show<MainWindow>().Text9->setText("2.5");
    // Each show() returns the same window; closing it with changes stores 450 and 2.5 for later.
    windows.show<MainWindow>().close();
    settleEvents();

    // The window opens with its own texts, and gives the last ones back when asked.
    MainWindow& again = windows.show<MainWindow>();
    // A reopened window starts from its own opening texts, with 310 in Text7, not the stored ones.
    EXPECT_EQ(again.Text7->text(), "310");
    EXPECT_TRUE(again.runContextAction("恢复上次的参数"));
    EXPECT_EQ(again.Text7->text(), "450");
    EXPECT_EQ(again.Text9->text(), "2.5");
    EXPECT_TRUE(reporter.errors.empty());
    // 撤销 brings back the texts it opened with.
    EXPECT_TRUE(again.runContextAction("撤销"));
    // One undo reverts the whole restore, and redo brings all of it back.
    EXPECT_EQ(again.Text7->text(), "310");
    EXPECT_TRUE(again.runContextAction("重做"));
    EXPECT_EQ(again.Text9->text(), "2.5");
    again.close();
    settleEvents();

    // Closed unchanged, it keeps what it kept.
    windows.show<MainWindow>().close();
    settleEvents();
    windows.show<MainWindow>().runContextAction("恢复上次的参数");
    // Closing without changes leaves the stored texts (450) in place rather than overwriting them
    // with the opening ones.
    EXPECT_EQ(form().Text7->text(), "450");
}

TEST_F(MainWindowTest, EveryFieldFeedsItsParameter)
{
    // Each parameter changed on its own, through its own field.
    struct Case {
        // Pointers to members let one loop pair any field with its parameter. The value shows the
        // unit scaling: "0.45" in Text1 becomes 0.45e-6, and "5" in Text24 becomes 5e-9.
        QLineEdit* MainWindow::*field;
        double LauncherParams::*param;
        const char* text;
        double value;
    };
    const Case cases[] = {
        {&MainWindow::Text1, &LauncherParams::inductanceGradient, "0.45", 0.45 / 1e6},
        {&MainWindow::Text9, &LauncherParams::projectileMass, "2.5", 2.5 / 1e3},
        {&MainWindow::Text5, &LauncherParams::initialResistance, "1.02", 1.02 / 1e3},
        {&MainWindow::Text10, &LauncherParams::capacitorEsr, "0.9", 0.9 / 1e3},
        {&MainWindow::Text2, &LauncherParams::maxResistance, "1.68", 1.68 / 1e3},
        {&MainWindow::Text3, &LauncherParams::minInductance, "0.4", 0.4 / 1e6},
        {&MainWindow::Text4, &LauncherParams::maxInductance, "0.9", 0.9 / 1e6},
        {&MainWindow::Text7, &LauncherParams::chargeVoltage, "450", 450.0},
        {&MainWindow::Text8, &LauncherParams::capacitance, "30000", 30000 / 1e6},
        {&MainWindow::Text6, &LauncherParams::railLength, "500", 500 / 1e3},
        {&MainWindow::Text12, &LauncherParams::initialVelocity, "12", 12.0},
        {&MainWindow::Text22, &LauncherParams::diodeDrop, "1.1", 1.1},
        {&MainWindow::Text24, &LauncherParams::timeStep, "5", 5 / 1e9},
    };
    for (const Case& c : cases) {
        MainWindow& f = form();
        // Each field is restored after its check, so every case differs from the defaults in
        // exactly one parameter.
        const QString before = (f.*c.field)->text();
        (f.*c.field)->setText(c.text);
        LauncherParams expected = defaultLauncherParams();
        expected.*c.param = c.value;
        EXPECT_EQ(f.readLauncherParams(), expected) << c.text;
        (f.*c.field)->setText(before);
    }
}

// Parameterised by the field's object name, which findChild looks up.
class MainWindowBadField : public MainWindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MainWindowBadField, IsReportedNamedAndNothingChanges)
{
    MainWindow& f = windows.show<MainWindow>();
    auto* field = f.findChild<QLineEdit*>(GetParam());
    ASSERT_NE(field, nullptr);
    field->setText("abc");
    const auto before = fieldTexts();

    f.Command1->click();

    ASSERT_EQ(reporter.errors.size(), 1u);
    const RuntimeError& error = reporter.errors.front();
    EXPECT_EQ(error.kind(), ErrorKind::TypeMismatch);
    ASSERT_TRUE(error.param().has_value()); // the parameter, which the window turns into its field
    // The error carries a parameter index, not a widget; paramField maps it back to the field that
    // held "abc".
    EXPECT_EQ(f.paramField(*error.param()), field);
    EXPECT_EQ(error.message(), "类型不匹配：“" + error.field() + "”中的“abc”不是数字");
    // A failed shot changes no field text.
    EXPECT_EQ(fieldTexts(), before);
    // Focus moves to the bad field.
    EXPECT_EQ(f.focusWidget(), field);
    // MainWindow is still registered under the name "Form1" after the error.
    EXPECT_EQ(windows.find("Form1"), &f); // the program goes on
}

INSTANTIATE_TEST_SUITE_P(AnyOfTheThirteen, MainWindowBadField,
                         ::testing::Values("Text1", "Text9", "Text5", "Text10", "Text2", "Text3", "Text4", "Text7",
                                           "Text8", "Text6", "Text12", "Text22", "Text24"));

TEST_F(MainWindowTest, SolveReportsRunTimeErrorsAndGoesOn)
{
    MainWindow& f = windows.show<MainWindow>();
    const struct {
        QLineEdit* MainWindow::*field;
        const char* text;
        ErrorKind kind;
        const char* label;
    } cases[] = {
        {&MainWindow::Text8, "1e999", ErrorKind::Overflow, "电容（uF）"},
        {&MainWindow::Text24, "0", ErrorKind::InvalidArgument, "时间步长（ns）"},
        {&MainWindow::Text9, "0", ErrorKind::Overflow, "子弹重量（g）"}, // the likely cause of a 0/0
        {&MainWindow::Text5, "", ErrorKind::TypeMismatch, "初始电阻（mΩ）"},
    };
    for (const auto& c : cases) {
        // Errors are cleared per case, so the count of 1 belongs to this click alone.
        reporter.errors.clear();
        const QString before = (f.*c.field)->text();
        (f.*c.field)->setText(c.text);
        f.Command1->click();
        ASSERT_EQ(reporter.errors.size(), 1u) << c.text;
        EXPECT_EQ(reporter.errors[0].kind(), c.kind) << c.text;
        EXPECT_EQ(reporter.errors[0].field(), c.label) << c.text;
        // The offending text stays in its field to be corrected.
        EXPECT_EQ((f.*c.field)->text(), c.text);
        (f.*c.field)->setText(before);
    }

    reporter.errors.clear();
    // Once every field is restored, a shot runs without any report.
    f.Command1->click();
    EXPECT_TRUE(reporter.errors.empty());
}

TEST_F(MainWindowTest, CoarseStepRunsAsTypedWithANoticeBeside)
{
    MainWindow& f = windows.show<MainWindow>();
    f.Command1->click();
    EXPECT_EQ(f.stepNotice(), nullptr); // the default shot draws none

    // 100 µs against a circuit that rings with √(L_min·C) = 100 µs: the shot
    // runs as typed, and a notice beside it names a trustworthy step, as the
    // step's error measured against the continuous model gives it.
    f.Text24->setText("100000");
    f.Command1->click();
    EXPECT_TRUE(reporter.errors.empty());
    // The coarse step is not replaced: the figure comes from running with 100000 ns.
    EXPECT_EQ(windows.get<ResultsWindow>().Text14->text(), "1544.97395391319");
    QPointer<StepNotice> notice = f.stepNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_NE(notice->warning->text().indexOf("可信的时间步长约为 50 ns 或更小"), -1) << notice->warning->text().toStdString();
    // Its text keeps within the label, a character short of its right edge,
    // and the label within the window.
    const QImage drawn = notice->grab().toImage();
    const QRect label = notice->warning->geometry();
    const int dpr = int(drawn.devicePixelRatio());
    int rightmost = -1;
    // Scans the label's rows in device pixels and keeps the rightmost dark pixel, converted back
    // to logical x by dividing by the device pixel ratio.
    for (int y = label.top() * dpr; y <= label.bottom() * dpr; ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (drawn.pixelColor(x, y).lightness() < 128)
                rightmost = std::max(rightmost, x / dpr);
        }
    }
    EXPECT_GT(rightmost, label.left());
    // The text's right end must lie within the label's contents rectangle, measured from the
    // label's left edge.
    EXPECT_LE(rightmost, label.left() + notice->warning->contentsRect().right());
    // The label ends inside the notice's right layout margin.
    EXPECT_LT(label.right(), notice->width() - notice->layout()->contentsMargins().right() + 1);
    // It blocks nothing: no modal window, and the windows take input.
    EXPECT_EQ(notice->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(f.isEnabled());

    // The next shot with the step it named takes it away.
    f.Text24->setText("50");
    f.Command1->click();
    settleEvents();
    // A shot with the named step deletes the notice, and stepNotice() returns null again.
    EXPECT_TRUE(notice.isNull());
    EXPECT_EQ(f.stepNotice(), nullptr);
}

} // namespace
} // namespace quarvel::ui::testing
