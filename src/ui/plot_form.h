#pragma once

#include "ui/canvas.h"
#include "ui/form.h"

class QLabel;
class QPushButton;

namespace quarvel::ui {

// A window that curves are drawn in: a form with a canvas over its client
// area, beneath its buttons.
class PlotForm : public Form {
    Q_OBJECT

public:
    Canvas& canvas() const { return *canvas_; }

protected:
    PlotForm(Forms& forms, const WindowSpec& spec, std::span<const ControlRow> rows);

private:
    Canvas* canvas_;
};

// The four windows of the separate plots share their shape: a title and two
// clear buttons, "清屏" for the window itself and "全部清屏" for all four.
class CurveForm : public PlotForm {
    Q_OBJECT

public:
    QLabel* Label1;
    QPushButton* Command1;
    QPushButton* Command2;

protected:
    // Which of the two buttons clears the window itself; the other clears all four.
    enum class OwnClearButton { Command1, Command2 };

    CurveForm(Forms& forms, const WindowSpec& spec, std::span<const ControlRow> rows, OwnClearButton own);

private:
    void clearCurveWindowClicked();
    void clearAllCurveWindowsClicked();
};

} // namespace quarvel::ui
