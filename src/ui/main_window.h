#pragma once

#include "core/design_file.h"
#include "core/launcher_params.h"
#include "core/shot_result.h"
#include "core/plot/plot_run.h"
#include "core/shot_curves.h"
#include "ui/design_access.h"
#include "ui/program_window.h"

#include <QPointer>

#include <map>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;
class QUndoStack;

namespace quarvel::ui {

class StepNotice;
class ToolWindow;

// The main window: the launcher's thirteen parameters, the solve button, and
// the buttons that open the three calculators. It holds the design the tool
// windows of its 工具 menu work on (see DesignAccess, toolTable).
class MainWindow : public ProgramWindow, public DesignAccess {
    Q_OBJECT

public:
    static constexpr std::string_view windowName = "Form1";

    explicit MainWindow(WindowRegistry& windows);

    // Reads the thirteen fields in the read order, each converted the moment
    // it is read and brought to SI units; a field that is not a number raises
    // the conversion error naming it.
    LauncherParams readLauncherParams() const;

    // The same texts as a plot run reads them (see PlotInputs).
    PlotInputs readPlotInputs() const;

    // A parameter's number as typed, in its display unit (mm, mΩ, ...).
    double readTyped(double LauncherParams::*param) const;

    // The main window as a calculator writes into it: shown, so that the user
    // sees the values arrive, even if it had been closed.
    static MainWindow& forWriting(WindowRegistry& windows);

    // Writes a parameter's text, in its display unit. Outside FieldWrites it
    // is a step of 撤销 of its own.
    void writeTyped(double LauncherParams::*param, const std::string& text);

    // What a tool writes into the fields while one of these lives is one step
    // of 编辑 › 撤销 (Ctrl+Z), named `what`: undone, the thirteen texts before
    // the first write come back; 重做 (Ctrl+Shift+Z, Ctrl+Y) brings back the
    // texts as they were when it was undone. Nested, the outermost makes the
    // step; writes that change nothing make none. Typing in a field is the
    // field's own to undo.
    class FieldWrites {
    public:
        FieldWrites(MainWindow& window, const QString& what);
        ~FieldWrites();
        FieldWrites(const FieldWrites&) = delete;
        FieldWrites& operator=(const FieldWrites&) = delete;

    private:
        MainWindow& window_;
        QString what_;
        QStringList before_;
        bool outermost_;
    };

    // The steps of 撤销 and 重做.
    QUndoStack& edits() const { return *edits_; }

    // On a right click: designs in files and on the clipboard.
    std::vector<ContextAction> contextActions() override;
    // The menu bar: 文件, 编辑, 工具 and 帮助.
    std::vector<MenuBarMenu> menuBarMenus() override;
    // The 工具 menu: the entries of toolTable.
    std::vector<ContextAction> toolActions();

    // "打开设计…": sets the fields a design file names, after checking all of it.
    void openDesign();
    // Sets the fields from that design file, and puts it first among the
    // recent designs; a file no longer there leaves the list.
    void openDesignFile(const QString& path);
    // "恢复上次的参数": the texts the main window last closed with, changed
    // since they were opened or saved.
    void restoreLastTexts();
    // "最近的设计": an entry per recent design, opening it.
    std::vector<ContextAction> recentDesignActions();
    // "保存设计…": the thirteen texts into a design file, once they are all numbers.
    void saveDesign();
    // "复制参数" and "粘贴参数": the same text through the clipboard.
    void copyParameters();
    void pasteParameters();
    // An entry of the 工具 menu: the tool window of that name in toolTable,
    // one for the main window, made the first time it is asked for.
    ToolWindow& showTool(std::string_view name);
    template <class W>
    W& showTool()
    {
        return static_cast<W&>(showTool(W::toolName));
    }

    // The design, as the tool windows see it.
    ParamTexts texts() const override;
    void setTexts(const ParamTexts& texts, const QString& undoText) override;
    std::optional<ShotCurvesRecord> lastShot() const override;
    void followShots(QObject& receiver, std::function<void(const ShotCurvesRecord&)> shot) override;
    std::optional<ShotOutcome> lastOutcome() const override;
    DesignRatings ratings() const override;
    void setRatings(const DesignRatings& ratings) override;
    void followRatings(QObject& receiver, std::function<void()> changed) override;
    // "退出": closes every window, as closing the last one ends the program.
    void quit();
    // "使用说明" and "关于": windows of text beside the main window.
    void showGuide();
    void showAbout();

    // A parameter's text and where it is typed.
    std::string paramText(const LauncherParamInfo& info) const;
    // The field of the parameter at a place in launcherParamTable.
    QLineEdit* paramField(std::size_t index) const;

    // The notice that the last shot's time step was too coarse for its
    // circuit, while it is up.
    StepNotice* stepNotice() const;

    QLabel* Image2;
    QLabel* Label23;
    QLabel* Label1;
    QLineEdit* Text1;
    QPushButton* Command3;
    QLabel* Label3;
    QLineEdit* Text4;
    QLabel* Label5;
    QLineEdit* Text3;
    QLabel* Label10;
    QLineEdit* Text10;
    QPushButton* Command4;
    QLabel* Label8;
    QLineEdit* Text8;
    QLabel* Label7;
    QLineEdit* Text7;
    QLabel* Label4;
    QLineEdit* Text5;
    QPushButton* Command5;
    QLabel* Label2;
    QLineEdit* Text2;
    QLabel* Label6;
    QLineEdit* Text6;
    QLabel* Label9;
    QLineEdit* Text9;
    QLabel* Label12;
    QLineEdit* Text12;
    QLabel* Label24;
    QLineEdit* Text22;
    QPushButton* Command1;
    QLabel* Label28;
    QLineEdit* Text24;
    QLabel* Label11;

signals:
    // A shot's curves, after the shot, finished or failed (see followShots).
    void shotRecorded(const ShotCurvesRecord& record);
    // The ratings changed (see setRatings).
    void ratingsChanged();

protected:
    // Closed with texts changed since the last open or save, it keeps them
    // for 恢复上次的参数. Closing it ends the program (see closeEverything).
    void closeEvent(QCloseEvent* event) override;

private:
    // Stops the tool windows' runs and closes every other window.
    void closeEverything();
    // The thirteen texts, in the order of launcherParamTable.
    QStringList paramTexts() const;
    // Sets the thirteen texts; a field whose text is the same is left alone.
    void setParamTexts(const QStringList& texts);
    // The texts as last opened or saved (at first, the defaults).
    QStringList settledTexts_;

    class TextsStep;
    QUndoStack* edits_;
    int openWrites_ = 0; // FieldWrites alive
    // Shows the step that 撤销 and 重做 would take in their menu entries.
    void connectEditMenu();

    void command1Clicked();
    void command3Clicked();
    void command4Clicked();
    void command5Clicked();

    // A shot: the parameters, the discharge, the figures in the results window.
    void runShot();
    // A shot that failed having written `written` figures: the results window
    // keeps only those, and the error says how many there are.
    void keepFiguresWritten(std::size_t written, RuntimeError& error);
    // A shot's curves go with its figures into the results window, and to
    // the tool windows that follow the shots.
    void keepCurves(const ShotCurvesRecord& record);
    // Shows, updates or closes the notice of a step too coarse for the
    // circuit: measured against the continuous model from the shot's
    // figures, or by the rule alone for a shot that failed.
    void updateStepNotice(const LauncherParams& params, const std::optional<ShotResult>& shot);

    // The field that holds a parameter.
    QLineEdit* fieldOf(double LauncherParams::*param) const;

    // The tool windows made so far, by name.
    std::map<std::string, QPointer<ToolWindow>, std::less<>> tools_;
    // The last shot's outcome, while it is the shot whose curves lastShot gives.
    std::optional<ShotOutcome> lastOutcome_;
    DesignRatings ratings_;
    QPointer<StepNotice> stepNotice_;

    // The design text of the fields, once every one of them is a number.
    std::string designText() const;
    // Sets the fields a design names; the others keep their texts.
    void applyDesign(const DesignTexts& texts);
    // Sets the ratings a design names; the others are kept.
    void applyRatings(const DesignRatingTexts& ratings);
};

} // namespace quarvel::ui
