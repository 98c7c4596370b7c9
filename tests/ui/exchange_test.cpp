// Designs in files and on the clipboard, copied results, and the curve
// windows' pictures and data: with the dialogs and the clipboard answered by
// the test.

#include "driver.h"
#include "gtest_qt.h"
#include "support/scratch.h"

#include "ui/combined_curve_window.h"
#include "ui/current_curve_window.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/recent_designs.h"
#include "ui/results_window.h"
#include "ui/voltage_curve_window.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sys/stat.h>

namespace quarvel::ui::testing {
namespace {

using driver::RecordingReporter;

class ExchangeTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return QDir(tmp.path()).filePath(name); }

    static void write(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    static QByteArray read(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::map<QString, QString> fieldTexts()
    {
        std::map<QString, QString> texts;
        for (const QLineEdit* field : main().findChildren<QLineEdit*>())
            texts[field->objectName()] = field->text();
        return texts;
    }

    MainWindow& main() { return windows.show<MainWindow>(); }

    QTemporaryDir tmp;
    RecordingReporter reporter;
    ScriptedDialogs dialogs;
    WindowRegistry windows{reporter, &dialogs};
};

TEST_F(ExchangeTest, DesignSavedAndOpenedAgainGivesBackEveryField)
{
    MainWindow& f = main();
    f.Text1->setText(" 0.45 ");
    f.Text8->setText(".5e4");
    f.Text24->setText("1E+1");
    const auto saved = fieldTexts();

    dialogs.nextFile = path("shot.quarvel");
    f.saveDesign();
    ASSERT_TRUE(reporter.errors.empty());
    EXPECT_TRUE(read(path("shot.quarvel")).contains("capacitance = .5e4\n"));

    for (QLineEdit* field : f.findChildren<QLineEdit*>())
        field->setText("7");
    dialogs.nextFile = path("shot.quarvel");
    f.openDesign();
    EXPECT_EQ(fieldTexts(), saved);
}

// A file given at the program's start: opened as the dialog's would be, a bad
// one reported through the guard with every field kept.
TEST_F(ExchangeTest, DesignFileOpenedWithoutTheDialog)
{
    write(path("start.quarvel"), "charge-voltage = 450\n");
    auto expected = fieldTexts();
    expected["Text7"] = "450";
    windows.guard([this] { main().openDesignFile(path("start.quarvel")); });
    EXPECT_TRUE(reporter.errors.empty());
    EXPECT_EQ(fieldTexts(), expected);

    write(path("bad.quarvel"), "charge-voltage = 500\nmass = 2\n");
    windows.guard([this] { main().openDesignFile(path("bad.quarvel")); });
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0].kind(), ErrorKind::InvalidArgument);
    EXPECT_EQ(fieldTexts(), expected);
}

TEST_F(ExchangeTest, CancelledDialogsDoNothing)
{
    const auto before = fieldTexts();
    main().runContextAction("打开设计…");
    main().runContextAction("保存设计…");
    EXPECT_TRUE(reporter.errors.empty());
    EXPECT_EQ(fieldTexts(), before);
    EXPECT_TRUE(QDir(tmp.path()).isEmpty());
}

TEST_F(ExchangeTest, DesignWithAFieldThatIsNotANumberIsNotSaved)
{
    main().Text6->setText("三百");
    dialogs.nextFile = path("never.quarvel");
    main().runContextAction("保存设计…");
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0].field(), "轨道长度（mm）");
    EXPECT_FALSE(QFile::exists(path("never.quarvel")));
}

TEST_F(ExchangeTest, PartialDesignSetsOnlyWhatItNames)
{
    write(path("part.quarvel"), "# only these two\ncharge-voltage = 450\nrail-length=500\n");
    auto expected = fieldTexts();
    expected["Text7"] = "450";
    expected["Text6"] = "500";
    dialogs.nextFile = path("part.quarvel");
    main().runContextAction("打开设计…");
    EXPECT_TRUE(reporter.errors.empty());
    EXPECT_EQ(fieldTexts(), expected);
}

TEST_F(ExchangeTest, EveryRejectedFileLeavesEveryFieldAsItWas)
{
    const std::pair<QByteArray, ErrorKind> bad[] = {
        {"charge-voltage = 450\nmass = 2\n", ErrorKind::InvalidArgument},
        {"charge-voltage = 450\ncharge-voltage = 451\n", ErrorKind::InvalidArgument},
        {"charge-voltage 450\n", ErrorKind::InvalidArgument},
        {"charge-voltage = 450\nrail-length = long\n", ErrorKind::TypeMismatch},
        {"charge-voltage = 45\xff" "0\n", ErrorKind::File},
        {QByteArray(70 * 1024, ' '), ErrorKind::File},
    };
    const auto before = fieldTexts();
    int n = 0;
    for (const auto& [content, kind] : bad) {
        const QString file = path(QString("bad%1.quarvel").arg(++n));
        write(file, content);
        dialogs.nextFile = file;
        reporter.errors.clear();
        main().runContextAction("打开设计…");
        ASSERT_EQ(reporter.errors.size(), 1u) << n;
        EXPECT_EQ(reporter.errors[0].kind(), kind) << n;
        EXPECT_NE(reporter.errors[0].message().find("bad" + std::to_string(n) + ".quarvel"), std::string::npos)
            << reporter.errors[0].message();
        EXPECT_EQ(fieldTexts(), before) << n;
    }

    dialogs.nextFile = path("missing.quarvel");
    reporter.errors.clear();
    main().runContextAction("打开设计…");
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0].kind(), ErrorKind::File);
    EXPECT_EQ(fieldTexts(), before);
}

TEST_F(ExchangeTest, ParametersThroughTheClipboard)
{
    main().Text9->setText("2.5");
    main().runContextAction("复制参数");
    EXPECT_TRUE(dialogs.clipboard.contains("projectile-mass = 2.5\n"));
    const auto copied = fieldTexts();

    main().Text9->setText("1");
    main().runContextAction("粘贴参数");
    EXPECT_EQ(fieldTexts(), copied);

    dialogs.clipboard = "这不是设计";
    main().runContextAction("粘贴参数");
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_NE(reporter.errors[0].message().find("剪贴板第 1 行"), std::string::npos);
    EXPECT_EQ(fieldTexts(), copied);
}

TEST_F(ExchangeTest, MenuBarEntriesRunThroughTheGuard)
{
    // The menu bar's 粘贴参数, chosen as a user would choose it.
    QAction* paste = nullptr;
    for (QAction* title : main().findChild<QMenuBar*>()->actions()) {
        for (QAction* entry : title->menu()->actions()) {
            if (entry->text() == "粘贴参数(&P)")
                paste = entry;
        }
    }
    ASSERT_NE(paste, nullptr);
    const auto before = fieldTexts();

    dialogs.clipboard = "time-step = soon";
    paste->trigger();
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0].kind(), ErrorKind::TypeMismatch);
    EXPECT_EQ(fieldTexts(), before);

    dialogs.clipboard = "time-step = 5";
    paste->trigger();
    EXPECT_EQ(main().Text24->text(), "5");
    EXPECT_EQ(reporter.errors.size(), 1u);
}

TEST_F(ExchangeTest, RecentDesignsOpenAgainAndDropWhatIsGone)
{
    // Saved and opened designs come first, once each.
    main().Text7->setText("450");
    dialogs.nextFile = path("a.quarvel");
    main().runContextAction("保存设计…");
    main().Text7->setText("500");
    dialogs.nextFile = path("b.quarvel");
    main().runContextAction("保存设计…");
    dialogs.nextFile = path("a.quarvel");
    main().runContextAction("打开设计…");
    ASSERT_GE(recentDesigns().size(), 2);
    EXPECT_EQ(recentDesigns().mid(0, 2), QStringList({path("a.quarvel"), path("b.quarvel")}));

    // The submenu lists them, and an entry opens its design.
    QMenu* recent = nullptr;
    for (QAction* title : main().findChild<QMenuBar*>()->actions()) {
        for (QAction* entry : title->menu()->actions()) {
            if (entry->text() == "最近的设计(&R)")
                recent = entry->menu();
        }
    }
    ASSERT_NE(recent, nullptr);
    emit recent->aboutToShow();
    ASSERT_GE(recent->actions().size(), 2);
    EXPECT_EQ(recent->actions()[1]->text(), path("b.quarvel"));
    recent->actions()[1]->trigger();
    EXPECT_EQ(main().Text7->text(), "500");

    // A design no longer there is the usual file error, and leaves the list.
    ASSERT_TRUE(QFile::remove(path("a.quarvel")));
    const auto before = fieldTexts();
    EXPECT_TRUE(main().runContextAction(path("a.quarvel")));
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0].kind(), ErrorKind::File);
    EXPECT_EQ(fieldTexts(), before);
    EXPECT_FALSE(recentDesigns().contains(path("a.quarvel")));
    EXPECT_EQ(recentDesigns().front(), path("b.quarvel"));

    // At most eight are kept.
    for (int i = 0; i < 10; ++i)
        rememberDesign(path(QString("d%1.quarvel").arg(i)));
    EXPECT_EQ(recentDesigns().size(), kMaxRecentDesigns);
    EXPECT_EQ(recentDesigns().front(), path("d9.quarvel"));
}

TEST_F(ExchangeTest, ResultsCopiedAsTheWindowLabelsThem)
{
    main().Command1->click();
    windows.get<ResultsWindow>().runContextAction("复制结果");
    const QStringList lines = dialogs.clipboard.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 18);
    EXPECT_EQ(lines[0], "峰值功率（MW）\t8.24275616475122");
    EXPECT_EQ(lines[3], "出口速度（m/s)\t148.059994099359");
    EXPECT_EQ(lines[16], "反向电压（v）\t-0.713935713975016");
    EXPECT_EQ(lines[17], "最小电流（A）\t0");
}

TEST_F(ExchangeTest, CurveWindowsExportWhatTheyDrew)
{
    main().Command1->click();
    ResultsWindow& results = windows.get<ResultsWindow>();
    results.Command1->click();
    results.Command1->click(); // a second run over the first
    CombinedCurveWindow& combined = *static_cast<CombinedCurveWindow*>(windows.find(CombinedCurveWindow::windowName));

    dialogs.nextFile = path("all.csv");
    combined.runContextAction("导出数据…");
    ASSERT_TRUE(reporter.errors.empty());
    const QList<QByteArray> rows = read(path("all.csv")).split('\n');
    EXPECT_EQ(rows[0], "run,phase,t (s),I (A),V_C (V),v (m/s),x (m)");
    EXPECT_EQ(rows[1], "1,capacitor,5e-08,0,310,0,0");
    EXPECT_TRUE(rows[2].startsWith("1,capacitor,1e-07,31.000000000000004,"));
    const qsizetype perRun = (rows.size() - 2) / 2; // header, and the empty piece after the last line end
    EXPECT_NEAR(double(perRun), 3842 + 38162, 30);
    EXPECT_TRUE(rows[perRun].startsWith("1,diode,"));
    EXPECT_TRUE(rows[1 + perRun].startsWith("2,capacitor,5e-08,"));
    // In the diode phase the voltage column is empty.
    EXPECT_TRUE(rows[perRun].contains(",diode,"));
    EXPECT_EQ(rows[perRun].split(',')[4], "");

    // The voltage window has points in the capacitor phase only.
    results.Command2->click();
    VoltageCurveWindow& voltage = *static_cast<VoltageCurveWindow*>(windows.find(VoltageCurveWindow::windowName));
    dialogs.nextFile = path("voltage.csv");
    voltage.runContextAction("导出数据…");
    const QList<QByteArray> voltageRows = read(path("voltage.csv")).split('\n');
    EXPECT_EQ(voltageRows[0], "run,phase,t (s),V_C (V)");
    EXPECT_NEAR(double(voltageRows.size() - 2), 3842, 10);
    EXPECT_FALSE(read(path("voltage.csv")).contains("diode"));

    // A cleared window has nothing to export; a run that failed at its first
    // step drew nothing and exports nothing.
    combined.Command1->click();
    windows.get<MainWindow>().Text12->setText("abc");
    results.Command1->click();
    reporter.errors.clear();
    dialogs.nextFile = path("cleared.csv");
    combined.runContextAction("导出数据…");
    EXPECT_EQ(read(path("cleared.csv")), "run,phase,t (s),I (A),V_C (V),v (m/s),x (m)\n");
}

TEST_F(ExchangeTest, CurveWindowSavesItsPicture)
{
    main().Command1->click();
    windows.get<ResultsWindow>().Command2->click();
    CurrentCurveWindow& current = *static_cast<CurrentCurveWindow*>(windows.find(CurrentCurveWindow::windowName));
    dialogs.nextFile = path("current.png");
    current.runContextAction("保存图像…");
    ASSERT_TRUE(reporter.errors.empty());
    const QImage picture(path("current.png"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), current.size());
    EXPECT_EQ(picture.pixelColor(300, 168), QColor(0, 0, 255)); // the blue base line

    dialogs.nextFile = path("no/such/folder/x.png");
    current.runContextAction("保存图像…");
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0].kind(), ErrorKind::File);
}

// Each of the three saves, on a full disk and onto what is not a regular file:
// an error naming the whole path, and the target exactly as it was.
TEST_F(ExchangeTest, FailedSavesLeaveTheTargetAsItWas)
{
    main().Command1->click();
    windows.get<ResultsWindow>().Command1->click();
    CombinedCurveWindow& combined = *static_cast<CombinedCurveWindow*>(windows.find(CombinedCurveWindow::windowName));
    const std::pair<std::function<void()>, const char*> saves[] = {
        {[&] { main().runContextAction("保存设计…"); }, "design"},
        {[&] { combined.runContextAction("保存图像…"); }, "picture"},
        {[&] { combined.runContextAction("导出数据…"); }, "data"},
    };
    // before: the target's content, or nothing for one that must not be read (a FIFO).
    const auto failsLeaving = [&](const std::string& target, const char* reason, const char* before) {
        for (const auto& [save, what] : saves) {
            SCOPED_TRACE(what);
            reporter.errors.clear();
            dialogs.nextFile = QString::fromStdString(target);
            save();
            ASSERT_EQ(reporter.errors.size(), 1u);
            EXPECT_EQ(reporter.errors[0].kind(), ErrorKind::File);
            EXPECT_NE(reporter.errors[0].message().find("无法写入“" + target + "”：" + reason), std::string::npos)
                << reporter.errors[0].message();
            if (before) {
                EXPECT_EQ(quarvel::support::contentOf(target), before);
            }
        }
    };

    const quarvel::support::ScratchDir scratch;
    const std::string fifo = scratch / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    failsLeaving(fifo, "不是普通文件", nullptr);
    struct stat info {};
    ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    const quarvel::support::TinyDisk disk(scratch);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    const std::string old = disk / "old";
    quarvel::support::writeContent(old, "what was there\n");
    disk.fill();
    failsLeaving(old, "磁盘空间不足", "what was there\n");
}

TEST_F(ExchangeTest, DesignsAreOpenedFromRegularFilesOnly)
{
    const quarvel::support::ScratchDir scratch;
    const std::string fifo = scratch / "design.quarvel";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto before = fieldTexts();
    const std::pair<std::string, const char*> cases[] = {
        {fifo, "不是普通文件"},                          // an ordinary open would wait for a writer for ever
        {scratch.path().string() + "/", "是一个目录"}, // named as given, with its slash
    };
    for (const auto& [target, reason] : cases) {
        reporter.errors.clear();
        dialogs.nextFile = QString::fromStdString(target);
        main().runContextAction("打开设计…");
        ASSERT_EQ(reporter.errors.size(), 1u);
        EXPECT_EQ(reporter.errors[0].message(), "文件错误：无法读取设计文件“" + target + "”：" +
                                                    (std::string(reason) == "是一个目录" ? "是一个目录，不是文件"
                                                                                         : "不是普通文件（而是设备、管道或套接字）"));
        EXPECT_EQ(fieldTexts(), before);
    }
}

TEST_F(ExchangeTest, DesignTextLongerThanAFieldHoldsIsRefused)
{
    // 32 767 characters fit a field; one more would be cut there.
    const QByteArray fits = "rail-length = " + QByteArray(32767 - 3, '0') + "300\n";
    write(path("fits.quarvel"), fits);
    dialogs.nextFile = path("fits.quarvel");
    main().runContextAction("打开设计…");
    ASSERT_TRUE(reporter.errors.empty());
    EXPECT_EQ(main().Text6->text(), QString(32767 - 3, '0') + "300");

    const auto before = fieldTexts();
    write(path("long.quarvel"), "charge-voltage = 400\nrail-length = " + QByteArray(32768 - 3, '0') + "300\n");
    dialogs.nextFile = path("long.quarvel");
    main().runContextAction("打开设计…");
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_NE(reporter.errors[0].message().find("第 2 行"), std::string::npos);
    EXPECT_NE(reporter.errors[0].message().find("32768 个字符"), std::string::npos);
    EXPECT_EQ(fieldTexts(), before);
}

} // namespace
} // namespace quarvel::ui::testing
