#pragma once

#include "core/continuous/step_error.h"

#include "ui/background_run.h"
#include "ui/tool_window.h"

#include <memory>
#include <optional>
#include <string_view>

class QLabel;
class QPushButton;
class QTableWidget;

namespace quarvel::ui {

class DesignAccess;
class WindowRegistry;

// The step error of the design in the main window, opened from the results
// window's right-click menu (or the 工具 menu): each of the eighteen figures
// as the solve button computes it, with the design's time step, beside the
// same figure in the continuous model (the limit of a step going to 0), and
// how far the first is from the second. The exit velocity, the peak current
// and the conversion efficiency decide whether the step is too coarse: a
// deviation of theirs above 1 % stands out, and the line below the table
// says what the step misses by.
// 重新计算 measures the main window's texts as they stand now; 复制 copies
// the table as text. The measure runs in the background (see ToolWindow).
class StepErrorWindow : public ToolWindow {
    Q_OBJECT

public:
    // The window's object name, its place in the tool table.
    static constexpr std::string_view toolName = "StepErrorWindow";

    // The table's columns.
    enum Column { FigureColumn, SchemeColumn, ContinuousColumn, DeviationColumn };

    // A window of its own over the main window (owner), on its design; it
    // measures the design's texts at once.
    StepErrorWindow(WindowRegistry& windows, QWidget& owner, DesignAccess& design);
    ~StepErrorWindow() override;

    QLabel* setting; // the design's time step and the tolerance measured with
    QTableWidget* table;
    QLabel* verdict; // whether the step is fine enough, or what it misses by
    QLabel* status;  // measuring, or the error that ended the measure
    QPushButton* recompute;
    QPushButton* copy;

    bool running() const { return run_.running(); }

    // Measures the main window's texts as they stand, in the background.
    void measure();

    // The last measure's report; none before the first has ended, or after
    // one that failed.
    const std::optional<StepErrorReport>& report() const { return report_; }

    // Whether a row stands out: a deciding figure's deviation above the limit.
    bool flagged(int row) const;

    // The table as lines of tab-separated cells, headings first, after a line
    // of the time step and the tolerance: what 复制 copies.
    QString tableText() const;

private:
    struct Measured {
        StepErrorReport report;
        std::optional<std::string> warning;
    };

    void measured(std::shared_ptr<Measured> result, std::shared_ptr<RuntimeError> error);
    void showReport();

    WindowRegistry& windows_;
    DesignAccess& design_;
    BackgroundRun run_;
    double tolerance_ = kDefaultTolerance;
    std::optional<StepErrorReport> report_;
};

} // namespace quarvel::ui
