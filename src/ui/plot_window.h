#pragma once

#include "core/plot/curve_export.h"
#include "core/plot/plots.h"
#include "ui/canvas.h"
#include "ui/program_window.h"

#include <vector>

class QLabel;
class QPushButton;

namespace quarvel::ui {

// A window that curves are drawn in: a program window with a canvas over its
// client area, beneath its buttons. It remembers the runs drawn since it was last
// cleared, so that their points can be exported.
class PlotWindow : public ProgramWindow {
    Q_OBJECT

public:
    Canvas& canvas() const { return *canvas_; }

    // A run starting to draw here; the run counts its steps in it as it draws them.
    RecordedRun& beginRun(const PlotInputs& inputs, double chargeVoltage);
    const std::vector<RecordedRun>& runs() const { return runs_; }

    // Erases the drawing and forgets its runs; the box stays.
    void clearDrawing();

    // On a right click: "保存图像…" and "导出数据…".
    std::vector<ContextAction> contextActions() override;

    // The client area with its drawing, as a PNG file.
    void savePicture();
    // The points drawn since the last clear, as a CSV file.
    void exportData();

protected:
    // curves: what the window shows, the columns of its exported data.
    PlotWindow(WindowRegistry& windows, const WindowSpec& spec, std::span<const ControlRow> rows,
               std::vector<plots::Curve> curves);

private:
    Canvas* canvas_;
    std::vector<plots::Curve> curves_;
    std::vector<RecordedRun> runs_;
};

// The four windows of the separate plots share their shape: a title and two
// clear buttons, "清屏" for the window itself and "全部清屏" for all four.
class CurveWindow : public PlotWindow {
    Q_OBJECT

public:
    QLabel* Label1;
    QPushButton* Command1;
    QPushButton* Command2;

protected:
    // Which of the two buttons clears the window itself; the other clears all four.
    enum class OwnClearButton { Command1, Command2 };

    CurveWindow(WindowRegistry& windows, const WindowSpec& spec, std::span<const ControlRow> rows, plots::Curve curve,
                OwnClearButton own);

private:
    void clearCurveWindowClicked();
    void clearAllCurveWindowsClicked();
};

} // namespace quarvel::ui
