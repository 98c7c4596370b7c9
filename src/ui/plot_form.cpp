/*
 * Builds the plot windows. PlotForm lays a canvas over a form's controls. CurveForm binds a label
 * and two buttons by their control names, and wires one button to clear its own window and the
 * other to clear all of them, each through guard.
 */
#include "ui/plot_form.h"

#include "ui/plot_runs.h"

#include <QLabel>
#include <QPushButton>

namespace quarvel::ui {

PlotForm::PlotForm(Forms& forms, const WindowSpec& spec, std::span<const ControlRow> rows)
    : Form(forms, spec, rows), canvas_(new Canvas(*this))
{
    // The drawing lies over the pictures and labels, under the buttons.
    canvas_->raise();
    for (QPushButton* button : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        button->raise();
}

CurveForm::CurveForm(Forms& forms, const WindowSpec& spec, std::span<const ControlRow> rows, OwnClearButton own)
    : PlotForm(forms, spec, rows)
{
    controls().bind("Label1", Label1);
    controls().bind("Command1", Command1);
    controls().bind("Command2", Command2);
    // The two choices are always opposite, so each button gets exactly one handler. For example,
    // OwnClearButton::Command2 makes Command2 clear this window and Command1 clear all of them.
    QPushButton* clearOwn = own == OwnClearButton::Command1 ? Command1 : Command2;
    QPushButton* clearAll = own == OwnClearButton::Command1 ? Command2 : Command1;
    connect(clearOwn, &QPushButton::clicked, this, &CurveForm::clearCurveWindowClicked);
    connect(clearAll, &QPushButton::clicked, this, &CurveForm::clearAllCurveWindowsClicked);
}

void CurveForm::clearCurveWindowClicked()
{
    guard([this] { clearCurveWindow(*this); });
}

void CurveForm::clearAllCurveWindowsClicked()
{
    guard([this] { clearAllCurveWindows(forms()); });
}

} // namespace quarvel::ui
