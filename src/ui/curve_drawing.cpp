/*
 * Runs the plotting buttons of the results window. Each draw reads the plot inputs from the main
 * window and the last shot's figures from the results window, builds the plot geometry, shows the
 * target windows and draws their fixed lines, then replays the discharge through runPlotSteps,
 * setting one pixel per mark at each step and counting steps in each window's RecordedRun.
 * PresentWhenDone guards make each canvas repaint once, when the run returns or throws. The clear
 * functions only erase drawings.
 */
#include "ui/curve_drawing.h"

#include "core/plot/plots.h"
#include "ui/combined_curve_window.h"
#include "ui/current_curve_window.h"
#include "ui/displacement_curve_window.h"
#include "ui/main_window.h"
#include "ui/results_window.h"
#include "ui/velocity_curve_window.h"
#include "ui/voltage_curve_window.h"

namespace quarvel::ui {

namespace {

// Plot lines are in user coordinates; the canvas maps them through its box.
void draw(Canvas& canvas, const plots::Line& line)
{
    canvas.line(line.from.x, line.from.y, line.to.x, line.to.y, line.colour);
}

} // namespace

void drawCombinedPlot(WindowRegistry& windows)
{
    // Everything that can be refused is read and worked out before the window shows.
    const PlotInputs inputs = windows.get<MainWindow>().readPlotInputs();
    const plots::CombinedPlot plot(windows.get<ResultsWindow>().frameFigures(), inputs);

    // Reached only once inputs and plot are built, so a refused input leaves the window unshown
    // and untouched.
    CombinedCurveWindow& window = windows.show<CombinedCurveWindow>();
    Canvas& canvas = window.canvas();
    // Set before any line or point, since each is mapped through the box as it is drawn.
    canvas.setBox(plot.box());
    const PresentWhenDone present(canvas);
    RecordedRun& record = window.beginRun(inputs, plot.chargeVoltage());
    plot.referenceLines([&canvas](const plots::Line& line) { draw(canvas, line); });
    const auto watch = windows.watchRun(&window);
    // The step callback always returns true, so only runPlotSteps decides when the run ends.
    runPlotSteps(
        inputs, plot.chargeVoltage(),
        [&](const PlotStep& step) {
            plot.marks(step, [&canvas](const plots::Mark& mark) { canvas.point(mark.at.x, mark.at.y, mark.colour); });
            ++record.steps;
            return true;
        },
        kDischargePassLimit, watch.get());
}

void clearCombinedPlot(CombinedCurveWindow& window)
{
    window.clearDrawing();
}

void drawSeparatePlots(WindowRegistry& windows)
{
    const PlotInputs inputs = windows.get<MainWindow>().readPlotInputs();
    const plots::SeparatePlots plot(windows.get<ResultsWindow>().frameFigures(), inputs);

    // Shown in the order current, displacement, velocity, voltage; the array below uses another
    // order.
    PlotWindow& currentWindow = windows.show<CurrentCurveWindow>();
    PlotWindow& displacementWindow = windows.show<DisplacementCurveWindow>();
    PlotWindow& velocityWindow = windows.show<VelocityCurveWindow>();
    PlotWindow& voltageWindow = windows.show<VoltageCurveWindow>();
    // mark.curve indexes this array, so its order has to follow plots::Curve's values or marks
    // land in another window.
    PlotWindow* const windowOf[] = {&currentWindow, &voltageWindow, &velocityWindow, &displacementWindow}; // by Curve
    for (PlotWindow* window : windowOf)
        window->canvas().setBox(plot.box());
    const PresentWhenDone presentCurrent(currentWindow.canvas()), presentVoltage(voltageWindow.canvas()),
        presentVelocity(velocityWindow.canvas()), presentDisplacement(displacementWindow.canvas());

    Canvas& current = currentWindow.canvas();
    // Only the current window gets the plot's fixed lines.
    plot.currentWindowLines([&current](const plots::Line& line) { draw(current, line); });
    // One record per window, each advanced at every step, so all four count the same steps.
    std::vector<RecordedRun*> records;
    for (PlotWindow* window : windowOf)
        records.push_back(&window->beginRun(inputs, plot.chargeVoltage()));
    // The run is watched through the current window alone.
    const auto watch = windows.watchRun(&currentWindow);
    runPlotSteps(
        inputs, plot.chargeVoltage(),
        [&](const PlotStep& step) {
            plot.marks(step, [&windowOf](const plots::Mark& mark) {
                windowOf[static_cast<int>(mark.curve)]->canvas().point(mark.at.x, mark.at.y, mark.colour);
            });
            for (RecordedRun* record : records)
                ++record->steps;
            return true;
        },
        kDischargePassLimit, watch.get());
}

void clearCurveWindow(CurveWindow& window)
{
    window.clearDrawing();
}

void clearAllCurveWindows(WindowRegistry& windows)
{
    // get, not show: a missing window is created and erased but stays hidden.
    windows.get<CurrentCurveWindow>().clearDrawing();
    windows.get<DisplacementCurveWindow>().clearDrawing();
    windows.get<VelocityCurveWindow>().clearDrawing();
    windows.get<VoltageCurveWindow>().clearDrawing();
}

} // namespace quarvel::ui
