/*
 * Draws the combined plot in Form3 and the separate plots in Form4 to Form7, and clears them. Each
 * draw reads the inputs from Form1 and the frame figures from Form2 and builds its plots object
 * before any window is shown. It then sets every canvas's box, draws the fixed lines and starts
 * one recorded run per window. runPlotSteps then feeds each step to a callback that places that
 * step's marks and adds one to every record's step count. The clear functions erase a window's
 * drawing together with its recorded runs.
 */
#include "ui/plot_runs.h"

#include "core/plots.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/form3.h"
#include "ui/form4.h"
#include "ui/form5.h"
#include "ui/form6.h"
#include "ui/form7.h"

namespace quarvel::ui {

namespace {

// Draws one plots::Line on the canvas, from end to end, in the line's own colour.
void draw(Canvas& canvas, const plots::Line& line)
{
    canvas.line(line.from.x, line.from.y, line.to.x, line.to.y, line.colour);
}

} // namespace

void drawCombinedPlot(Forms& forms)
{
    // Everything that can be refused is read and worked out before the window shows.
    const PlotInputs inputs = forms.get<Form1>().readPlotInputs();
    const plots::CombinedPlot plot(forms.get<Form2>().frameFigures(), inputs);

    Form3& window = forms.show<Form3>();
    Canvas& canvas = window.canvas();
    canvas.setBox(plot.box());
    const PresentWhenDone present(canvas);
    // The record is opened before the first step because the step callback adds to its count as
    // each step is drawn.
    RecordedRun& record = window.beginRun(inputs, plot.chargeVoltage());
    // The reference lines are drawn before any step, so they are already in place when the marks
    // arrive.
    plot.referenceLines([&canvas](const plots::Line& line) { draw(canvas, line); });
    const auto watch = forms.watchRun(&window);
    runPlotSteps(
        inputs, plot.chargeVoltage(),
        [&](const PlotStep& step) {
            plot.marks(step, [&canvas](const plots::Mark& mark) { canvas.point(mark.at.x, mark.at.y, mark.colour); });
            ++record.steps;
            return true;
        },
        kDischargePassLimit, watch.get());
}

void clearCombinedPlot(Form3& window)
{
    window.clearDrawing();
}

void drawSeparatePlots(Forms& forms)
{
    const PlotInputs inputs = forms.get<Form1>().readPlotInputs();
    const plots::SeparatePlots plot(forms.get<Form2>().frameFigures(), inputs);

    PlotForm& currentWindow = forms.show<Form4>();
    PlotForm& displacementWindow = forms.show<Form5>();
    PlotForm& velocityWindow = forms.show<Form6>();
    PlotForm& voltageWindow = forms.show<Form7>();
    // Ordered by the value of plots::Curve, not by the order the windows are shown in, so that a
    // mark's curve indexes its window directly: current, voltage, velocity, displacement.
    PlotForm* const windowOf[] = {&currentWindow, &voltageWindow, &velocityWindow, &displacementWindow}; // by Curve
    for (PlotForm* window : windowOf)
        window->canvas().setBox(plot.box());
    const PresentWhenDone presentCurrent(currentWindow.canvas()), presentVoltage(voltageWindow.canvas()),
        presentVelocity(velocityWindow.canvas()), presentDisplacement(displacementWindow.canvas());

    Canvas& current = currentWindow.canvas();
    plot.currentWindowLines([&current](const plots::Line& line) { draw(current, line); });
    std::vector<RecordedRun*> records;
    for (PlotForm* window : windowOf)
        records.push_back(&window->beginRun(inputs, plot.chargeVoltage()));
    // Only the current window is handed to watchRun for this run.
    const auto watch = forms.watchRun(&currentWindow);
    runPlotSteps(
        inputs, plot.chargeVoltage(),
        [&](const PlotStep& step) {
            plot.marks(step, [&windowOf](const plots::Mark& mark) {
                windowOf[static_cast<int>(mark.curve)]->canvas().point(mark.at.x, mark.at.y, mark.colour);
            });
            // Each of the four records counts every step, including steps that put no mark in its
            // window, so all four counts stay equal.
            for (RecordedRun* record : records)
                ++record->steps;
            return true;
        },
        kDischargePassLimit, watch.get());
}

void clearCurveWindow(CurveForm& window)
{
    window.clearDrawing();
}

void clearAllCurveWindows(Forms& forms)
{
    // Clears all four separate-plot windows, whichever of them the request came from.
    forms.get<Form4>().clearDrawing();
    forms.get<Form5>().clearDrawing();
    forms.get<Form6>().clearDrawing();
    forms.get<Form7>().clearDrawing();
}

} // namespace quarvel::ui
