// The main window's 撤销 and 重做 of what tools write into its fields, its
// menus' keys, and Alt with a letter.

#include "driver.h"
#include "gtest_qt.h"

#include "support/scratch.h"
#include "ui/capacitor_bank_calculator.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/sweep_window.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace quarvel::ui::testing {
namespace {

using driver::RecordingReporter;
using driver::settleEvents;

class MainWindowEditsTest : public ::testing::Test {
protected:
    MainWindow& main() { return windows.show<MainWindow>(); }

    // The window shown and active, as it must be for its keys.
    MainWindow& activeMain()
    {
        MainWindow& window = main();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return window;
    }

    QStringList texts()
    {
        QStringList all;
        for (std::size_t i = 0; i < launcherParamTable.size(); ++i)
            all << main().paramField(i)->text();
        return all;
    }

    RecordingReporter reporter;
    ScriptedDialogs dialogs;
    WindowRegistry windows{reporter, &dialogs};
    support::ScratchDir scratch;
};

// Each tool's writes are one step: undone, every text before them is back;
// redone, the texts after them.
TEST_F(MainWindowEditsTest, EveryToolsWritesAreOneStepOfUndo)
{
    {
        std::ofstream design(scratch / "big.quarvel");
        design << "capacitance = 30000\ncharge-voltage = 450\n";
    }
    struct Case {
        const char* name;
        std::function<void()> write;
        const char* step; // the step as 撤销 names it
    };
    const Case cases[] = {
        {"opening a design",
         [&] { main().openDesignFile(QString::fromStdString(scratch / "big.quarvel")); },
         "打开设计“big.quarvel”"},
        {"pasting",
         [&] {
             dialogs.clipboard = "电容 = 30000\n电容器电压 = 450";
             EXPECT_TRUE(main().runContextAction("粘贴参数"));
         },
         "粘贴参数"},
        {"the capacitor bank calculator",
         [&] {
             auto& bank = windows.show<CapacitorBankCalculator>();
             bank.Text2->setText("300"); // 300 µF cells, 100 in parallel
             bank.Command1->click();
             bank.Command2->click();
         },
         "电容器组计算器"},
        {"one field", [&] { main().writeTyped(&LauncherParams::capacitance, "30000"); }, "写入“电容（uF）”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main().paramField(1)->setText("2.5"); // typed before: stays through it all
        const QStringList before = texts();
        c.write();
        ASSERT_TRUE(reporter.errors.empty()) << reporter.errors[0].message();
        const QStringList after = texts();
        EXPECT_NE(after, before);
        EXPECT_EQ(main().paramText(launcherParamInfo(&LauncherParams::capacitance)), "30000");

        QAction* undo = main().menuBarAction("撤销");
        ASSERT_NE(undo, nullptr);
        EXPECT_TRUE(undo->isEnabled());
        EXPECT_EQ(undo->text(), QStringLiteral("撤销：%1(&U)").arg(QString::fromUtf8(c.step)));
        EXPECT_TRUE(main().runContextAction("撤销"));
        EXPECT_EQ(texts(), before);
        EXPECT_FALSE(undo->isEnabled());
        EXPECT_TRUE(main().menuBarAction("重做")->isEnabled());
        EXPECT_TRUE(main().runContextAction("重做"));
        EXPECT_EQ(texts(), after);

        // Back to the defaults, and no steps, for the next case.
        main().edits().undo();
        main().edits().clear();
        main().paramField(1)->setText("1");
    }
    EXPECT_EQ(texts().join(' '), "0.6 1 1.2 1.5 1.5 0.5 0.8 310 20000 300 0 0.7 10");
}

TEST_F(MainWindowEditsTest, RedoBringsBackWhatWasThereWhenUndone)
{
    main().writeTyped(&LauncherParams::capacitance, "30000");
    main().paramField(7)->setText("450"); // typed after the write
    main().edits().undo();
    EXPECT_EQ(main().paramField(8)->text(), "20000");
    EXPECT_EQ(main().paramField(7)->text(), "310");
    main().edits().redo();
    EXPECT_EQ(main().paramField(8)->text(), "30000");
    EXPECT_EQ(main().paramField(7)->text(), "450");

    // Writes that change nothing make no step; nested writes make one.
    main().edits().clear();
    main().writeTyped(&LauncherParams::capacitance, "30000");
    {
        const MainWindow::FieldWrites outer(main(), "两处");
        main().writeTyped(&LauncherParams::capacitance, "40000");
        main().writeTyped(&LauncherParams::chargeVoltage, "500");
    }
    EXPECT_EQ(main().edits().count(), 1);
    EXPECT_EQ(main().edits().undoText(), "两处");
}

// Ctrl+Z undoes the typing in the focused field while it has any; then the
// window's steps.
TEST_F(MainWindowEditsTest, UndoKeysAreTheFieldsOwnWhileItHasTypingToUndo)
{
    MainWindow& window = activeMain();
    window.writeTyped(&LauncherParams::capacitance, "30000");
    QLineEdit* voltage = window.paramField(7);
    voltage->setFocus();
    voltage->selectAll();
    QTest::keyClicks(voltage, "450");
    ASSERT_EQ(voltage->text(), "450");

    QTest::keyClick(voltage, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(voltage->text(), "310");
    EXPECT_EQ(window.paramField(8)->text(), "30000");
    QTest::keyClick(voltage, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window.paramField(8)->text(), "20000");
    EXPECT_EQ(voltage->text(), "310");
    // Redo from a field with no typing of its own to redo.
    QLineEdit* mass = window.paramField(1);
    mass->setFocus();
    QTest::keyClick(mass, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window.paramField(8)->text(), "30000");
    window.edits().undo();
    QTest::keyClick(mass, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(window.paramField(8)->text(), "30000");
    EXPECT_EQ(voltage->text(), "310");
    EXPECT_TRUE(reporter.errors.empty());
}

TEST_F(MainWindowEditsTest, MenusShowTheirKeysAndShortcutsRunThem)
{
    MainWindow& window = activeMain();
    const auto* bar = window.findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    std::vector<std::pair<QString, QStringList>> menus;
    for (const QAction* title : bar->actions()) {
        QStringList entries;
        for (const QAction* entry : title->menu()->actions())
            entries << entry->text() + (entry->shortcut().isEmpty() ? QString() : "\t" + entry->shortcut().toString());
        menus.emplace_back(title->text(), entries);
    }
    const std::vector<std::pair<QString, QStringList>> expected{
        {"文件(&F)", {"打开设计(&O)…\tCtrl+O", "保存设计(&S)…\tCtrl+S", "最近的设计(&R)", "恢复上次的参数(&L)", "退出(&X)\tCtrl+Q"}},
        {"编辑(&E)", {"撤销(&U)\tCtrl+Z", "重做(&R)\tCtrl+Shift+Z", "复制参数(&C)\tCtrl+Shift+C", "粘贴参数(&P)\tCtrl+Shift+V"}},
        {"工具(&T)", {"参数扫描(&W)…", "曲线分析(&A)…\tCtrl+G", "设计优化(&O)…", "拟合实测波形(&F)…", "步长误差(&T)…", "设计校核(&D)…"}},
        {"帮助(&H)", {"使用说明(&G)\tF1", "关于(&A)"}},
    };
    EXPECT_EQ(menus, expected);
    EXPECT_EQ(window.menuBarAction("重做")->shortcuts().value(1), QKeySequence(Qt::CTRL | Qt::Key_Y));

    // The shortcuts work from a field.
    QTest::keyClick(window.Text7, Qt::Key_F1);
    EXPECT_NE(window.findChild<QWidget*>("GuideWindow"), nullptr);
    activeMain();
    QTest::keyClick(window.Text7, Qt::Key_G, Qt::ControlModifier);
    EXPECT_NE(window.findChild<QWidget*>("CurveAnalysisWindow"), nullptr);
    activeMain();
    dialogs.clipboard.clear();
    QTest::keyClick(window.Text7, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(dialogs.clipboard.contains("\ncapacitance = 20000\n")) << dialogs.clipboard.toStdString();
    EXPECT_TRUE(reporter.errors.empty());
}

// Alt with a letter opens the menu of that letter, or does nothing; it never
// types the letter into a field, here or in a tool's window.
TEST_F(MainWindowEditsTest, AltLettersChooseMenusAndNeverType)
{
    MainWindow& window = activeMain();
    auto* bar = window.findChild<QMenuBar*>();
    for (const Qt::Key letter : {Qt::Key_Q, Qt::Key_J, Qt::Key_F}) {
        window.Text7->setFocus();
        QTest::keyClick(window.Text7, letter, Qt::AltModifier);
        EXPECT_EQ(window.Text7->text(), "310") << QKeySequence(letter).toString().toStdString();
    }
    // Alt+F opened 文件.
    QMenu* file = bar->actions().front()->menu();
    EXPECT_TRUE(file->isVisible());
    file->close();
    settleEvents();

    ParameterSweepWindow& sweep = window.showTool<ParameterSweepWindow>();
    sweep.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sweep));
    sweep.from->setFocus();
    const QString from = sweep.from->text();
    QTest::keyClick(sweep.from, Qt::Key_Q, Qt::AltModifier);
    QTest::keyClick(sweep.count, Qt::Key_7, Qt::AltModifier);
    EXPECT_EQ(sweep.from->text(), from);
    EXPECT_EQ(sweep.count->value(), 16);
    // Typed as they are, the keys still type.
    QTest::keyClick(sweep.from, Qt::Key_End);
    QTest::keyClick(sweep.from, Qt::Key_5);
    EXPECT_EQ(sweep.from->text(), from + "5");
}

} // namespace
} // namespace quarvel::ui::testing
