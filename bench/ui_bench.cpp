// The solve button on the real windows, offscreen: from the click to the
// results window shown with its eighteen figures.

#include "driver.h"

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
        quarvel::ui::ParameterSweepWindow& sweep = main.showSweep();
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
