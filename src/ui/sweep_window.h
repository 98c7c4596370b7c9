#pragma once

#include "core/continuous/continuous.h"

#include "core/launcher_params.h"
#include "studies/sweep.h"
#include "ui/background_run.h"
#include "ui/tool_window.h"

#include <optional>
#include <string_view>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;

namespace quarvel::ui {

class DesignAccess;
class WindowRegistry;
class SweepMap;
class SweepPlot;

// The parameter sweep window, opened from the main window's right-click menu:
// one parameter over a range, or two over a grid, one figure against them,
// on the main window's texts as they stand. The sweep runs on every core in
// the background, so the window stays usable and can cancel it; points arrive
// in the table and the plot (a map for two parameters) as they are done, and
// the best one is marked; a click on a point or a cell selects its row. The
// table copies, exports as CSV (every figure), and gives a row's parameter
// values back to the main window. Closed, it keeps all of that, and a sweep
// under way goes on (see ToolWindow).
class ParameterSweepWindow : public ToolWindow {
    Q_OBJECT

public:
    // The window's object name, its place in the tool table.
    static constexpr std::string_view toolName = "ParameterSweepWindow";

    // A window of its own over the main window (owner), on its design;
    // closed with it.
    ParameterSweepWindow(WindowRegistry& windows, QWidget& owner, DesignAccess& design);
    ~ParameterSweepWindow() override;

    // At most this many points per parameter of a map, and this many points in all.
    static constexpr int kMaxMapCount = 200;
    static constexpr std::size_t kMaxPoints = 1000;

    QComboBox* parameter;
    QLineEdit* from;
    QLineEdit* to;
    QSpinBox* count;
    // The second parameter: its first entry, "（无）", is none; the parameter
    // chosen first is not among the others. Each entry's data is its place in
    // launcherParamTable, -1 for none.
    QComboBox* parameter2;
    QLineEdit* from2;
    QLineEdit* to2;
    QSpinBox* count2;
    QComboBox* figure;
    QComboBox* model; // 固定步长 (at first) or 连续模型（自适应）
    QPushButton* start;
    QPushButton* cancel;
    QLabel* status;
    QTableWidget* table;
    QPushButton* copy;
    QPushButton* exportCsv;
    QPushButton* useValue;
    SweepPlot* plot;
    SweepMap* map;

    bool running() const { return run_.running(); }

    // "复制": the table as tab-separated text, its header first.
    void copyTable();
    // "导出 CSV…": the sweep's points into a CSV file the user names, with
    // every figure, as `quarvel-cli sweep` writes them (see sweepCsvHeader).
    void exportTable();
    // "使用此值": the selected row's parameter values into the main window's fields.
    void useSelectedValue();

private:
    void createControls();
    void layOut();
    void connectControls();

    void startClicked();
    void cancelClicked();
    void parameterChanged();
    void parameter2Changed();
    void figureChanged();
    void showTableMenu(const QPoint& at);

    // The axes of the sweep the window is to run, from its fields.
    std::vector<SweepAxis> readAxes() const;
    // The parameters the table's columns are of: the last sweep's, or the chosen ones before any.
    std::vector<std::size_t> shownParams() const;
    void updateHeaders();
    // The table's text, cells joined by `separator` (CSV quoting them), header first.
    QString tableText(QChar separator) const;
    // The points' chosen figure, in the table and in the plot or the map.
    void showFigure();
    void showFigureInRow(std::size_t row);
    void showFigureInPlot();
    // The status: how far the sweep got and, once it has ended, the best
    // point of the chosen figure (its highest and lowest, if it has no best).
    void showStatus();
    // Selects a row of the table and brings it into view.
    void selectRow(std::size_t row);

    // On the window's thread, as the sweep goes.
    void pointDone(std::size_t index, const SweepPoint& point);
    void sweepFinished(bool cancelled, const std::shared_ptr<RuntimeError>& error);

    WindowRegistry& windows_;
    DesignAccess& design_;
    QStackedWidget* plots_ = nullptr;
    BackgroundRun run_;
    std::size_t total_ = 0;
    // What the status says of the sweep's progress, before any best point.
    QString progress_;
    std::vector<SweepAxis> axes_;
    ModelChoice sweptModel_; // the model of the sweep the table shows
    std::vector<SweepPoint> points_;
    // The row of each point the plot draws (points without the figure are left out).
    std::vector<std::size_t> plotRows_;
};

} // namespace quarvel::ui
