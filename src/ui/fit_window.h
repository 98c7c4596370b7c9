#pragma once

#include "studies/trace_file.h"
#include "studies/trace_fit.h"
#include "platform/runtime_error.h"

#include "ui/background_run.h"
#include "ui/tool_window.h"

#include <QElapsedTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <thread>

class QAction;
class QComboBox;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;

namespace quarvel::plotkit {
class Readout;
}

namespace quarvel::ui {

class DesignAccess;
class WindowRegistry;

// The window that fits the model to a measured shot, opened from the main
// window's 工具 menu: a trace file opened through the dialogs, a preview of
// its first lines, its columns, time unit and scale, the chronograph's exit
// velocity, and the parameters to fit, on the main window's texts as they
// stand.
//
// The trace is read in the background as soon as it is opened, and again
// whenever its columns, unit or scale change, and drawn at once on the time
// axis the fit uses, so that a wrong column or unit shows before any fit; a
// newer read supersedes an older one. The fit runs in the background too and
// can be cancelled; while it runs the last result stands greyed and a busy
// bar tells the time taken. Its report lists the lines the command line
// prints (values, strong correlations, offset, residual, velocity, shots,
// warnings) and can be copied; the measured current and the fitted model's
// are drawn over each other with the residual beneath, both zoomed and read
// as the analysis view's; 使用拟合值 writes the determined fitted values into
// the main window's fields. Closed, it keeps all of that, and a fit under
// way goes on (see ToolWindow).
class TraceFitWindow : public ToolWindow {
    Q_OBJECT

public:
    // The window's object name, its place in the tool table.
    static constexpr std::string_view toolName = "TraceFitWindow";

    // A window of its own over the main window (owner), on its design;
    // closed with it.
    TraceFitWindow(WindowRegistry& windows, QWidget& owner, DesignAccess& design);
    ~TraceFitWindow() override;

    QPushButton* openTrace;
    QLabel* traceName;  // the file's name, its path as the tool tip
    QLabel* traceInfo;  // what was read: samples, lines, time span, peak current
    QPlainTextEdit* preview;
    QSpinBox* timeColumn;
    QSpinBox* currentColumn;
    QComboBox* timeUnit; // 按文件 (empty item data: the unit the file names), s, ms, us, by their names as item data
    QLineEdit* currentScale;
    QLineEdit* velocity; // empty for none
    QComboBox* baseline; // the reading's baseline: FitBaseline as item data
    QLineEdit* droop;    // the Rogowski integrator's time constant, ms; empty for none
    QComboBox* model;    // 固定步长 or 连续模型（自适应）, the latter at first
    QListWidget* parameters; // checkable, one per parameter but the time step, its place as item data
    QPushButton* start;
    QPushButton* cancel;
    QProgressBar* busy; // while a fit runs: busy, or the shots run once they are told
    QLabel* status;     // reading, fitting, cancelled, or why the trace cannot be read
    QCustomPlot* plot;     // the measured and the model's current
    QCustomPlot* residual; // model − measured
    QListWidget* report;   // the fit's report, a line a row
    QPushButton* copyReport;
    QAction* copyReportAction; // the report's right-click 复制报告
    QPushButton* useFit;

    // A fit is running.
    bool running() const { return run_.running(); }
    // A trace is being read, or is about to be.
    bool reading() const;

    // Opens the trace at path as 打开波形… does with the file picked: reads
    // it in the background.
    void loadTrace(const QString& path);

    const std::optional<FitResult>& fitResult() const { return result_; }
    // What the last fit was given; valid once a fit has been started.
    const FitSettings& fitSettings() const { return *fitSettings_; }
    // The trace as last read and drawn; empty when it could not be read.
    const Trace& trace() const { return trace_; }

    // The fit's settings as the controls say, on the main window's texts.
    FitSettings readSettings() const;

    // The report's lines, each with its line end, as 复制报告 copies them.
    QString reportText() const;

    // The plots' readouts: what they say at a time (ms), as a mouse there.
    void moveReadouts(double tMs);
    QString readoutText() const;
    QString residualReadoutText() const;

protected:
    // The readouts go when the mouse leaves either plot.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a read in the background brings back.
    struct LoadedTrace {
        std::string path;
        QString preview;
        std::optional<Trace> trace;
        std::shared_ptr<RuntimeError> traceError; // why the columns did not read as a trace
        TraceColumns columns;
        bool cancelled = false;
    };

    void openTraceClicked();
    void startClicked();
    void cancelClicked();
    void useFitClicked();
    void copyReportClicked();

    TraceColumns readColumns() const;

    // Reads the open trace again with the columns as the controls say, in
    // the background; while a read runs, asks it to stop and reads once it
    // has.
    void readTrace();
    void traceRead(std::shared_ptr<LoadedTrace> loaded, std::shared_ptr<RuntimeError> error);
    // The trace cannot be read: says why, and draws nothing.
    void traceUnreadable(const RuntimeError& error);

    void fitFinished(std::uint64_t fitOf, std::shared_ptr<FitResult> result, std::shared_ptr<RuntimeError> error);
    void showFitProgress();
    void showFit();
    // The last fit's result and drawing go; the measured trace stays.
    void clearFit();
    // The last fit's report and model drawn greyed (while a new fit runs), or as they are.
    void greyFit(bool grey);
    void drawTrace();
    void rescalePlots();
    QString readoutAt(double tMs, bool ofResidual) const;

    WindowRegistry& windows_;
    DesignAccess& design_;
    std::string tracePath_;
    Trace trace_;
    std::shared_ptr<RuntimeError> traceError_; // why the trace cannot be read, if it cannot
    std::uint64_t traceGeneration_ = 0;        // counts the traces read, so a fit knows whose it is
    BackgroundRun read_;
    bool readAgain_ = false;      // the controls changed while a read ran
    bool startAfterRead_ = false; // 开始拟合 was pressed while the trace was read
    QTimer* scaleEdited_;    // a short pause after the scale is typed, then a read
    BackgroundRun run_;
    std::optional<FitResult> result_;
    std::optional<FitSettings> fitSettings_; // what the last fit was given
    QElapsedTimer fitClock_;
    QTimer* fitTicker_;
    // The shots the running fit has told so far: written by the fit's
    // progress (on its thread), read by the ticker.
    std::shared_ptr<std::atomic<std::size_t>> fitShots_;
    plotkit::Readout* plotReadout_ = nullptr;
    plotkit::Readout* residualReadout_ = nullptr;
};

} // namespace quarvel::ui
