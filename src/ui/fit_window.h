#pragma once

#include "core/trace_file.h"
#include "core/trace_fit.h"
#include "platform/runtime_error.h"

#include "ui/background_run.h"
#include "ui/tool_window.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class QComboBox;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace quarvel::ui {

class WindowRegistry;

// The window that fits the model to a measured shot, opened from the main
// window's 工具 menu: a trace file opened through the dialogs, a preview of
// its first lines, its columns, time unit and scale, the chronograph's exit
// velocity, and the parameters to fit, on the main window's texts as they
// stand. The fit runs in the background and can be cancelled; the measured
// current and the fitted model's are drawn over each other with the
// residual beneath, and 使用拟合值 writes the determined fitted values into
// the main window's fields. Closed, it keeps all of that, and a fit under
// way goes on (see ToolWindow).
class TraceFitWindow : public ToolWindow {
    Q_OBJECT

public:
    // A window of its own, closed with the main window (owner).
    TraceFitWindow(WindowRegistry& windows, QWidget& owner);
    ~TraceFitWindow() override;

    QPushButton* openTrace;
    QLabel* traceName;
    QPlainTextEdit* preview;
    QSpinBox* timeColumn;
    QSpinBox* currentColumn;
    QComboBox* timeUnit; // s, ms, us, by their names as item data
    QLineEdit* currentScale;
    QLineEdit* velocity; // empty for none
    QListWidget* parameters; // checkable, one per parameter but the time step, its place as item data
    QPushButton* start;
    QPushButton* cancel;
    QLabel* status;
    QCustomPlot* plot;     // the measured and the model's current
    QCustomPlot* residual; // model − measured
    QPushButton* useFit;

    bool running() const { return run_.running(); }

    // Opens the trace at path as 打开波形… does with the file picked.
    void loadTrace(const QString& path);

    const std::optional<FitResult>& fitResult() const { return result_; }

private:
    void openTraceClicked();
    void startClicked();
    void cancelClicked();
    void useFitClicked();

    // The settings and the trace as the controls say.
    FitSettings readSettings() const;
    TraceColumns readColumns() const;

    void fitFinished(std::shared_ptr<FitResult> result, std::shared_ptr<RuntimeError> error);
    void showFit();

    WindowRegistry& windows_;
    std::string tracePath_;
    Trace trace_;
    BackgroundRun run_;
    std::optional<FitResult> result_;
};

} // namespace quarvel::ui
