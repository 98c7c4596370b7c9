// The solve button on the real windows, offscreen: from the click to the
// results window shown with its eighteen figures.

#include "driver.h"

#include "ui/analysis_view.h"
#include "ui/analysis_window.h"
#include "ui/fonts.h"
#include "ui/main_window.h"
#include "ui/results_window.h"
#include "ui/sweep_window.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QSpinBox>
#include <QPushButton>
#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <cmath>

namespace {

using quarvel::driver::RecordingReporter;
using quarvel::driver::settleEvents;
using quarvel::ui::MainWindow;
using quarvel::ui::ResultsWindow;
using quarvel::ui::WindowRegistry;

// With the results window open: the figures overwrite its fields.
void BM_SolveClick(benchmark::State& state)
{
    RecordingReporter reporter;
    WindowRegistry windows(reporter);
    MainWindow& main = windows.show<MainWindow>();
    main.Command1->click();
    for (auto _ : state)
        main.Command1->click();
    if (!reporter.errors.empty())
        state.SkipWithError("the shot reported an error");
}
BENCHMARK(BM_SolveClick)->Unit(benchmark::kMillisecond);

// With the results window closed: the shot creates, fills and shows it.
void BM_SolveClickFreshResults(benchmark::State& state)
{
    RecordingReporter reporter;
    WindowRegistry windows(reporter);
    MainWindow& main = windows.show<MainWindow>();
    for (auto _ : state) {
        main.Command1->click();
        state.PauseTiming();
        windows.find(ResultsWindow::windowName)->close();
        settleEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SolveClickFreshResults)->Unit(benchmark::kMillisecond);

// A plot run on the default shot, drawing into its open window(s).
void runPlot(benchmark::State& state, QPushButton* ResultsWindow::*button)
{
    RecordingReporter reporter;
    WindowRegistry windows(reporter);
    windows.show<MainWindow>().Command1->click();
    ResultsWindow& results = windows.get<ResultsWindow>();
    (results.*button)->click();
    for (auto _ : state)
        (results.*button)->click();
    if (!reporter.errors.empty())
        state.SkipWithError("the plot reported an error");
}

// "图像输出": all four curves in one window, about 42 000 steps.
void BM_CombinedPlot(benchmark::State& state)
{
    runPlot(state, &ResultsWindow::Command1);
}
BENCHMARK(BM_CombinedPlot)->Unit(benchmark::kMillisecond);

// "分别输出": each curve in its own window.
void BM_SeparatePlots(benchmark::State& state)
{
    runPlot(state, &ResultsWindow::Command2);
}
BENCHMARK(BM_SeparatePlots)->Unit(benchmark::kMillisecond);

// The sweep window in the middle of a sweep of shots that would each run to
// their bound of 10^8 passes: from 取消 (range 0) or closing the window
// (range 1) until the sweep has ended and the window is idle or gone.
void BM_SweepWindowStop(benchmark::State& state)
{
    RecordingReporter reporter;
    WindowRegistry windows(reporter);
    MainWindow& main = windows.show<MainWindow>();
    main.writeTyped(&quarvel::LauncherParams::inductanceGradient, "0");
    main.writeTyped(&quarvel::LauncherParams::initialResistance, "10000");
    main.writeTyped(&quarvel::LauncherParams::maxResistance, "10000");
    for (auto _ : state) {
        state.PauseTiming();
        quarvel::ui::ParameterSweepWindow& sweep = main.showTool<quarvel::ui::ParameterSweepWindow>();
        sweep.count->setValue(64);
        sweep.start->click();
        QElapsedTimer warmUp;
        warmUp.start();
        while (warmUp.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        state.ResumeTiming();
        if (state.range(0) == 0) {
            sweep.cancel->click();
            while (sweep.running())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        } else {
            sweep.close();
            settleEvents();
        }
    }
}
BENCHMARK(BM_SweepWindowStop)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// 曲线分析 after a default shot: from the call until the window has been
// laid out and painted.
void BM_OpenAnalysisWindow(benchmark::State& state)
{
    RecordingReporter reporter;
    WindowRegistry windows(reporter);
    MainWindow& main = windows.show<MainWindow>();
    main.Command1->click();
    for (auto _ : state) {
        quarvel::ui::CurveAnalysisWindow& window = main.showTool<quarvel::ui::CurveAnalysisWindow>();
        settleEvents();
        state.PauseTiming();
        window.close();
        settleEvents();
        state.ResumeTiming();
    }
    if (!reporter.errors.empty())
        state.SkipWithError("the shot reported an error");
}
BENCHMARK(BM_OpenAnalysisWindow)->Unit(benchmark::kMillisecond);

// A shot of 40 000 samples, smooth enough to look like one: a damped sine
// of current, the rest following from it.
quarvel::ShotCurves longCurves()
{
    constexpr int kSamples = 40'000;
    quarvel::ShotCurves curves;
    curves.railLength = 0.3;
    curves.diodePhaseStart = 0.4e-3;
    double v = 0.0;
    double x = 0.0;
    const double dt = 2e-3 / kSamples;
    for (int i = 0; i < kSamples; ++i) {
        const double t = i * dt;
        const double I = 80e3 * std::exp(-t / 0.6e-3) * std::sin(t / 0.25e-3);
        const double F = ((0.5 * 0.6e-6) * (I * I));
        v += F / 1e-3 * dt;
        x += v * dt;
        curves.samples.push_back({t, I, 310.0 * std::cos(t / 0.25e-3), v, x, F});
    }
    return curves;
}

// The readout following the mouse over a 40 000-sample shot: each frame moves
// it and repaints the overlay layer (range 0), or replots everything (range 1,
// for comparison).
void BM_AnalysisReadoutFrame(benchmark::State& state)
{
    quarvel::ui::AnalysisView view;
    view.resize(1000, 800);
    view.setCurveSets({{"本次", longCurves()}});
    view.show();
    settleEvents();
    view.plot()->replot();
    const bool full = state.range(0) == 1;
    int frame = 0;
    for (auto _ : state) {
        const double t = 0.1 + 1.8 * double(frame % 200) / 200.0;
        ++frame;
        if (full)
            view.plot()->replot(QCustomPlot::rpImmediateRefresh);
        else
            view.moveReadout(t);
        view.plot()->repaint();
    }
}
BENCHMARK(BM_AnalysisReadoutFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The settings the windows keep go to a scratch folder, never the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    quarvel::ui::installSongFontSubstitutes();
    quarvel::driver::silenceOffscreenNotices();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
