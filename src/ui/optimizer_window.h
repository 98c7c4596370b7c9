#pragma once

#include "studies/optimizer.h"

#include "ui/background_run.h"
#include "ui/tool_window.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace quarvel::ui {

class DesignAccess;
class WindowRegistry;

// The design optimiser window, opened from the main window's 工具 menu: the
// parameters to vary with their ranges, a quantity to make as large or as
// small as can be, limits on others, and a budget of shots, on the main
// window's texts as they stand. The search runs in the background, so the
// window stays usable and can cancel it; a plot follows the best feasible
// value against the shots run, and a table lists the best designs found, any
// of which 使用此设计 writes into the main window's fields. Closed, it keeps
// all of that, and a search under way goes on (see ToolWindow).
class DesignOptimizerWindow : public ToolWindow {
    Q_OBJECT

public:
    // The window's object name, its place in the tool table.
    static constexpr std::string_view toolName = "DesignOptimizerWindow";

    // A window of its own over the main window (owner), on its design;
    // closed with it.
    DesignOptimizerWindow(WindowRegistry& windows, QWidget& owner, DesignAccess& design);
    ~DesignOptimizerWindow() override;

    // The columns of `parameters`: whether varied, the parameter, from, to.
    enum ParameterColumn { VaryColumn, NameColumn, FromColumn, ToColumn };
    // The columns of `limits`: the quantity, ≤ or ≥, the value.
    enum LimitColumn { QuantityColumn, SenseColumn, ValueColumn };

    QTableWidget* parameters;
    QComboBox* goal;      // 最大 or 最小
    QComboBox* objective; // the quantities, by their names as item data
    QTableWidget* limits;
    QPushButton* addLimit;
    QPushButton* removeLimit;
    // 遵守额定值: the ratings stated in 设计校核 are limits of the search too.
    QCheckBox* respectRatings;
    QSpinBox* budget;
    QComboBox* model; // 固定步长 or 连续模型（自适应）, the latter at first
    QPushButton* start;
    QPushButton* cancel;
    QLabel* status;
    QCustomPlot* plot;
    QTableWidget* designs;
    QPushButton* useDesign;

    bool running() const { return run_.running(); }

    // Adds a row to the limits: the quantity by its name, ≤ (atMost) or ≥, the value's text.
    void appendLimit(const QString& quantity, bool atMost, const QString& value);
    // The field of a limit's value, by its row.
    QLineEdit* limitValue(int row) const;

    // The designs the table lists, best first.
    const std::vector<FoundDesign>& foundDesigns() const { return found_; }

private:
    void startClicked();
    void cancelClicked();
    void addLimitClicked();
    void removeLimitClicked();
    void useDesignClicked();

    // Names each limit row's controls after its row.
    void nameLimitRows();

public:
    // The search as the controls say, on the main window's texts.
    OptimizerSettings readSettings() const;

private:
    // The ranges: half to one and a half times each field's value.
    void fillRanges();

    // On the window's thread, as the search goes.
    void progressed(std::size_t evaluations, std::optional<double> best);
    void searchFinished(std::shared_ptr<OptimizerResult> result, std::shared_ptr<RuntimeError> error);
    void showDesigns();
    // The plot's axes around all its points.
    void showWholePlot();


    WindowRegistry& windows_;
    DesignAccess& design_;
    BackgroundRun run_;
    OptimizerSettings running_;
    std::vector<FoundDesign> found_;
};

} // namespace quarvel::ui
