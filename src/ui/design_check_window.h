#pragma once

#include "core/checks/design_checks.h"
#include "core/shot_curves.h"

#include "ui/tool_window.h"

#include <QColor>
#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace quarvel::ui {

class DesignAccess;
class WindowRegistry;

// 设计校核, opened from the main window's 工具 menu: will the launcher survive
// its shot? The ratings the builder states for the parts (each optional:
// blank is not checked), the quantities the last shot puts on the parts (its
// action integral, the peaks the switch and the diode see, the capacitor's
// reversal, the heating of the armature and the rails), and each stated
// rating against the shot with its margin and a mark: green within it, amber
// within 10 % of it, red past it. It follows the main window's shots; the
// ratings are the design's (see DesignAccess), taken from the fields by 校核
// or Enter in a field, and at once when a material is chosen.
class DesignCheckWindow : public ToolWindow {
    Q_OBJECT

public:
    // The window's object name, its place in the tool table.
    static constexpr std::string_view toolName = "DesignCheckWindow";

    // The columns of `quantities`: the quantity, its value.
    enum QuantityColumn { QuantityNameColumn, QuantityValueColumn };
    // The columns of `checks`: the mark, the rating, the value, the limit, the margin.
    enum CheckColumn { MarkColumn, RatingColumn, ValueColumn, LimitColumn, MarginColumn };

    // A window of its own over the main window (owner), on its design; it
    // checks the last shot at once, if there is one.
    DesignCheckWindow(WindowRegistry& windows, QWidget& owner, DesignAccess& design);

    // The rating fields in the order of ratingTable: a field for a number or
    // an area, a list for a material (an empty entry, then the conductors,
    // their keys as the entries' data); the other of each pair is null.
    std::array<QLineEdit*, std::tuple_size_v<RatingTexts>> ratingFields{};
    std::array<QComboBox*, std::tuple_size_v<RatingTexts>> materialBoxes{};
    QPushButton* check;     // 校核: takes the ratings from the fields and checks the shot
    QLabel* shot;           // which shot is checked, or why none is
    QTableWidget* quantities;
    QTableWidget* checks;
    QLabel* summary;        // how many checks passed, warned, failed

    // The fields' texts, in the order of ratingTable.
    RatingTexts fieldTexts() const;

    // 校核: the ratings of the fields become the design's, and the last shot
    // is checked against them. A text that is not a rating raises the error
    // naming its field, and the design keeps the ratings it had.
    void applyRatings();

    // The check lines shown, in the table's order; empty without a checked shot.
    const std::vector<CheckLine>& checkLinesShown() const { return lines_; }

    // A verdict's mark colour: green, amber, red.
    static QColor markColour(CheckVerdict verdict);

private:
    // The design's ratings into the fields.
    void showRatings();
    // Checks a shot (or says why there is nothing to check) and fills the tables.
    void checkShot(const std::optional<ShotCurvesRecord>& record);

    WindowRegistry& windows_;
    DesignAccess& design_;
    std::vector<CheckLine> lines_;
    bool showingRatings_ = false;
};

} // namespace quarvel::ui
