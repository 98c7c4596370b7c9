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

    Canvas& canvas = forms.show<Form3>().canvas();
    canvas.setBox(plot.box());
    const PresentWhenDone present(canvas);
    plot.referenceLines([&canvas](const plots::Line& line) { draw(canvas, line); });
    runPlotSteps(inputs, plot.chargeVoltage(), [&](const PlotStep& step) {
        plot.marks(step, [&canvas](const plots::Mark& mark) { canvas.point(mark.at.x, mark.at.y, mark.colour); });
    });
}

void clearCombinedPlot(Form3& window)
{
    window.canvas().clear();
}

void drawSeparatePlots(Forms& forms)
{
    const PlotInputs inputs = forms.get<Form1>().readPlotInputs();
    const plots::SeparatePlots plot(forms.get<Form2>().frameFigures(), inputs);

    Canvas& current = forms.show<Form4>().canvas();
    Canvas& displacement = forms.show<Form5>().canvas();
    Canvas& velocity = forms.show<Form6>().canvas();
    Canvas& voltage = forms.show<Form7>().canvas();
    Canvas* const windowOf[] = {&current, &voltage, &velocity, &displacement}; // by plots::Curve
    for (Canvas* canvas : windowOf)
        canvas->setBox(plot.box());
    const PresentWhenDone presentCurrent(current), presentVoltage(voltage), presentVelocity(velocity),
        presentDisplacement(displacement);

    plot.currentWindowLines([&current](const plots::Line& line) { draw(current, line); });
    runPlotSteps(inputs, plot.chargeVoltage(), [&](const PlotStep& step) {
        plot.marks(step, [&windowOf](const plots::Mark& mark) {
            windowOf[static_cast<int>(mark.curve)]->point(mark.at.x, mark.at.y, mark.colour);
        });
    });
}

void clearCurveWindow(CurveForm& window)
{
    window.canvas().clear();
}

void clearAllCurveWindows(Forms& forms)
{
    forms.get<Form4>().canvas().clear();
    forms.get<Form5>().canvas().clear();
    forms.get<Form6>().canvas().clear();
    forms.get<Form7>().canvas().clear();
}

} // namespace quarvel::ui
