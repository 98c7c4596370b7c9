#pragma once

#include "core/energy_ledger.h"
#include "core/plot/plots.h"
#include "core/shot_curves.h"
#include "core/shot_result.h"
#include "ui/program_window.h"

#include <array>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quarvel::ui {

// The results window: the eighteen figures of the last shot, and the buttons
// that draw its curves.
class ResultsWindow : public ProgramWindow {
    Q_OBJECT

public:
    static constexpr std::string_view windowName = "Form2";

    explicit ResultsWindow(WindowRegistry& windows);

    // The field that shows a figure.
    QLineEdit* fieldOf(const ShotFigureInfo& figure) const;

    // A figure's text converted to a number; an error names the field.
    double readFigure(const ShotFigureInfo& figure) const;

    // The figures that size the curve plots, read from their fields when needed.
    plots::FrameFigures frameFigures() const;

    // On a right click: "复制结果", "能量平衡…", the plots of the two
    // buttons "图像输出" and "分别输出", "曲线分析…" and "步长误差…".
    std::vector<ContextAction> contextActions() override;

    // The energy ledger of the shot whose figures the window shows.
    void setLedger(const EnergyLedger& ledger) { ledger_ = ledger; }

    // The curves of that shot, with the texts it ran with; those of a shot
    // that failed end where it failed.
    void setCurves(const ShotCurvesRecord& curves) { curves_ = curves; }
    const std::optional<ShotCurvesRecord>& curves() const { return curves_; }

    // After a shot that failed having written its first `written` figures:
    // the fields it did not reach are emptied and the ledger of an earlier
    // shot is dropped, so that the window holds only what that shot made.
    void keepFirstFigures(std::size_t written);

    void showLedger();

    // The step error of the main window's design: the window opens, and
    // measures the design as it stands now.
    void showStepError();

    // The eighteen figures as lines of label, tab and text, in the order of the figures.
    QString resultsText() const;

    QLabel* Label20;
    QLabel* Label22;
    QLabel* Label16;
    QLabel* Label6;
    QLineEdit* Text20;
    QLineEdit* Text21;
    QLineEdit* Text13;
    QLineEdit* Text7;
    QLabel* Label19;
    std::array<QLabel*, 2> Label21;
    QLabel* Label10;
    QLabel* Label11;
    QLineEdit* Text18;
    QLineEdit* Text19;
    QLineEdit* Text10;
    QLineEdit* Text11;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label5;
    QLabel* Label4;
    QLineEdit* Text3;
    QLineEdit* Text4;
    QLineEdit* Text6;
    QLineEdit* Text5;
    QLabel* Label1;
    QLabel* Label13;
    QLabel* Label15;
    QLineEdit* Text1;
    QLineEdit* Text2;
    QLineEdit* Text14;
    QLineEdit* Text15;
    QPushButton* Command1;
    QLabel* Label27;
    std::array<QLabel*, 1> Label14;
    QLineEdit* Text23;
    QLineEdit* Text16;
    QPushButton* Command2;

private:
    void command1Clicked();
    void command2Clicked();

    std::optional<EnergyLedger> ledger_;
    std::optional<ShotCurvesRecord> curves_;
};

} // namespace quarvel::ui
